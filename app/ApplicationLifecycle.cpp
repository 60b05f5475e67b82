/*
 * Turns the window's lifecycle reports into updates of the settings, analytics, notification
 * center, badge and application state. ForegroundAuthentication takes the authentication steps of
 * becoming active and entering the background. Launch takes two calls: willFinishLaunching()
 * records the first build, then didFinishLaunching() counts the launch, logs the preferences and
 * schedules the profile clean-up. Becoming active clears delivered notifications and the badge,
 * and resigning active stores the selected tab that initialTabIndex() reads at the next launch.
 */
#include "app/ApplicationLifecycle.h"

#include <QStringList>
#include <QSysInfo>

#include "settings/FTPerTimerDefaultsStorage.h"
#include "core/Localization.h"
#include "voice/VoiceLanguageNames.h"

namespace tarnwick {

ApplicationLifecycle::ApplicationLifecycle(Environment environment)
    : env_(std::move(environment)),
      foregroundAuthentication_(env_.globalUserDefaults, env_.deviceOwnerAuthentication) {}

void ApplicationLifecycle::willFinishLaunching(const QString& buildNumber) {
    // Set only once, so later launches, even of newer builds, keep the first build recorded.
    if (env_.globalUserDefaults->firstColdLaunchBuild().isEmpty())
        env_.globalUserDefaults->setFirstColdLaunchBuild(buildNumber);
}

void ApplicationLifecycle::didFinishLaunching(bool screenReaderRunning) {
    auto& defaults = *env_.globalUserDefaults;
    // Incremented before logging, so LaunchCount includes this launch: a stored 4 becomes 5, and 5
    // is logged.
    defaults.setLaunchCount(defaults.launchCount() + 1);
    logUserPreferences(screenReaderRunning);
    // Held weakly, so if the settings are gone when the delayed task runs, the clean-up is
    // skipped.
    std::weak_ptr<FTUserDefaults> weak = env_.globalUserDefaults;
    env_.mainLoop->postAfter(kProfileCleanupDelaySeconds, [weak] {
        auto global = weak.lock();
        if (!global) return;
        // Passed the current timer UUIDs and timer chains, which decide which per-timer profiles
        // still count as used.
        FTPerTimerDefaultsStorage::cleanupUnusedTimerDefaultsStorageIn(*global->storage(), global->customTimerUUIDs(),
                                                                       global->timerChains());
    });
}

int ApplicationLifecycle::initialTabIndex(int tabCount) const {
    const int64_t preferred = env_.globalUserDefaults->preferredTabIndex();
    // A negative or out-of-range stored index falls back to 0: with 3 tabs, a stored 3 gives 0 and
    // a stored 2 gives 2.
    return preferred >= 0 && preferred < tabCount ? int(preferred) : 0;
}

void ApplicationLifecycle::logState(const char* label) {
    env_.analytics->logEventWithID(AnalyticsEvent::App, QString::fromLatin1(label), true);
}

void ApplicationLifecycle::applicationDidBecomeActive() {
    logState("active");
    env_.applicationState->setActive(true);
    // Delivered notifications are removed on every activation. The badge may be null in the
    // environment, and a null badge is skipped.
    env_.notificationCenter->removeAllDeliveredNotifications();
    if (env_.badge) env_.badge->setBadgeCount(0);
    foregroundAuthentication_.applicationDidBecomeActive();
}

void ApplicationLifecycle::applicationWillResignActive(int selectedTabIndex) {
    logState("inactive");
    env_.applicationState->setActive(false);
    // Stored on every resign, so the tab shown last is the one initialTabIndex() selects at the
    // next launch.
    env_.globalUserDefaults->setPreferredTabIndex(selectedTabIndex);
}

void ApplicationLifecycle::applicationDidEnterBackground() {
    logState("background");
    foregroundAuthentication_.applicationDidEnterBackground();
}

void ApplicationLifecycle::applicationWillEnterForeground() { logState("foreground"); }

QString ApplicationLifecycle::badgeText(bool showsTimerCountAsBadge, int64_t count) {
    // For example, (true, 3) gives "3", while (true, 0) and (false, 3) give an empty string.
    return showsTimerCountAsBadge && count > 0 ? QString::number(count) : QString();
}

QString ApplicationLifecycle::osMajorVersion(const QString& systemName, const QString& systemVersion) {
    // section() keeps the text before the first dot: ("ubuntu", "22.04") gives "ubuntu_22"; a
    // version without a dot is kept whole.
    return systemName + u'_' + systemVersion.section(u'.', 0, 0);
}

void ApplicationLifecycle::logUserPreferences(bool screenReaderRunning) {
    const FTUserDefaults& d = *env_.globalUserDefaults;
    FTAnalytics& a = *env_.analytics;

    a.setUserPropertyNumber(d.keepScreenOnDuringCountdown() ? 1 : 0, QStringLiteral("PreferredScreenOn"));
    a.setUserPropertyNumber(int64_t(d.ducksOtherAppVolume()), QStringLiteral("PreferredDuckOtherApp"));
    a.setUserPropertyNumber(screenReaderRunning ? 1 : 0, QStringLiteral("VoiceOverRunning"));
    a.setUserPropertyNumber(d.launchCount(), QStringLiteral("LaunchCount"));
    a.setUserPropertyString(osMajorVersion(QSysInfo::productType(), QSysInfo::productVersion()),
                            QStringLiteral("OSMajorVersion"));

    a.logEventWithID(AnalyticsEvent::App, QStringLiteral("coldlaunch"), true);
    QStringList frequency;
    for (const QVariant& interval : d.reminderFrequencyConfig()) frequency << QString::number(interval.toLongLong());
    a.logEventWithID(AnalyticsEvent::FrequencyConfig, frequency.join(u','), false);
    a.logEventWithID(AnalyticsEvent::Speed, QString::number(d.reminderSpeed()), true);
    a.logEventWithID(AnalyticsEvent::ReminderFormat,
                     QString::number(d.reminderFormatForCategory(FTReminderCategory(0))), true);
    const uint64_t endType = d.timerEndedReminderType();
    // Values 1 to 9 and values above 12 are all reported as 1; 0 and 10 to 12 are reported
    // unchanged.
    const uint64_t reportedEndType = (endType >= 1 && endType <= 9) || endType > 12 ? 1 : endType;
    a.logEventWithID(AnalyticsEvent::CustomEndReminder, QString::number(reportedEndType), true);
    a.logEventWithIDBoolValue(AnalyticsEvent::InitialDelay, d.enableInitialDelay());
    a.logEventWithIDBoolValue(AnalyticsEvent::LanguageOverride, !d.userPreferredVoiceLanguage().isEmpty());
    a.logEventWithIDBoolValue(AnalyticsEvent::VoiceOverride, !d.reminderVoiceOverrides().isEmpty());
    a.logEventWithID(AnalyticsEvent::PerSecond, QString::number(d.perSecondReminderThreshold()), false);
    // Only units 0 and 1 are logged; any other stored unit logs no TimeUnit event.
    if (d.preferredButtonUnit() == 0)
        a.logEventWithID(AnalyticsEvent::TimeUnit, QStringLiteral("minutes"), true);
    else if (d.preferredButtonUnit() == 1)
        a.logEventWithID(AnalyticsEvent::TimeUnit, QStringLiteral("seconds"), true);
    a.logEventWithIDBoolValue(AnalyticsEvent::Autorepeat, d.enableAutoRepeat());
    a.logEventWithID(AnalyticsEvent::OvertimeInterval, QString::number(d.overtimeReminderInterval()), true);
    a.logEventWithIDBoolValue(AnalyticsEvent::KeepAwake, d.keepScreenOnDuringCountdown());
    a.logEventWithID(AnalyticsEvent::DucksOther, QString::number(d.ducksOtherAppVolume()), true);
    a.logEventWithID(AnalyticsEvent::PreferredTabIndex, QString::number(d.preferredTabIndex()), true);
    a.logEventWithIDBoolValue(AnalyticsEvent::PlayTickingSound, d.playTickingSound());
    a.logEventWithID(AnalyticsEvent::Theme, QString::number(d.theme()), true);
    // The button configurations are logged only when they differ from the defaults.
    if (!d.isUsingDefaultMinuteConfig())
        a.logEventWithID(AnalyticsEvent::MinuteCustomization, d.formattedMinuteConfig(), false);
    if (!d.isUsingDefaultSecondConfig())
        a.logEventWithID(AnalyticsEvent::SecondCustomization, d.formattedSecondButtonConfig(), false);

    a.setCrashValue(QStringLiteral("NSLocale.preferredLanguages"), Localization::systemPreferredLanguages());
    a.setCrashValue(QStringLiteral("FTUserDefaults.userPreferredVoiceLanguage"), d.userPreferredVoiceLanguage());
    // Without a speech platform, the resolved voice language is not recorded as a crash value.
    if (env_.speechPlatform)
        a.setCrashValue(QStringLiteral("FTUserDefaults.resolveUserPreferredVoiceLanguage"),
                        userPreferredVoiceLanguageName(d, *env_.speechPlatform));
}

}  // namespace tarnwick
