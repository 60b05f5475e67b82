#include "core/StringTable.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

#include "core/StringTableJson.h"

namespace tarnwick {

namespace {

const QString kStringsFolder = QStringLiteral(":/strings");

struct TableCache {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const StringTable>> tables;
    QStringList codes;
    bool listed = false;
};

TableCache& cache() {
    static TableCache instance;
    return instance;
}

}  // namespace

QHash<QString, QString> stringTableTextsFromJson(const QByteArray& json) {
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QHash<QString, QString> texts;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) texts.insert(it.key(), it.value().toString());
    return texts;
}

QString StringTable::text(const QString& key, const QString& englishDefault) const {
    auto it = texts_.constFind(key);
    return it == texts_.constEnd() ? englishDefault : *it;
}

QStringList StringTable::availableCodes() {
    auto& c = cache();
    std::lock_guard lock(c.mutex);
    if (!c.listed) {
        for (const QString& file : QDir(kStringsFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            c.codes << file.chopped(5);
        c.listed = true;
    }
    return c.codes;
}

std::shared_ptr<const StringTable> StringTable::named(const QString& code) {
    if (code.isEmpty()) return nullptr;
    auto& c = cache();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.tables.constFind(code);
        if (it != c.tables.constEnd()) return *it;
    }
    std::shared_ptr<StringTable> table;
    QFile file(kStringsFolder + QLatin1Char('/') + code + QStringLiteral(".json"));
    if (file.open(QIODevice::ReadOnly)) {
        table = std::make_shared<StringTable>();
        table->code_ = code;
        table->texts_ = stringTableTextsFromJson(file.readAll());
    }
    std::lock_guard lock(c.mutex);
    c.tables.insert(code, table);
    return table;
}

std::shared_ptr<const StringTable> StringTable::bestMatching(const QString& code) {
    if (auto exact = named(code)) return exact;
    static const QHash<QString, QString> kAliases = {
        {QStringLiteral("zh-CN"), QStringLiteral("zh-Hans")},
        {QStringLiteral("zh-HK"), QStringLiteral("zh-Hant")},
        {QStringLiteral("zh-TW"), QStringLiteral("zh-Hant")},
    };
    if (auto alias = kAliases.constFind(code); alias != kAliases.constEnd()) {
        if (auto table = named(*alias)) return table;
    }
    if (code.size() > 2 && code.contains(QLatin1Char('-'))) {
        QString prefix = code.section(QLatin1Char('-'), 0, 0);
        if (auto table = named(prefix)) return table;
        if (!prefix.isEmpty()) {
            for (const QString& candidate : availableCodes())
                if (candidate.contains(prefix)) return named(candidate);
        }
    }
    return nullptr;
}

}  // namespace tarnwick
