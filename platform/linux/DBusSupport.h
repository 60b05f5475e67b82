#pragma once

#include <QDBusConnection>
#include <QString>

#include "core/Log.h"

namespace tarnwick {

// The bus logind is reached on: $TARNWICK_SYSTEM_BUS_ADDRESS when set (tests point it at a
// private bus), else the system bus. The connection may be unconnected; check isConnected().
QDBusConnection logindBus();

// Keeps this process from waiting on a session bus that does not answer (a frozen bus daemon,
// a socket nobody serves): the D-Bus library would wait for it without a time limit, in our
// calls and in Qt's own. Tries the addresses of $DBUS_SESSION_BUS_ADDRESS in order, as the
// library does, and waits at most `timeoutMs` (milliseconds, in all) for the daemon's answer
// to the opening handshake. When the first address that accepts the connection stays silent,
// the process's session bus address is pointed at nothing, so that every later connection
// fails at once, and true is returned with `reason` set to one line. An address that refuses
// the connection, or one of a kind not tried here, is left to the library. Call before the
// first use of the session bus and before the Qt application object exists.
// Thread: the main thread.
bool setAsideSilentSessionBus(int timeoutMs, QString* reason);
// The reason given by setAsideSilentSessionBus(), or empty when the bus was not set aside.
QString silentSessionBusReason();
// The same check for the bus logindBus() reaches ($TARNWICK_SYSTEM_BUS_ADDRESS when set, else
// $DBUS_SYSTEM_BUS_ADDRESS or the system bus's usual socket). When it is set aside, the line
// that sleep is not held off is logged at once with the reason, under the logOnce() key
// "logind" that the sleep inhibitor reports under, so that it is the only one.
bool setAsideSilentLogindBus(int timeoutMs);


}  // namespace tarnwick
