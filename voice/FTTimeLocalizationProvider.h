#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tarnwick {

// The words for a duration in 100 languages: per bare language code ("en", "zh" …) eight
// phrase slots, read from the resource ":/time-phrases.json". In the stored phrases 77 marks
// the hours, 88 the minutes and 99 the seconds; the slots are
//   0 "88 minutes 99 seconds"  1 "1 minute 99 seconds"  2 "77 hours"  3 "88 minutes"
//   4 "99 seconds"  5 "1 hour"  6 "1 minute"  7 "1 second".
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

    // Number of phrase slots of every language.
    static constexpr int kSlotCount = 8;

private:
    struct Table;
    static const Table& table();
    static Table generateLangToStringBlockList();
};

}  // namespace tarnwick
