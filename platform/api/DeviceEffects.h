#pragma once

#include <QStringList>
#include <mutex>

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

// Plays nothing and records every call, in order, as "ring", "vibrate", "lock", "torch on",
// "torch off", "unlock". `torchPresent` and `torchLockable` choose what the torch answers.
// Thread: any.
class RecordingDeviceEffects final : public DeviceEffects {
public:
    explicit RecordingDeviceEffects(bool torchPresent = false, bool torchLockable = true)
        : torchPresent_(torchPresent), torchLockable_(torchLockable) {}

    void playRingingSound() override { record(QStringLiteral("ring")); }
    void vibrate() override { record(QStringLiteral("vibrate")); }
    bool hasTorch() const override { return torchPresent_; }
    bool lockTorchForConfiguration() override {
        if (!torchLockable_) return false;
        record(QStringLiteral("lock"));
        return true;
    }
    void setTorchOn(bool on) override { record(on ? QStringLiteral("torch on") : QStringLiteral("torch off")); }
    void unlockTorchForConfiguration() override { record(QStringLiteral("unlock")); }

    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void record(const QString& call) {
        std::lock_guard lock(mutex_);
        calls_.append(call);
    }

    const bool torchPresent_;
    const bool torchLockable_;
    mutable std::mutex mutex_;
    QStringList calls_;
};

}  // namespace tarnwick
