#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "platform/api/PluralRules.h"

namespace tarnwick {

// The words for one unit (hour, minute or second) by count: forms for exact counts and forms
// by plural category, with the unit's marker (77, 88, 99) where the count goes. An exact form
// may spell the count out and leave the marker away ("=2": "ساعتان").
struct UnitPluralForms {
    QString marker;
    QHash<int64_t, QString> exact;
    std::array<QString, 6> byCategory;  // indexed by PluralCategory; empty = use Other's

    // The form stored for exactly `count`, or null.
    const QString* exactForm(int64_t count) const {
        const auto it = exact.constFind(count);
        return it == exact.constEnd() ? nullptr : &*it;
    }
    // The phrase for `count` (≥ 0) of plural category `category`, with the count filled in.
    QString phrase(int64_t count, PluralCategory category) const;
};

// A language's count-dependent phrases. Where a language has them they take the place of
// the eight slots: each unit spoken gets the form its count calls for, and units are joined
// by `join` (by `joinBeforeNumber`, when set, before a unit that begins with a digit).
struct PluralPhrases {
    UnitPluralForms hour, minute, second;
    QString join = QStringLiteral(" ");
    QString joinBeforeNumber;
};

// The words for a duration in 100 languages: per bare language code ("en", "zh" …) eight
// phrase slots, read from the resource ":/time-phrases.json". In the stored phrases 77 marks
// the hours, 88 the minutes and 99 the seconds; the slots are
//   0 "88 minutes 99 seconds"  1 "1 minute 99 seconds"  2 "77 hours"  3 "88 minutes"
//   4 "99 seconds"  5 "1 hour"  6 "1 minute"  7 "1 second".
// A language may add count-dependent forms for the hours, minutes and seconds ("plural", see
// PluralPhrases); the plural category of a count comes from the PluralRules of the settings'
// environment (FTUserDefaultsEnvironment), which reminder providers take when they are made.
// Class methods only. The table is read once, on first use, under a once-only guard, and is
// read-only afterwards: every method may be called from any thread.
class FTTimeLocalizationProvider {
public:
    FTTimeLocalizationProvider() = delete;

    // The part before the first "-" when the code is longer than two characters and contains
    // one ("zh-Hans" → "zh", "ab-" → "ab"); otherwise the code unchanged.
    static QString languageCodeWithoutCountryCode(const QString& code);

    // The eight slots of the code's language with the markers turned into placeholders: slot 0
    // "%1$@" (minutes) and "%2$@" (seconds); slots 1 … 4 "%@"; slots 5 … 7 unchanged. A new
    // list on every call; empty when the code is empty or its language has no table.
    static QStringList stringListForLanguageCode(const QString& code);

    // The stored table: bare code → the eight stored phrases, markers included.
    static const QHash<QString, QStringList>& langToStringBlockList();
    // The table's codes, in the order of the data file.
    static const QStringList& allLocalizedLanguages();
    static bool hasTranslationsFor(const QString& code);

    // The count-dependent phrases of the code's language; null when it has none.
    static const PluralPhrases* pluralPhrasesForLanguageCode(const QString& code);
    // Reads a language's "plural" entry: an object with "hour", "minute" and "second", each
    // mapping "=N" (an exact count) or a category (zero, one, two, few, many, other) to a
    // phrase, and optional "join" and "joinBeforeNumber" strings. Every unit needs "other",
    // and every category form the unit's marker. On failure: none, and `error` names the
    // language and the fault.
    static std::optional<PluralPhrases> pluralPhrasesFromJson(const QString& code, const QJsonValue& value,
                                                              QString* error);

    // Number of phrase slots of every language.
    static constexpr int kSlotCount = 8;

private:
    struct Table;
    static const Table& table();
    static Table generateLangToStringBlockList();
};

}  // namespace tarnwick
