#pragma once

#include <functional>

namespace tarnwick {

// Turns SIGINT and SIGTERM into an orderly exit. The signal handler only writes the signal
// number into a pipe (async-signal-safe); on the main thread the registered cleanups then run
// (for instance, putting back other applications' lowered volumes) and the Qt event loop quits
// with status 128 + the signal number. A second signal of the same kind while that runs takes
// its default action (the handler is reset on delivery).
class TerminationSignals {
public:
    // Installs the handlers, and runs the cleanups left at a normal exit too (std::atexit),
    // for owners that are never destroyed. Needs a QCoreApplication and its event loop. Once
    // per process; later calls do nothing. Thread: the main thread.
    static void install();
    // Adds a cleanup run once, in order of addition, when a handled signal arrives; also by
    // runCleanups(). Thread: any.
    static void addCleanup(std::function<void()> cleanup);
    // Runs the cleanups now (each at most once per addition). Thread: the main thread.
    static void runCleanups();
};

}  // namespace tarnwick
