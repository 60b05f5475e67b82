#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "core/StringTable.h"

namespace tarnwick {

// The interface language and the lookup of user-visible texts.
//
// The interface table is chosen once per process, on first use: the override set with
// setInterfaceLanguageOverride() before that (the devModeInterfaceLanguage setting) when
// non-empty, else the system's first preferred language. A language without a table of its
// own uses the closest one (StringTable::bestMatching), and a key missing there shows its
// English default.
class Localization {
public:
    // The system's preferred languages as BCP-47 codes, from LANGUAGE (a colon-separated
    // list), else LC_ALL, LC_MESSAGES, LANG ("fr_FR.UTF-8" → "fr-FR"; "C" and "POSIX" → "en").
    // Never empty: "en-US" when nothing is set.
    static QStringList systemPreferredLanguages();
    static QString systemFirstLanguage() { return systemPreferredLanguages().constFirst(); }

    // Call before the first lookup; later calls change nothing for this process.
    static void setInterfaceLanguageOverride(const QString& code);
    static QString interfaceLanguage();
    static std::shared_ptr<const StringTable> interfaceTable();
};

// The interface-language text of `key`, or its English default.
QString localizedString(const QString& key, const QString& englishDefault);
// The same from the given table (e.g. the reminder language); the interface table when null.
QString localizedString(const std::shared_ptr<const StringTable>& table, const QString& key,
                        const QString& englishDefault);

}  // namespace tarnwick
