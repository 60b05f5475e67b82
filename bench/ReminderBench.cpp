// Reminder sentences built per second, over a mix of languages, formats and times.
//   build/bench/reminder_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <vector>

#include "core/analytics/FTAnalytics.h"
#include "voice/FTReminderProvider.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "settings/FTUserDefaults.h"
#include "platform/linux/IcuPluralRules.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "core/VirtualRunLoop.h"

namespace {

using namespace tarnwick;

const QStringList kLanguages = {"en", "de-DE", "fr-FR", "ja-JP", "zh-CN", "ar", "ru", "hi", "ko", "pt-BR"};
const uint64_t kFormats[] = {FTReminderFormatPhraseOnly, FTReminderFormatRemaining, FTReminderFormatRemainingAndClock,
                             FTReminderFormatTimerName, FTReminderFormatCustom};
// Minutes and seconds, hours, per-second, the end, overtime, one minute, a round minute.
const int32_t kTimes[] = {1425, 7322, 3605, 7, 0, -120, 61, 600};

struct Request {
    std::shared_ptr<FTReminderProvider> provider;
    int32_t displayed;
    FTRemindingPointType type;
};

// Builds 5 formats × 10 languages × 8 times = 400 requests. There is one settings object per
// format, shared by its ten providers.
struct Mix {
    FTAnalytics analytics;
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(800000000.0);
    std::vector<std::shared_ptr<FTUserDefaults>> settings;  // one per format
    std::vector<Request> requests;

    Mix() {
        // Fixes the interface language, so results do not depend on the machine's locale.
        Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
        for (uint64_t format : kFormats) {
            // Plural categories from the locale data, as the program has them.
            auto defaults = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), clock,
                                                            {.pluralRules = std::make_shared<IcuPluralRules>()});
            defaults->setReminderFormat(format);
            defaults->setInitialReminderFormat(format);
            defaults->setCustomReminderFormat(QStringLiteral("%3$@ at %2$@: %1$@"));
            defaults->setTimerName(QStringLiteral("Tea"));
            settings.push_back(defaults);
            for (const QString& language : kLanguages) {
                auto provider = FTReminderProvider::initWithDefaults(defaults, QStringLiteral("U-1"), language, analytics);
                for (int32_t displayed : kTimes)
                    requests.push_back({provider, displayed, displayed == 600 ? FTRemindingPointTypeInitial
                                                                              : FTRemindingPointTypeRegular});
            }
        }
    }
};

void BM_ReminderForTimeRemaining(benchmark::State& state) {
    // Static so the 400 requests are built once, even though the benchmark function is called
    // several times while the iteration count is chosen.
    static Mix mix;
    size_t next = 0;
    size_t characters = 0;
    for (auto _ : state) {
        // Goes round-robin through the mix, so successive iterations change language, format and
        // time. `next` wraps to 0 after request 399.
        const Request& request = mix.requests[next];
        FTReminder reminder = request.provider->reminderForTimeRemaining(request.displayed, request.type);
        // Summing the text lengths and passing the sum to DoNotOptimize keeps the spoken text from
        // being optimized away.
        characters += size_t(reminder.spokenText.size());
        benchmark::DoNotOptimize(reminder);
        if (++next == mix.requests.size()) next = 0;
    }
    // Reports reminders built per second, one per iteration.
    state.SetItemsProcessed(state.iterations());
    state.counters["mix"] = double(mix.requests.size());
    benchmark::DoNotOptimize(characters);
}
BENCHMARK(BM_ReminderForTimeRemaining);

// A provider is made once per reminder language (phrase list, resources, overtime template).
void BM_ProviderCreation(benchmark::State& state) {
    // This static Mix is separate from the one in the function above and is built the first time
    // this benchmark runs.
    static Mix mix;
    const QStringList& codes = FTTimeLocalizationProvider::allLocalizedLanguages();
    qsizetype next = 0;
    for (auto _ : state) {
        // Cycles through every localized language with the first format's settings and an empty
        // UUID, so each iteration pays a full provider setup.
        auto provider = FTReminderProvider::initWithDefaults(mix.settings.front(), QString(), codes[next], mix.analytics);
        benchmark::DoNotOptimize(provider);
        if (++next == codes.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProviderCreation);

}  // namespace
