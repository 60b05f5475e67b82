#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "ApplicationBadge.h"
#include "ApplicationState.h"
#include "FTAnalytics.h"
#include "FTUserDefaults.h"
#include "RunLoop.h"
#include "SpeechSynthesis.h"
#include "UserNotificationCenter.h"

namespace tarnwick {

// The application's bookkeeping at launch and through its states, free of widgets: the
// window (or a test) reports what happens, this keeps the settings, analytics, notifications,
// badge and application state in step.
//
// States on the desktop: active (the main window has the focus), inactive (another window has
// it), background (the window is hidden to the tray). Thread: the main thread.
class ApplicationLifecycle {
public:
    struct Environment {
        std::shared_ptr<FTUserDefaults> globalUserDefaults;
        FTAnalytics* analytics = nullptr;
        RunLoop* mainLoop = nullptr;
        std::shared_ptr<UserNotificationCenter> notificationCenter;
        std::shared_ptr<ApplicationBadge> badge;  // may be null
        std::shared_ptr<SettableApplicationState> applicationState;
        std::shared_ptr<const SpeechPlatform> speechPlatform;  // may be null
    };

    // Seconds after launch at which the profiles of deleted timers are removed.
    static constexpr double kProfileCleanupDelaySeconds = 5.0;

    explicit ApplicationLifecycle(Environment environment);

    // Before the window shows: stores `buildNumber` as the first cold launch's build when none
    // is stored yet.
    void willFinishLaunching(const QString& buildNumber);
    // After the window shows: launchCount + 1, the user preferences logged (user properties,
    // events, crash values; `screenReaderRunning` for "VoiceOverRunning"), and the profile
    // clean-up scheduled on the main loop.
    void didFinishLaunching(bool screenReaderRunning);

    // The tab the window should select at launch: `preferredTabIndex` when below `tabCount`,
    // else the first.
    int initialTabIndex(int tabCount) const;

    void applicationDidBecomeActive();
    // `selectedTabIndex` is remembered as preferredTabIndex.
    void applicationWillResignActive(int selectedTabIndex);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    // The badge text of a tab: the count when counts are shown and it is above 0, else none.
    static QString badgeText(bool showsTimerCountAsBadge, int64_t count);
    // "Linux_12" style: the system name, "_", its version up to the first ".".
    static QString osMajorVersion(const QString& systemName, const QString& systemVersion);

    // The user preferences at launch (also called by didFinishLaunching()).
    void logUserPreferences(bool screenReaderRunning);

private:
    void logState(const char* label);

    Environment env_;
};

}  // namespace tarnwick
