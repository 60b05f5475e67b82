#include "FTTimeLocalizationProvider.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <mutex>

namespace tarnwick {

struct FTTimeLocalizationProvider::Table {
    QHash<QString, QStringList> phrases;
    QStringList codes;
};

namespace {

const QString kTablePath = QStringLiteral(":/time-phrases.json");

void logTableProblem(const QString& message) {
    std::fprintf(stderr, "Time-phrase table %s: %s\n", qPrintable(kTablePath), qPrintable(message));
}

}  // namespace

FTTimeLocalizationProvider::Table FTTimeLocalizationProvider::generateLangToStringBlockList() {
    Table result;
    QFile file(kTablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        logTableProblem(QStringLiteral("cannot be read"));
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        logTableProblem(error.errorString());
        return result;
    }
    for (const QJsonValue& entry : document.object().value(QLatin1String("languages")).toArray()) {
        const QJsonObject language = entry.toObject();
        const QString code = language.value(QLatin1String("code")).toString();
        const QJsonArray stored = language.value(QLatin1String("phrases")).toArray();
        // A language short of slots would produce holes in sentences: leave it out.
        if (code.isEmpty() || stored.size() < kSlotCount || result.phrases.contains(code)) {
            logTableProblem(QStringLiteral("entry \"%1\" skipped").arg(code));
            continue;
        }
        QStringList phrases;
        for (int slot = 0; slot < kSlotCount; ++slot) phrases << stored.at(slot).toString();
        result.phrases.insert(code, phrases);
        result.codes << code;
    }
    return result;
}

const FTTimeLocalizationProvider::Table& FTTimeLocalizationProvider::table() {
    static std::once_flag once;
    static Table instance;
    std::call_once(once, [] { instance = generateLangToStringBlockList(); });
    return instance;
}

const QHash<QString, QStringList>& FTTimeLocalizationProvider::langToStringBlockList() { return table().phrases; }

const QStringList& FTTimeLocalizationProvider::allLocalizedLanguages() { return table().codes; }

QString FTTimeLocalizationProvider::languageCodeWithoutCountryCode(const QString& code) {
    if (code.size() > 2 && code.contains(QLatin1Char('-'))) return code.section(QLatin1Char('-'), 0, 0);
    return code;
}

bool FTTimeLocalizationProvider::hasTranslationsFor(const QString& code) {
    return !code.isEmpty() && langToStringBlockList().contains(languageCodeWithoutCountryCode(code));
}

QStringList FTTimeLocalizationProvider::stringListForLanguageCode(const QString& code) {
    if (code.isEmpty()) return {};
    const auto& phrases = langToStringBlockList();
    const auto it = phrases.constFind(languageCodeWithoutCountryCode(code));
    if (it == phrases.constEnd()) return {};
    QStringList list;
    list.reserve(kSlotCount);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        QString phrase = it->at(slot);
        switch (slot) {
            case 0:
                phrase.replace(QLatin1String("88"), QLatin1String("%1$@")).replace(QLatin1String("99"), QLatin1String("%2$@"));
                break;
            case 1:
            case 4:
                phrase.replace(QLatin1String("99"), QLatin1String("%@"));
                break;
            case 2:
                phrase.replace(QLatin1String("77"), QLatin1String("%@"));
                break;
            case 3:
                phrase.replace(QLatin1String("88"), QLatin1String("%@"));
                break;
            default:
                break;
        }
        list << phrase;
    }
    return list;
}

}  // namespace tarnwick
