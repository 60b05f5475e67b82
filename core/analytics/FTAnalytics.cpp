#include "core/analytics/FTAnalytics.h"

#include <QHash>

namespace tarnwick {

FTAnalytics& FTAnalytics::shared() {
    static FTAnalytics instance;
    return instance;
}

void FTAnalytics::setSink(std::shared_ptr<AnalyticsSink> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

std::shared_ptr<AnalyticsSink> FTAnalytics::sink() const {
    std::lock_guard lock(mutex_);
    return sink_;
}

QString FTAnalytics::eventNameForID(int32_t eventID) {
    static const QHash<int32_t, QString> kNames = {
        {1, "button"},
        {2, "frequency_config"},
        {3, "speed"},
        {4, "reminder_format"},
        {5, "custom_end_reminder"},
        {6, "initial_delay"},
        {7, "language_override"},
        {8, "voice_override"},
        {9, "today"},
        {10, "keep_awake"},
        {11, "ducks_other"},
        {12, "autorepeat"},
        {13, "minute_customization"},
        {14, "second_customization"},
        {15, "theme"},
        {16, "locale_and_lang"},
        {17, "per_second"},
        {18, "overtime_interval"},
        {19, "time_unit"},
        {20, "notif_auth_status"},
        {21, "audio_interrupt_begin"},
        {22, "audio_interrupt_end"},
        {23, "audio_interrupt_recover"},
        {24, "app_suspension"},
        {25, "app_suspension_notif"},
        {26, "timer_reset"},
        {27, "timer_restore"},
        {28, "effective_timer_done"},
        {29, "notif_promo_button"},
        {30, "voice_loading"},
        {34, "notif_timer_done"},
        {35, "notif_response"},
        {36, "notif_settings"},
        {37, "failed_to_get_time_strings"},
        {38, "preferred_tab_index"},
        {39, "play_ticking_sound"},
        {40, "sign_in_anonym_success"},
        {41, "sign_in_anonym_failure"},
        {44, "start_advanced"},
        {45, "start_chain"},
        {49, "validation_error"},
    };
    return kNames.value(eventID, QStringLiteral("app"));
}

void FTAnalytics::logEventWithName(const QString& name, const QVariantMap& parameters) {
    if (auto s = sink()) s->logEvent(name, parameters);
}

void FTAnalytics::logEventWithID(int32_t eventID) { logEventWithName(eventNameForID(eventID), {}); }

void FTAnalytics::logEventWithID(int32_t eventID, const QString& label, bool bakeLabelIntoID) {
    if (label.isEmpty()) return;
    if (bakeLabelIntoID)
        logEventWithName(eventNameForID(eventID) + QLatin1Char('_') + label, {});
    else
        logEventWithName(eventNameForID(eventID), {{QStringLiteral("label"), label}});
}

void FTAnalytics::logEventWithIDValue(int32_t eventID, int64_t value) {
    logEventWithID(eventID, QString::number(value), false);
}

void FTAnalytics::logEventWithIDBoolValue(int32_t eventID, bool value) {
    logEventWithID(eventID, value ? QStringLiteral("1") : QStringLiteral("0"), true);
}

void FTAnalytics::setUserPropertyNumber(int64_t value, const QString& name) {
    setUserPropertyString(QString::number(value), name);
}

void FTAnalytics::setUserPropertyString(const QString& value, const QString& name) {
    if (auto s = sink()) s->setUserProperty(name, value);
}

void FTAnalytics::setUserPropertyPushNotificationEnabled(bool enabled) {
    setUserPropertyString(enabled ? QStringLiteral("1") : QStringLiteral("0"),
                          QStringLiteral("PushNotificationEnabled"));
}

void FTAnalytics::setCrashValue(const QString& key, const QVariant& value) {
    if (auto s = sink()) s->setCrashValue(key, value);
}

std::shared_ptr<PerformanceTrace> FTAnalytics::startTrace(const QString& name) {
    auto s = sink();
    return s ? s->startTrace(name) : nullptr;
}

}  // namespace tarnwick
