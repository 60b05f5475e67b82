#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "account/DesktopAccountServices.h"
#include "platform/api/ApplicationState.h"
#include "platform/api/DeviceOwnerAuthentication.h"
#include "device/FTCommonDeps.h"
#include "settings/FTTargetDependantStuff.h"
#include "platform/api/IdleInhibitor.h"

namespace tarnwick {

class ThreadDispatchQueue;

class AudioOutput;
class AuthController;
class DesktopAccountServices;
class DBusNotificationPresenter;
class LocationServiceSwitch;
class ObservedWakenessController;
class QtRunLoop;
class ScheduledNotificationCenter;
class SettingsWatcher;
class UnityLauncherBadge;

// How the process's services are built.
struct ShellServiceOptions {
    // Speak and ring on a silent output with real timing; never contact a sound server.
    bool noAudio = false;
    // The reminder language of this run (not stored); empty: the settings' own.
    QString reminderLanguageOverride;
    // Told the text of every utterance handed to a synthesizer and the UUID of the timer
    // that speaks it (empty: the quick timer), on the speech queue.
    std::function<void(const QString& text, const QString& timerUUID)> onUtterance;
    // Told before every ringing sound (any thread).
    std::function<void()> onRingingSound;
    // The main window's urgency hint (the desktop's vibration); none without a window.
    std::function<void()> alertMainWindow;
    // Whether the application starts active (the terminal mode counts as always active).
    bool initiallyActive = false;
    // What keeps the screen on; none: the desktop's screen saver over the session bus.
    std::shared_ptr<IdleInhibitor> idleInhibitor;
    // What stands in for the sign-in providers; none: the desktop's browser and the providers'
    // public endpoints.
    ProviderStandIns providerStandIns;
};

// Everything the process builds once at launch and keeps for its lifetime: the global store
// (over the preference file in the data directory; creating it runs the settings migrations),
// the main run loop and queues, analytics (a local JSON-lines file when TARNWICK_ANALYTICS_LOG
// names one), notifications, the badge, speech, sound, and the wakeness controller — bundled
// as FTCommonDeps for the screens. Missing desktop services are reported by their own objects
// in one line each and otherwise left out.
// Thread: built, used and destroyed on the main thread, with a Qt application object alive.
class ShellServices {
public:
    // Null, with `error` set to one line, when the preference file cannot be opened.
    static std::unique_ptr<ShellServices> create(const ShellServiceOptions& options, QString* error);
    ~ShellServices();

    const FTCommonDeps& deps() const { return deps_; }
    const std::shared_ptr<FTUserDefaults>& globalUserDefaults() const { return deps_.globalUserDefaults; }
    // The main thread's run loop (also deps().mainLoop), for what keeps it.
    std::shared_ptr<RunLoop> mainLoop() const;
    const std::shared_ptr<SettableApplicationState>& applicationState() const { return applicationState_; }
    const std::shared_ptr<ObservedWakenessController>& observedWakeness() const { return observedWakeness_; }
    const std::shared_ptr<ScheduledNotificationCenter>& notificationCenter() const { return notificationCenter_; }
    const std::shared_ptr<UnityLauncherBadge>& badge() const { return badge_; }
    SettingsWatcher& settingsWatcher() const { return *settingsWatcher_; }
    // The location service, made the first time a timer asks for it (Qt Positioning).
    const std::shared_ptr<LocationServiceSwitch>& locationSwitch() const { return locationSwitch_; }
    FTTargetDependantStuff& targetDependantStuff() const { return *targetDependantStuff_; }
    // Device-owner authentication (PAM, with a password dialog of the window).
    const std::shared_ptr<DeviceOwnerAuthentication>& deviceOwnerAuthentication() const {
        return deviceOwnerAuthentication_;
    }
    // The process's one sign-in controller (its token also signs the backup client's requests),
    // made on first use.
    AuthController& authController();
    // Where a notification click ends up: `handler(identifier, actionKey)`.
    void setNotificationResponseHandler(std::function<void(const QString&, const QString&)> handler);

private:
    ShellServices() = default;

    std::shared_ptr<QtRunLoop> loop_;
    std::shared_ptr<SettableApplicationState> applicationState_;
    std::unique_ptr<FTTargetDependantStuff> targetDependantStuff_;
    std::shared_ptr<AudioOutput> output_;
    std::shared_ptr<DBusNotificationPresenter> presenter_;
    std::shared_ptr<ScheduledNotificationCenter> notificationCenter_;
    std::shared_ptr<UnityLauncherBadge> badge_;
    std::shared_ptr<LocationServiceSwitch> locationSwitch_;
    std::shared_ptr<LocationAuthorizationSource> locationAuthorization_;  // read by the settings
    std::shared_ptr<ObservedWakenessController> observedWakeness_;
    std::unique_ptr<SettingsWatcher> settingsWatcher_;
    std::shared_ptr<ThreadDispatchQueue> backgroundQueue_;  // also deps_.backgroundQueue
    std::shared_ptr<ThreadDispatchQueue> audioQueue_;       // the wakeness controller's
    std::shared_ptr<DeviceOwnerAuthentication> deviceOwnerAuthentication_;
    FTCommonDeps deps_;
    ProviderStandIns providerStandIns_;
    std::unique_ptr<DesktopAccountServices> account_;  // made on first use; goes first
};

}  // namespace tarnwick
