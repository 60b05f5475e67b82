#pragma once

#include <QStringList>
#include <mutex>

#include "platform/api/DeviceEffects.h"

namespace tarnwick {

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
