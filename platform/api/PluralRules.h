#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

namespace tarnwick {

// The plural categories of whole numbers, as the locale data names them.
enum class PluralCategory : uint8_t { Zero, One, Two, Few, Many, Other };

// Which plural category a whole number falls in for a language: ("ru", 22) → Few,
// ("ru", 25) → Many, ("en", 1) → One. Abstract so that reminder sentences can be tested
// without the locale data. Thread: any.
class PluralRules {
public:
    virtual ~PluralRules() = default;
    // The category of `count` (≥ 0) in `languageCode` (a bare code or a BCP-47 tag); Other
    // for a language without rules.
    virtual PluralCategory pluralCategory(const QString& languageCode, int64_t count) const = 0;
};

}  // namespace tarnwick
