// The language tables: the same bytes read as a string table (key → text) and as the
// time-phrase table ({"languages": [{"code", "phrases", "plural"}, …]}), where every language's
// "plural" entry is read as the table does and each form filled in for a few counts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

#include "core/StringTableJson.h"
#include "voice/FTTimeLocalizationProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwick;
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)stringTableTextsFromJson(json);
    const QJsonArray languages = QJsonDocument::fromJson(json).object().value(QLatin1String("languages")).toArray();
    for (const QJsonValue& entry : languages) {
        const QJsonObject language = entry.toObject();
        const QJsonValue plural = language.value(QLatin1String("plural"));
        if (plural.isUndefined()) continue;
        QString fault;
        const auto phrases =
            FTTimeLocalizationProvider::pluralPhrasesFromJson(language.value(QLatin1String("code")).toString(), plural, &fault);
        if (!phrases) continue;
        for (const UnitPluralForms* unit : {&phrases->hour, &phrases->minute, &phrases->second})
            for (int64_t count : {int64_t(0), int64_t(1), int64_t(2), int64_t(5), int64_t(21), int64_t(1000000)})
                for (int category = 0; category < 6; ++category)
                    (void)unit->phrase(count, PluralCategory(category));
    }
    return 0;
}
