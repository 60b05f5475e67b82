#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace tarnwick {

// The texts of one language: key → text, read from the application's resources
// (":/strings/<code>.json"). Immutable once loaded; callable from any thread.
class StringTable {
public:
    // The language folder this table was read from ("en", "zh-Hans" …).
    QString code() const { return code_; }
    // The text for `key`, or `englishDefault` when this language lacks it.
    QString text(const QString& key, const QString& englishDefault) const;
    bool contains(const QString& key) const { return texts_.contains(key); }

    // The table of exactly this language folder, or null when there is none. Tables are
    // read once per process and shared.
    static std::shared_ptr<const StringTable> named(const QString& code);
    // Every language folder the application ships.
    static QStringList availableCodes();

    // The table that serves a language code: the folder named exactly like it; else the alias
    // table (zh-CN → zh-Hans, zh-HK and zh-TW → zh-Hant); else, for a code longer than two
    // characters containing "-", the folder named like the part before the first "-", failing
    // that a folder whose name contains that part. Null when none serves.
    static std::shared_ptr<const StringTable> bestMatching(const QString& code);

private:
    QString code_;
    QHash<QString, QString> texts_;
};

}  // namespace tarnwick
