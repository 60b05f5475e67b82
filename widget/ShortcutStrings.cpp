/*
 * Finds the JSON string table for a language among the compiled-in resources, reads it, and fills
 * templates from it. forLanguage tries candidate codes one after another through load, which
 * overwrites the target's code and texts only once the file opens. systemFirstLanguage derives the
 * first candidate from the POSIX locale environment variables. Lookups fall back to the caller's
 * English default, so a missing table or key still yields readable text.
 */
#include "widget/ShortcutStrings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quendle {

namespace {

const QString kStringsFolder = QStringLiteral(":/quendle/strings");

QString posixLocaleToBcp47(QString locale) {
    // Drops the codeset and the modifier, so "sr_RS.UTF-8@latin" becomes "sr_RS".
    locale = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // An empty or suffix-only value gives an empty code, so the caller moves on to the next
    // source.
    if (locale.isEmpty()) return {};
    if (locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QStringLiteral("en");
    return locale.replace(QLatin1Char('_'), QLatin1Char('-'));
}

}  // namespace

bool ShortcutStrings::load(const QString& code, ShortcutStrings& into) {
    if (code.isEmpty()) return false;
    QFile file(kStringsFolder + QLatin1Char('/') + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file that is not a JSON object yields an empty object. load still succeeds with no texts,
    // and every lookup then uses its English default.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    into.code_ = code;
    into.texts_.clear();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        into.texts_.insert(it.key(), it.value().toString());
    return true;
}

ShortcutStrings ShortcutStrings::forLanguage(const QString& code) {
    ShortcutStrings strings;
    if (load(code, strings)) return strings;
    static const QHash<QString, QString> kAliases = {
        {QStringLiteral("zh-CN"), QStringLiteral("zh-Hans")},
        {QStringLiteral("zh-HK"), QStringLiteral("zh-Hant")},
        {QStringLiteral("zh-TW"), QStringLiteral("zh-Hant")},
    };
    // The alias is tried only after the exact code has failed.
    if (auto alias = kAliases.constFind(code);
        alias != kAliases.constEnd() && load(*alias, strings))
        return strings;
    // Only codes with a "-" part reach the prefix steps; for example, "fr-CA" tries "fr".
    if (code.size() > 2 && code.contains(QLatin1Char('-'))) {
        const QString prefix = code.section(QLatin1Char('-'), 0, 0);
        if (load(prefix, strings)) return strings;
        if (!prefix.isEmpty()) {
            const QStringList files =
                QDir(kStringsFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
            for (const QString& file : files) {
                // Files are scanned in name order and matched by substring, so the first name
                // containing the prefix wins. For example, "zh" picks "zh-Hans" before "zh-Hant".
                if (file.chopped(5).contains(prefix) && load(file.chopped(5), strings))
                    return strings;
            }
        }
    }
    // If even the English table fails to load, strings stays default-constructed, with an empty
    // code and English defaults only.
    load(QStringLiteral("en"), strings);
    return strings;
}

QString ShortcutStrings::systemFirstLanguage() {
    // LANGUAGE entries are tried in order, and the first one that converts to a non-empty code
    // wins.
    for (const QString& entry :
         qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString code = posixLocaleToBcp47(entry);
        if (!code.isEmpty()) return code;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString code = posixLocaleToBcp47(qEnvironmentVariable(variable));
        if (!code.isEmpty()) return code;
    }
    return QStringLiteral("en-US");
}

ShortcutStrings ShortcutStrings::forSystemLanguage() {
    return forLanguage(systemFirstLanguage());
}

QString ShortcutStrings::text(const QString& key, const QString& englishDefault) const {
    auto it = texts_.constFind(key);
    // A key present with empty text counts as missing.
    return it == texts_.constEnd() || it->isEmpty() ? englishDefault : *it;
}

QString ShortcutStrings::fill(const QString& key, const QString& englishDefault,
                              const QString& argument) const {
    QString pattern = text(key, englishDefault);
    // "%1$@" is tried first. Only its first occurrence is replaced, and returning right away means
    // "%@" inside the argument is never substituted.
    for (const QString& placeholder : {QStringLiteral("%1$@"), QStringLiteral("%@")}) {
        const qsizetype at = pattern.indexOf(placeholder);
        if (at >= 0) return pattern.replace(at, placeholder.size(), argument);
    }
    return pattern;
}

}  // namespace quendle
