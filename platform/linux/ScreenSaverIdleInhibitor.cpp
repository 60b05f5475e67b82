/*
 * Keeps at most one Inhibit cookie on the session bus and releases it once it is no longer wanted.
 * The inhibitor and the reply handler both hold the State through a shared_ptr, so wanted, callOut
 * and cookie outlive the object while an Inhibit call is out.
 */
#include "platform/linux/ScreenSaverIdleInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <optional>

#include "platform/linux/DBusSupport.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

void logUnavailable(const QString& why) {
    logOnce(QStringLiteral("screensaver"),
            QStringLiteral("Tarnwick: cannot keep the screen on: no screen saver service (%1)").arg(why));
}

}  // namespace

// Shared with the pending Inhibit call, which may come back after the inhibitor is gone.
struct ScreenSaverIdleInhibitor::State {
    explicit State(QDBusConnection c) : connection(std::move(c)) {}
    void unInhibit() {
        if (!cookie) return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *cookie;
        // Reset before sending, so a second call, such as the destructor's after a release, sends
        // nothing.
        cookie.reset();
        connection.call(call, QDBus::NoBlock);
    }

    QDBusConnection connection;
    bool wanted = false;
    bool callOut = false;
    std::optional<uint> cookie;
};

ScreenSaverIdleInhibitor::ScreenSaverIdleInhibitor(QDBusConnection connection, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>(std::move(connection))) {}

ScreenSaverIdleInhibitor::~ScreenSaverIdleInhibitor() {
    // Clearing wanted makes a reply still out release its cookie as soon as it arrives.
    state_->wanted = false;
    state_->unInhibit();
}

void ScreenSaverIdleInhibitor::setIdleInhibited(bool inhibited) {
    State& state = *state_;
    state.wanted = inhibited;
    if (!inhibited) {
        state.unInhibit();
        return;
    }
    // A held cookie or a call already out means nothing to send; callOut stops a second Inhibit
    // when true is set twice before the reply.
    if (state.cookie || state.callOut) return;
    if (!state.connection.isConnected()) {
        logUnavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Tarnwick") << QStringLiteral("A timer is running");
    state.callOut = true;
    // Not a child of this object: the answer must be handled even after it is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(state.connection.asyncCall(call));
    // The watcher is the context object, so the handler lives with it and not with this object; it
    // captures the State, not this.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [state = state_](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        State& s = *state;
        s.callOut = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            logUnavailable(reply.error().name());
            return;
        }
        s.cookie = reply.value();
        // True and then false before the reply: the cookie the reply brings is sent straight back
        // with UnInhibit.
        if (!s.wanted) s.unInhibit();
    });
}

}  // namespace tarnwick
