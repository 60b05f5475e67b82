#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <mutex>

#include "core/analytics/AnalyticsSink.h"

namespace tarnwick {

// Analytics event IDs and their names.
namespace AnalyticsEvent {
enum : int32_t {
    App = 0,
    Button = 1,
    FrequencyConfig = 2,
    Speed = 3,
    ReminderFormat = 4,
    CustomEndReminder = 5,
    InitialDelay = 6,
    LanguageOverride = 7,
    VoiceOverride = 8,
    Today = 9,
    KeepAwake = 10,
    DucksOther = 11,
    Autorepeat = 12,
    MinuteCustomization = 13,
    SecondCustomization = 14,
    Theme = 15,
    LocaleAndLang = 16,
    PerSecond = 17,
    OvertimeInterval = 18,
    TimeUnit = 19,
    NotifAuthStatus = 20,
    AudioInterruptBegin = 21,
    AudioInterruptEnd = 22,
    AudioInterruptRecover = 23,
    AppSuspension = 24,
    AppSuspensionNotif = 25,
    TimerReset = 26,
    TimerRestore = 27,
    EffectiveTimerDone = 28,
    NotifPromoButton = 29,
    VoiceLoading = 30,
    NotifTimerDone = 34,
    NotifResponse = 35,
    NotifSettings = 36,
    FailedToGetTimeStrings = 37,
    PreferredTabIndex = 38,
    PlayTickingSound = 39,
    SignInAnonymSuccess = 40,
    SignInAnonymFailure = 41,
    StartAdvanced = 44,
    StartChain = 45,
    ValidationError = 49,
};
}

// The analytics facade: event IDs to names, labels baked into the name or sent as the
// parameter "label". A process-wide shared instance; its sink is nothing until one is set.
// Thread: any.
class FTAnalytics {
public:
    static FTAnalytics& shared();

    void setSink(std::shared_ptr<AnalyticsSink> sink);
    std::shared_ptr<AnalyticsSink> sink() const;

    // The event name of an ID; ID 0, IDs above 50 and IDs without a name give "app".
    static QString eventNameForID(int32_t eventID);

    void configure() {}
    void logEventWithID(int32_t eventID);
    // Nothing for an empty label; baked: "name_label" without parameters; else the name with
    // the parameter "label".
    void logEventWithID(int32_t eventID, const QString& label, bool bakeLabelIntoID);
    void logEventWithIDValue(int32_t eventID, int64_t value);
    void logEventWithIDBoolValue(int32_t eventID, bool value);
    void logEventWithName(const QString& name, const QVariantMap& parameters);
    void setUserPropertyNumber(int64_t value, const QString& name);
    void setUserPropertyString(const QString& value, const QString& name);
    void setUserPropertyPushNotificationEnabled(bool enabled);
    void setCrashValue(const QString& key, const QVariant& value);
    // A started trace, or null when no sink records traces.
    std::shared_ptr<PerformanceTrace> startTrace(const QString& name);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsSink> sink_;
};

}  // namespace tarnwick
