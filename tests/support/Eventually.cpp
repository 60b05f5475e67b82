/*
 * Waits for a condition, either by running the application's event loop in short slices or by
 * plain sleeps, until it holds or a steady-clock deadline passes.
 */
#include "tests/support/Eventually.h"

#include <QCoreApplication>
#include <QThread>
#include <thread>

namespace tarnwick::testing {

bool eventually(const std::function<bool()>& condition, Seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    while (!condition()) {
        // The condition is checked before the deadline, so a condition that already holds returns
        // at once even with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Deferred deletes are sent explicitly, so objects released with deleteLater go during
            // the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

}  // namespace tarnwick::testing
