#pragma once

#include <chrono>
#include <functional>

namespace tarnwick::testing {

// A timeout in seconds that may be fractional; milliseconds convert to it implicitly.
using Seconds = std::chrono::duration<double>;

// Waits until `condition` holds or `timeout` passed; returns whether it held. Only for what runs
// outside the test's control (a bus daemon, a sound server, another process, a real window);
// whatever runs on a virtual run loop is advanced instead. On the thread of the
// QCoreApplication it handles events (deferred deletes included) while it waits, so that
// answers over the bus and window events arrive; on any other thread, or without an
// application object, it only sleeps between checks.
bool eventually(const std::function<bool()>& condition, Seconds timeout = std::chrono::seconds(5));

}  // namespace tarnwick::testing
