#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>

#include "platform/api/IdleInhibitor.h"

namespace tarnwick {

// Inhibits the desktop's idle timer through org.freedesktop.ScreenSaver on the session bus:
// Inhibit("Tarnwick", reason) gives a cookie, UnInhibit(cookie) ends it. Calls never block; a
// release that comes while the Inhibit call is still out undoes it when the cookie arrives,
// also when the inhibitor was destroyed meanwhile.
// Without a screen saver service one line goes to stderr and nothing else happens.
// Thread: the main thread (the object's thread).
class ScreenSaverIdleInhibitor final : public QObject, public IdleInhibitor {
public:
    explicit ScreenSaverIdleInhibitor(QDBusConnection connection = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);
    ~ScreenSaverIdleInhibitor() override;

    void setIdleInhibited(bool inhibited) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tarnwick
