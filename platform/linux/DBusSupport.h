#pragma once

#include <QDBusConnection>
#include <QString>

namespace tarnwick {

// The bus logind is reached on: $TARNWICK_SYSTEM_BUS_ADDRESS when set (tests point it at a
// private bus), else the system bus. The connection may be unconnected; check isConnected().
QDBusConnection logindBus();

// Writes `line` to stderr the first time `key` is logged in this process, never again: a
// desktop service that is absent is reported once, however often it is asked for.
// Thread: any.
void logOnce(const QString& key, const QString& line);
// Forgets what was logged, so the next logOnce() of every key writes again. For tests.
void forgetLoggedOnce();

}  // namespace tarnwick
