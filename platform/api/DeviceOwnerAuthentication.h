#pragma once

#include <QString>

#include <functional>

namespace tarnwick {

// How an attempt to authenticate the device's owner ended.
enum class DeviceOwnerAuthenticationOutcome {
    succeeded,
    failed,       // the owner was asked and the answer was refused
    cancelled,    // the owner dismissed the request
    unavailable,  // the policy cannot be evaluated (no authentication service usable)
};

struct DeviceOwnerAuthenticationResult {
    DeviceOwnerAuthenticationOutcome outcome = DeviceOwnerAuthenticationOutcome::unavailable;
    // A readable reason for anything but success; never contains what the owner typed.
    QString message;

    bool succeeded() const { return outcome == DeviceOwnerAuthenticationOutcome::succeeded; }
};

// Authentication of the person who owns the session (the device owner): the application
// asks before timers can be changed when the user wants it. The desktop implementation asks
// through the system's authentication modules for the current user, so whatever they are set
// up with (a password, a fingerprint reader) answers. Thread: the main thread; `evaluate`
// returns at once and calls `completion` exactly once, later, on the main thread.
class DeviceOwnerAuthentication {
public:
    virtual ~DeviceOwnerAuthentication() = default;
    // Whether `evaluate` can ask at all; false means "cannot evaluate the policy".
    virtual bool canEvaluatePolicy() const = 0;
    // Asks the owner, showing `reason` ("Authentication required to modify the timers.").
    virtual void evaluate(const QString& reason,
                          std::function<void(DeviceOwnerAuthenticationResult)> completion) = 0;
};

}  // namespace tarnwick
