#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "core/Clock.h"
#include "platform/api/DeviceEffects.h"
#include "core/DispatchQueue.h"
#include "core/analytics/FTAnalytics.h"
#include "engine/FTActiveTimersController.h"
#include "voice/FTSpeechSynthesizer.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/FTWakenessController.h"
#include "core/RunLoop.h"
#include "platform/api/SpeechSynthesis.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// The emoji a new timer gets: the default list in turn, one turn for the whole process
// (both collection screens draw from the same one), starting at the first.
// Thread: any.
class FTDefaultEmojiRotation {
public:
    static const QStringList& defaultEmojis();
    // The next emoji of the list, wrapping after the last.
    QString nextEmoji();

private:
    std::atomic<uint64_t> next_{0};
};

// The services built once by the application shell and shared by every screen and timer.
// `wakenessController` and `speechSynthesizer` are the tight core; the rest is what the
// desktop build needs besides: the main run loop and clock the engine runs on, the main
// queue, a background queue for loading voices, notifications, analytics, speech and effects,
// and the two timer registries.
// Thread: built on the main thread; the members are safe to share as their own types say.
struct FTTightDeps {
    std::shared_ptr<FTWakenessController> wakenessController;
    std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer;
};

struct FTCommonDeps : FTTightDeps {
    std::shared_ptr<FTUserDefaults> globalUserDefaults;
    RunLoop* mainLoop = nullptr;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<DispatchQueue> mainQueue;
    std::shared_ptr<DispatchQueue> backgroundQueue;
    std::shared_ptr<UserNotificationCenter> notificationCenter;
    FTAnalytics* analytics = nullptr;
    std::shared_ptr<SpeechPlatform> speechPlatform;
    std::shared_ptr<DeviceEffects> deviceEffects;

    // The advanced timers' registry (no chain ID) and the chains' registry ("TheOnlyChain").
    // Made by createTimerRegistries(); they live as long as the bundle.
    std::shared_ptr<FTActiveTimersController> customTimersController;
    std::shared_ptr<FTActiveTimersController> chainTimersController;
    // The round-robin emoji of new timers.
    std::shared_ptr<FTDefaultEmojiRotation> defaultEmojiRotation = std::make_shared<FTDefaultEmojiRotation>();

    // Makes the two registries over the members above (set them first). Their pairs speak
    // through `speechSynthesizer` and keep awake through `wakenessController`, both held
    // weakly; `isApplicationActive` tells their voice models whether a window is in front
    // (none: never).
    void createTimerRegistries(std::function<bool()> isApplicationActive = {});
};

}  // namespace tarnwick
