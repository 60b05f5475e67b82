#pragma once

#include "platform/api/LanguageDisplayNames.h"

namespace tarnwick {

// Language display names from ICU's locale data. A tag ICU cannot parse, or whose language
// ICU does not know, has no name (empty). Thread: any (ICU's locale functions are).
class IcuLanguageDisplayNames final : public LanguageDisplayNames {
public:
    QString displayName(const QString& code, const QString& displayLanguage) const override;
};

}  // namespace tarnwick
