/*
 * Answers cardinal plural categories from ICU, through a per-language cache guarded by one mutex.
 * The first request for a code loads its ICU rules and fills a table for counts 0 to 127. Later
 * requests for small counts read that table, and only larger counts call ICU's select. The mutex
 * is held for the whole request, including that select call.
 */
#include "platform/linux/IcuPluralRules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QByteArray>
#include <array>
#include <map>
#include <mutex>

namespace tarnwick {

namespace {

constexpr int64_t kPrecomputedCounts = 128;

PluralCategory categoryNamed(const icu::UnicodeString& keyword) {
    if (keyword == UNICODE_STRING_SIMPLE("one")) return PluralCategory::One;
    if (keyword == UNICODE_STRING_SIMPLE("two")) return PluralCategory::Two;
    if (keyword == UNICODE_STRING_SIMPLE("few")) return PluralCategory::Few;
    if (keyword == UNICODE_STRING_SIMPLE("many")) return PluralCategory::Many;
    if (keyword == UNICODE_STRING_SIMPLE("zero")) return PluralCategory::Zero;
    // Any keyword not listed here, including one ICU might add, is treated as Other.
    return PluralCategory::Other;
}

}  // namespace

struct IcuPluralRules::Cache {
    struct Language {
        std::unique_ptr<icu::PluralRules> rules;  // null when ICU has none: everything Other
        std::array<PluralCategory, kPrecomputedCounts> smallCounts{};
    };

    const Language& language(const QString& code) {
        auto it = languages.find(code);
        // Keyed by the code string as given, so "en_US" and "en-US" get separate entries, loaded
        // alike.
        if (it == languages.end()) it = languages.emplace(code, load(code)).first;
        return it->second;
    }

    static Language load(const QString& code) {
        Language result;
        // Filled first so that a language without rules answers Other for every small count.
        result.smallCounts.fill(PluralCategory::Other);
        const QByteArray tag = QString(code).replace(QLatin1Char('_'), QLatin1Char('-')).toUtf8();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = icu::Locale::forLanguageTag(tag.constData(), status);
        if (U_FAILURE(status)) locale = icu::Locale::getRoot();
        // Reset because an ICU call given a failing status returns without doing anything.
        status = U_ZERO_ERROR;
        result.rules.reset(icu::PluralRules::forLocale(locale, UPLURAL_TYPE_CARDINAL, status));
        if (U_FAILURE(status)) result.rules.reset();
        if (!result.rules) return result;
        for (int32_t count = 0; count < kPrecomputedCounts; ++count)
            result.smallCounts[size_t(count)] = categoryNamed(result.rules->select(count));
        return result;
    }

    std::mutex mutex;  // guards `languages` and the use of the rules objects
    std::map<QString, Language> languages;
};

IcuPluralRules::IcuPluralRules() : cache_(std::make_unique<Cache>()) {}

IcuPluralRules::~IcuPluralRules() = default;

PluralCategory IcuPluralRules::pluralCategory(const QString& languageCode, int64_t count) const {
    // Negative counts are asked by magnitude: -1 is treated as 1.
    if (count < 0) count = -count;
    std::lock_guard lock(cache_->mutex);
    const Cache::Language& language = cache_->language(languageCode);
    if (count < kPrecomputedCounts) return language.smallCounts[size_t(count)];
    if (!language.rules) return PluralCategory::Other;
    // select takes a double here, so counts of 128 and above go through that conversion.
    return categoryNamed(language.rules->select(double(count)));
}

}  // namespace tarnwick
