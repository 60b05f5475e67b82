#pragma once

#include <QList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <ostream>

#include "core/analytics/FTAnalytics.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "tests/support/RecordingAnalyticsSink.h"
#include "core/VirtualRunLoop.h"
#include "tests/support/QStringPrinting.h"

namespace tarnwick::testing {

// Interface texts in English whatever the machine's locale; call before the first lookup.
// Safe during static initialisation: it looks nothing up.
inline bool useEnglishInterface() {
    Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
    return true;
}

// For the test files whose expectations are English texts: set at static initialisation, once
// per program however many of its files ask for it (a test asserts it, which also keeps it).
inline const bool kEnglishInterface = useEnglishInterface();

// A settings object in memory whose clock stands at 15:05 local time on 1 March 2026, and an
// analytics facade that records.
struct ReminderSettings {
    static double fivePastThreeSeconds() {
        return Clock::referenceSecondsFromDate(QDateTime(QDate(2026, 3, 1), QTime(15, 5, 20)));
    }
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(fivePastThreeSeconds());
    std::shared_ptr<FTUserDefaults> defaults = FTUserDefaults::initWithStorage(storage, clock);
    std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();
    FTAnalytics analytics;
    ReminderSettings() { analytics.setSink(sink); }

    // Makes `defaults` anew over the same storage and clock, in `environment`.
    void useEnvironment(FTUserDefaultsEnvironment environment) {
        defaults = FTUserDefaults::initWithStorage(storage, clock, std::move(environment));
    }
};

}  // namespace tarnwick::testing
