#include "core/Log.h"

#include <QSet>

#include <cstdio>
#include <mutex>

namespace tarnwick {

namespace {

std::mutex gLoggedMutex;
QSet<QString> gLogged;

}  // namespace

void logLine(const QString& line) {
    const QByteArray text = line.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

void logOnce(const QString& key, const QString& line) {
    {
        std::lock_guard lock(gLoggedMutex);
        if (gLogged.contains(key)) return;
        gLogged.insert(key);
    }
    logLine(line);
}

void forgetLoggedOnce() {
    std::lock_guard lock(gLoggedMutex);
    gLogged.clear();
}

}  // namespace tarnwick
