#pragma once

#include <QString>

namespace tarnwick {

// Names of languages for people, written in a given language: ("fr-FR", "en") →
// "French (France)", ("de", "fr") → "allemand". Codes are BCP-47 tags. Abstract so that
// the settings can be tested without the locale data. Thread: any.
class LanguageDisplayNames {
public:
    virtual ~LanguageDisplayNames() = default;
    // The name of `code` in the language `displayLanguage`; empty when `code` is empty or
    // names no known language.
    virtual QString displayName(const QString& code, const QString& displayLanguage) const = 0;
};

}  // namespace tarnwick
