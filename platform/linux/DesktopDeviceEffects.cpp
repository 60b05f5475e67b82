#include "platform/linux/DesktopDeviceEffects.h"

#include <cstdio>

#include "platform/linux/SoundPlayer.h"

namespace tarnwick {

DesktopDeviceEffects::DesktopDeviceEffects(std::shared_ptr<AudioOutput> output, std::function<void()> alertMainWindow,
                                           QString ringingSoundPath)
    : output_(std::move(output)), alertMainWindow_(std::move(alertMainWindow)), ringingSoundPath_(std::move(ringingSoundPath)) {}

std::shared_ptr<AudioPlayer> DesktopDeviceEffects::ringingPlayer() {
    std::call_once(loadOnce_, [this] {
        QString error = QStringLiteral("no sound output");
        if (output_)
            player_ = SoundPlayer::load(ringingSoundPath_, output_->openStream(QStringLiteral("Tarnwick sounds"),
                                                                               AudioStreamRole::Sound),
                                        &error);
        if (player_)
            player_->setVolume(1.0f);
        else
            std::fprintf(stderr, "Error initializing ding sound: %s\n", error.toLocal8Bit().constData());
    });
    return player_;
}

void DesktopDeviceEffects::playRingingSound() {
    auto player = ringingPlayer();
    if (!player) return;
    std::lock_guard lock(playMutex_);
    player->stop();
    player->play();
}

void DesktopDeviceEffects::vibrate() {
    if (alertMainWindow_) alertMainWindow_();
}

}  // namespace tarnwick
