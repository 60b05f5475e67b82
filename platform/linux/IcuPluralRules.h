#pragma once

#include <memory>

#include "platform/api/PluralRules.h"

namespace tarnwick {

// Plural categories from ICU's locale data. A language's rules are loaded on its first
// question and kept, with the categories of the small counts a timer speaks (0 … 127)
// worked out once, so that later questions cost a table read. A tag ICU cannot parse gets
// the root rules (everything Other). Thread: any.
class IcuPluralRules final : public PluralRules {
public:
    IcuPluralRules();
    ~IcuPluralRules() override;
    PluralCategory pluralCategory(const QString& languageCode, int64_t count) const override;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace tarnwick
