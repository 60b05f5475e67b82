#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "app/ForegroundAuthentication.h"
#include "platform/api/ApplicationBadge.h"
#include "platform/api/ApplicationState.h"
#include "core/analytics/FTAnalytics.h"
#include "settings/FTUserDefaults.h"
#include "core/RunLoop.h"
#include "platform/api/SpeechSynthesis.h"
#include "platform/api/UserNotificationCenter.h"

namespace tarnwick {

// The application's bookkeeping at launch and through its states, free of widgets: the
// window (or a test) reports what happens, this keeps the settings, analytics, notifications,
// badge and application state in step.
//
// The application states on the desktop (the one place they are defined; ApplicationState,
// the wakeness controller and the notification center take them from here):
// - active: a window of Tarnwick (the main window, the full-screen view or a dialog they own)
//   is shown and not minimized, whichever window of the desktop has the keyboard focus. A
//   desktop shows several applications side by side: a timer that can be seen counts as being
//   in front, so the screen is kept on, due notifications are left to the window, and the
//   sound is recovered when the state is entered.
// - inactive: passed through on the way to the background and not kept; resigning active is
//   reported just before entering the background (the selected tab is remembered then).
// - background: no window of Tarnwick is shown: the main window is hidden to the tray or
//   minimized, and no full-screen view is open (or it is minimized too). Timers go on.
// The window application starts in the background and becomes active when its first window
// shows; the terminal mode is active throughout. Thread: the main thread.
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
        // Asked on becoming active when `requiresAuthentication` is on; null: never asked.
        std::shared_ptr<DeviceOwnerAuthentication> deviceOwnerAuthentication;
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

    // Also the authentication step (ForegroundAuthentication.h).
    void applicationDidBecomeActive();
    // `selectedTabIndex` is remembered as preferredTabIndex.
    void applicationWillResignActive(int selectedTabIndex);
    // Also clears the flag "authenticated since entering the foreground".
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    // The flag "authenticated since entering the foreground"; the app settings set it when the
    // owner authenticates there.
    bool authenticatedSinceEnteringForeground() const {
        return foregroundAuthentication_.authenticatedSinceEnteringForeground();
    }
    void setAuthenticatedSinceEnteringForeground(bool authenticated) {
        foregroundAuthentication_.setAuthenticatedSinceEnteringForeground(authenticated);
    }
    bool isAuthenticationPending() const { return foregroundAuthentication_.isRequestPending(); }

    // The badge text of a tab: the count when counts are shown and it is above 0, else none.
    static QString badgeText(bool showsTimerCountAsBadge, int64_t count);
    // "Linux_12" style: the system name, "_", its version up to the first ".".
    static QString osMajorVersion(const QString& systemName, const QString& systemVersion);

    // The user preferences at launch (also called by didFinishLaunching()).
    void logUserPreferences(bool screenReaderRunning);

private:
    void logState(const char* label);

    Environment env_;
    ForegroundAuthentication foregroundAuthentication_;
};

}  // namespace tarnwick
