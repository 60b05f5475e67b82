#include "platform/linux/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace tarnwick {

namespace {

int gPipe[2] = {-1, -1};

std::mutex& cleanupMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> list;
    return list;
}

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] ssize_t written = write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void TerminationSignals::install() {
    if (gPipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "Tarnwick: cannot handle SIGINT and SIGTERM: %s\n", std::strerror(errno));
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char signalNumber = 0;
        if (read(gPipe[0], &signalNumber, 1) != 1) return;
        runCleanups();
        QCoreApplication::exit(128 + signalNumber);
    });
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The list and its lock are made first, so that they are destroyed after this handler ran.
    cleanupMutex();
    cleanups();
    std::atexit([] { runCleanups(); });
}

void TerminationSignals::addCleanup(std::function<void()> cleanup) {
    std::lock_guard lock(cleanupMutex());
    cleanups().push_back(std::move(cleanup));
}

void TerminationSignals::runCleanups() {
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(cleanupMutex());
        toRun.swap(cleanups());
    }
    for (auto& cleanup : toRun) cleanup();
}

}  // namespace tarnwick
