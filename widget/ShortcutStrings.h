#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace quendle {

// The widgets' texts in one language, read from the application's string tables (key → text),
// which are compiled into the plug-in's own resources (":/quendle/strings/<code>.json"). The
// plug-in links nothing of the application, so it reads them itself; the language is matched
// the way the application matches its interface language. Immutable once made; any thread.
class ShortcutStrings {
  public:
    // English defaults only.
    ShortcutStrings() = default;

    // The table that serves `code`: the folder named exactly like it; else the alias
    // (zh-CN → zh-Hans, zh-HK and zh-TW → zh-Hant); else the part before the first "-", failing
    // that a folder whose name contains that part; else English.
    static ShortcutStrings forLanguage(const QString& code);
    // For the system's first preferred language: LANGUAGE (colon-separated), else LC_ALL,
    // LC_MESSAGES, LANG ("fr_FR.UTF-8" → "fr-FR"; "C" and "POSIX" → "en"); "en-US" when unset.
    static ShortcutStrings forSystemLanguage();
    static QString systemFirstLanguage();

    // The folder the texts came from ("en", "fr" …); empty for English defaults only.
    QString code() const { return code_; }
    // The text of `key`, or `englishDefault` when this language lacks it.
    QString text(const QString& key, const QString& englishDefault) const;
    // The template of `key` with its "%@" (or "%1$@") replaced by `argument`. The argument is
    // substituted as it stands, never read as a template.
    QString fill(const QString& key, const QString& englishDefault, const QString& argument) const;

  private:
    static bool load(const QString& code, ShortcutStrings& into);

    QString code_;
    QHash<QString, QString> texts_;
};

}  // namespace quendle
