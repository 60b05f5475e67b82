#include "voice/FTTimeLocalizationProvider.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tarnwick {

struct FTTimeLocalizationProvider::Table {
    QHash<QString, QStringList> phrases;
    QStringList codes;
    QHash<QString, PluralPhrases> plurals;
};

namespace {

const QString kTablePath = QStringLiteral(":/time-phrases.json");

void logTableProblem(const QString& message) {
    std::fprintf(stderr, "Time-phrase table %s: %s\n", qPrintable(kTablePath), qPrintable(message));
}

const char* const kCategoryNames[] = {"zero", "one", "two", "few", "many", "other"};
constexpr size_t kOther = size_t(PluralCategory::Other);

// One unit's forms from its JSON object; the empty string when they are fine, else the fault.
QString readUnitForms(const QJsonObject& stored, const QString& unit, const QString& marker, UnitPluralForms& forms) {
    static const QRegularExpression exactKey(QStringLiteral("^=(\\d{1,9})$"));
    forms.marker = marker;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QString phrase = it.value().toString();
        if (phrase.trimmed().isEmpty()) return QStringLiteral("the \"%1\" form of \"%2\" is not a phrase").arg(it.key(), unit);
        if (const auto match = exactKey.match(it.key()); match.hasMatch()) {
            forms.exact.insert(match.captured(1).toLongLong(), phrase);
            continue;
        }
        const auto* name = std::find(std::begin(kCategoryNames), std::end(kCategoryNames), it.key());
        if (name == std::end(kCategoryNames)) return QStringLiteral("\"%1\" has an unknown form \"%2\"").arg(unit, it.key());
        // A category holds many counts: its form must show where the count goes.
        if (!phrase.contains(marker))
            return QStringLiteral("the \"%1\" form of \"%2\" lacks the marker %3").arg(it.key(), unit, marker);
        forms.byCategory[size_t(name - std::begin(kCategoryNames))] = phrase;
    }
    if (forms.byCategory[kOther].isEmpty()) return QStringLiteral("\"%1\" has no \"other\" form").arg(unit);
    return {};
}

}  // namespace

QString UnitPluralForms::phrase(int64_t count, PluralCategory category) const {
    QString result;
    if (const QString* form = exactForm(count))
        result = *form;
    else if (const QString& byCount = byCategory[size_t(category)]; !byCount.isEmpty())
        result = byCount;
    else
        result = byCategory[kOther];
    return result.replace(marker, QString::number(count));
}

std::optional<PluralPhrases> FTTimeLocalizationProvider::pluralPhrasesFromJson(const QString& code,
                                                                               const QJsonValue& value, QString* error) {
    auto fail = [&](const QString& fault) -> std::optional<PluralPhrases> {
        if (error) *error = QStringLiteral("plural table of \"%1\": %2").arg(code, fault);
        return std::nullopt;
    };
    if (!value.isObject()) return fail(QStringLiteral("not an object"));
    const QJsonObject stored = value.toObject();
    PluralPhrases result;
    const struct {
        const char* unit;
        const char* marker;
        UnitPluralForms* forms;
    } units[] = {{"hour", "77", &result.hour}, {"minute", "88", &result.minute}, {"second", "99", &result.second}};
    for (const auto& u : units) {
        const QString unit = QString::fromLatin1(u.unit);
        if (!stored.value(unit).isObject()) return fail(QStringLiteral("\"%1\" is missing").arg(unit));
        const QString fault = readUnitForms(stored.value(unit).toObject(), unit, QString::fromLatin1(u.marker), *u.forms);
        if (!fault.isEmpty()) return fail(fault);
    }
    for (const auto& [key, target] : {std::pair{"join", &result.join}, std::pair{"joinBeforeNumber", &result.joinBeforeNumber}}) {
        const QJsonValue join = stored.value(QLatin1String(key));
        if (join.isUndefined()) continue;
        if (!join.isString() || join.toString().isEmpty()) return fail(QStringLiteral("\"%1\" is not a text").arg(key));
        *target = join.toString();
    }
    return result;
}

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
        // A faulty plural table is left out; the language keeps its eight slots.
        if (const QJsonValue plural = language.value(QLatin1String("plural")); !plural.isUndefined()) {
            QString fault;
            if (auto phrasesByCount = pluralPhrasesFromJson(code, plural, &fault))
                result.plurals.insert(code, *std::move(phrasesByCount));
            else
                logTableProblem(fault);
        }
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

const PluralPhrases* FTTimeLocalizationProvider::pluralPhrasesForLanguageCode(const QString& code) {
    const auto& plurals = table().plurals;
    const auto it = plurals.constFind(languageCodeWithoutCountryCode(code));
    return it == plurals.constEnd() ? nullptr : &*it;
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
