#include "DBusSupport.h"

#include <QSet>
#include <cstdio>
#include <mutex>

namespace tarnwick {

QDBusConnection logindBus() {
    const QString address = qEnvironmentVariable("TARNWICK_SYSTEM_BUS_ADDRESS");
    if (address.isEmpty()) return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(address, QStringLiteral("tarnwick-logind-bus"));
}

namespace {

std::mutex gLoggedMutex;
QSet<QString> gLogged;

}  // namespace

void forgetLoggedOnce() {
    std::lock_guard lock(gLoggedMutex);
    gLogged.clear();
}

void logOnce(const QString& key, const QString& line) {
    {
        std::lock_guard lock(gLoggedMutex);
        if (gLogged.contains(key)) return;
        gLogged.insert(key);
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace tarnwick
