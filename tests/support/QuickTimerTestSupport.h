#pragma once

#include <QString>
#include <memory>
#include <ostream>

#include "device/FTCommonDeps.h"
#include "screens/logic/FTQuickTimer.h"
#include "tests/support/RecordingNotificationPresenter.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "tests/support/VoiceModelTestSupport.h"
#include "tests/support/QStringPrinting.h"

namespace tarnwick::testing {

// The quick timer's world on one virtual-time loop: the voice world's queues, fake speech and
// recorders, bundled as the shell bundles them. Interface and reminder language are English.
struct QuickTimerWorld : VoiceWorld {
    explicit QuickTimerWorld(FTUserDefaultsEnvironment environment = {}) : VoiceWorld(std::move(environment)) {
        deps = commonDeps();
        deps.notificationCenter = notifications;
    }

    // The settings as a later process sees them: a new settings object over the same storage.
    FTCommonDeps depsOfNextLaunch() {
        FTCommonDeps next = deps;
        next.globalUserDefaults = FTUserDefaults::initWithStorage(storage, loop, global->environment());
        return next;
    }

    std::shared_ptr<RecordingNotificationPresenter> presenter = std::make_shared<RecordingNotificationPresenter>();
    std::shared_ptr<ScheduledNotificationCenter> notifications =
        std::make_shared<ScheduledNotificationCenter>(*loop, presenter);
    FTCommonDeps deps;
};

}  // namespace tarnwick::testing
