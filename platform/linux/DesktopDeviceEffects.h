#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/api/AudioOutput.h"
#include "platform/api/DeviceEffects.h"

namespace tarnwick {

// The effects of a desktop: the ringing sound on its own sound-server stream ("Tarnwick
// sounds"), the main window's urgency hint for a vibration, and no torch.
// Thread: any.
class DesktopDeviceEffects final : public DeviceEffects {
public:
    // `alertMainWindow` raises the main window's urgency hint; none (no window, as in the
    // terminal mode) makes vibrate() do nothing. The ringing sound is loaded from
    // `ringingSoundPath` (a file or a resource) on first use, at full volume; when it cannot
    // be loaded, "Error initializing ding sound: <reason>" is logged once and nothing rings.
    explicit DesktopDeviceEffects(std::shared_ptr<AudioOutput> output, std::function<void()> alertMainWindow = {},
                                  QString ringingSoundPath = QStringLiteral(":/sounds/ding.wav"));

    void playRingingSound() override;
    void vibrate() override;
    bool hasTorch() const override { return false; }
    bool lockTorchForConfiguration() override { return false; }
    void setTorchOn(bool) override {}
    void unlockTorchForConfiguration() override {}

private:
    std::shared_ptr<AudioPlayer> ringingPlayer();

    const std::shared_ptr<AudioOutput> output_;
    const std::function<void()> alertMainWindow_;
    const QString ringingSoundPath_;
    std::once_flag loadOnce_;
    std::shared_ptr<AudioPlayer> player_;  // set once under loadOnce_
    std::mutex playMutex_;                 // one stop-and-play at a time
};

}  // namespace tarnwick
