#pragma once

#include <memory>

#include "core/Clock.h"
#include "platform/api/DeviceEffects.h"
#include "core/DispatchQueue.h"
#include "core/analytics/FTAnalytics.h"
#include "voice/FTSpeechSynthesizer.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/FTWakenessController.h"
#include "core/RunLoop.h"
#include "platform/api/SpeechSynthesis.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// The services built once by the application shell and shared by every screen and timer.
// `wakenessController` and `speechSynthesizer` are the tight core; the rest is what the
// desktop build needs besides: the main run loop and clock the engine runs on, the main
// queue, a background queue for loading voices, notifications, analytics, speech and effects.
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
};

}  // namespace tarnwick
