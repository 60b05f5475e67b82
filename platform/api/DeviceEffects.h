#pragma once

#include <QString>

namespace tarnwick {

// The physical effects that go with a reminder: the ringing sound, one vibration and a torch
// flash. On the desktop a vibration is the main window's urgency hint (nothing without a
// window) and there is no torch. Thread: the main thread; playRingingSound() from any thread.
class DeviceEffects {
public:
    virtual ~DeviceEffects() = default;

    // Plays the ringing sound from its start; a ringing sound already playing restarts.
    virtual void playRingingSound() = 0;
    // One short vibration.
    virtual void vibrate() = 0;

    // Whether the device has a torch at all.
    virtual bool hasTorch() const = 0;
    // Takes the torch for configuration; false when it cannot be taken (the flash is skipped).
    virtual bool lockTorchForConfiguration() = 0;
    // Only between a successful lock and the matching unlock.
    virtual void setTorchOn(bool on) = 0;
    virtual void unlockTorchForConfiguration() = 0;
};

}  // namespace tarnwick
