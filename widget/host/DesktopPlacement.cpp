/*
 * Asks the window manager, through X11 window properties, to keep widget windows below other
 * windows, on every workspace and out of the task bar and the pager. makeDesktopPlacement chooses
 * this placement only when Qt runs on X11 and has a connection. Otherwise it returns a placement
 * that only warns, once.
 */
#include "widget/host/DesktopPlacement.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace quendle {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // Interns the name, creating the atom if the server does not have it yet. A failed reply gives
    // XCB_ATOM_NONE, which is 0, and the reply is freed here as xcb requires of the caller.
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// Sets the EWMH state of the unmapped window; Qt adds its own states to these when it maps it.
class X11DesktopPlacement : public DesktopPlacement {
  public:
    explicit X11DesktopPlacement(xcb_connection_t* connection) : connection_(connection) {}

    void keepOnDesktop(QWidget& window) override {
        // winId creates the native window if needed, so the properties land on the window that Qt
        // later maps.
        const xcb_window_t id = xcb_window_t(window.winId());
        std::vector<xcb_atom_t> states;
        for (const char* name : {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY",
                                 "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
            // A state whose atom could not be interned is left out rather than sent as none.
            if (xcb_atom_t state = atom(connection_, name)) states.push_back(state);
        }
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id,
                            atom(connection_, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.data());
        // Under EWMH, 0xFFFFFFFF in _NET_WM_DESKTOP asks for the window to be on every desktop.
        const uint32_t allDesktops = 0xFFFFFFFF;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id,
                            atom(connection_, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
        // Sends the queued requests now rather than at Qt's next flush.
        xcb_flush(connection_);
    }

  private:
    xcb_connection_t* connection_;
};

class FlagsOnlyPlacement : public DesktopPlacement {
  public:
    void keepOnDesktop(QWidget&) override {
        // Warns for the first window only, once per placement object.
        if (!reported_) {
            std::fprintf(
                stderr,
                "quendle: the %s platform is not X11; widgets may show in the task bar and on one "
                "workspace only\n",
                qPrintable(QGuiApplication::platformName()));
            reported_ = true;
        }
    }

  private:
    bool reported_ = false;
};

}  // namespace

std::unique_ptr<DesktopPlacement> makeDesktopPlacement() {
    // qGuiApp is null without a QGuiApplication, and nativeInterface is null on platforms other
    // than X11; both cases fall through to the warning placement.
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection())
            return std::make_unique<X11DesktopPlacement>(connection);
    }
    return std::make_unique<FlagsOnlyPlacement>();
}

}  // namespace quendle
