#pragma once

#include <QHash>

#include "platform/api/PluralRules.h"

namespace tarnwick {

// Categories from a fixed table: language → count → category; anything not in
// the table is Other.
class FixedPluralRules final : public PluralRules {
public:
    using Table = QHash<QString, QHash<int64_t, PluralCategory>>;
    explicit FixedPluralRules(Table table) : table_(std::move(table)) {}
    PluralCategory pluralCategory(const QString& languageCode, int64_t count) const override {
        return table_.value(languageCode).value(count, PluralCategory::Other);
    }

private:
    Table table_;
};

}  // namespace tarnwick
