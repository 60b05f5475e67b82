/*
 * Turns espeak-ng's voice list into BCP-47-tagged voices, and picks the voice that serves a
 * requested language code. Every path goes through parseTag, which lowercases the code, splits it,
 * replaces alias codes and sorts the subtags into script, region, variants and private use;
 * Tag::format joins them back in canonical case. speechVoicesFromEspeak tags each entry, sorts the
 * voices, and adds a zh-TW voice whose suffixed identifier espeakVoiceNameFor strips again.
 * voiceServingLanguage depends on that order: it tries candidate tags from most to least specific
 * and takes the first voice whose tag matches. Each lookup table is a function-local static, built
 * on first use.
 */
#include "platform/linux/EspeakVoiceLanguages.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace tarnwick {

namespace {

// Voices whose tag does not follow from their first language: the "latin as …" Chinese voices
// speak the same language as their siblings (the subtags describe how Latin text is read),
// and Cherokee's language puts its subtags out of order.
const QHash<QString, QString>& tagOverrides() {
    // Keys are lower case because the identifier is lowercased before lookup. A hit is returned as
    // it stands, bypassing parsing and region completion.
    static const QHash<QString, QString> table{
        {QStringLiteral("sit/cmn-latn-pinyin"), QStringLiteral("zh-CN")},
        {QStringLiteral("sit/yue-latn-jyutping"), QStringLiteral("zh-HK")},
        {QStringLiteral("iro/chr"), QStringLiteral("chr-US")},
    };
    return table;
}

// The region of the variety a voice speaks when espeak-ng names none, and the region a bare
// code is completed with. Constructed and historical languages have none.
const QHash<QString, QString>& usualRegions() {
    // Keyed by the language after alias replacement, so "cmn" arrives here as "zh". Used to
    // complete a voice's tag, to build the "language-REGION" candidate for a bare code, and to
    // build the script candidate ("sr-Latn" → "sr-Latn-RS").
    static const QHash<QString, QString> table{
        {"af", "ZA"}, {"am", "ET"}, {"an", "ES"}, {"ar", "001"}, {"as", "IN"}, {"az", "AZ"},
        {"ba", "RU"}, {"be", "BY"}, {"bg", "BG"}, {"bn", "BD"}, {"bpy", "IN"}, {"bs", "BA"},
        {"ca", "ES"}, {"cs", "CZ"}, {"cv", "RU"}, {"cy", "GB"}, {"da", "DK"}, {"de", "DE"},
        {"el", "GR"}, {"en", "US"}, {"es", "ES"}, {"et", "EE"}, {"eu", "ES"}, {"fa", "IR"},
        {"fi", "FI"}, {"fr", "FR"}, {"ga", "IE"}, {"gd", "GB"}, {"gn", "PY"}, {"gu", "IN"},
        {"hak", "CN"}, {"haw", "US"}, {"he", "IL"}, {"hi", "IN"}, {"hr", "HR"}, {"ht", "HT"},
        {"hu", "HU"}, {"hy", "AM"}, {"id", "ID"}, {"is", "IS"}, {"it", "IT"}, {"ja", "JP"},
        {"ka", "GE"}, {"kk", "KZ"}, {"kl", "GL"}, {"kn", "IN"}, {"ko", "KR"}, {"kok", "IN"},
        {"ku", "TR"}, {"ky", "KG"}, {"lb", "LU"}, {"lt", "LT"}, {"ltg", "LV"}, {"lv", "LV"},
        {"mi", "NZ"}, {"mk", "MK"}, {"ml", "IN"}, {"mr", "IN"}, {"ms", "MY"}, {"mt", "MT"},
        {"my", "MM"}, {"nb", "NO"}, {"nci", "MX"}, {"ne", "NP"}, {"nl", "NL"}, {"nog", "RU"},
        {"om", "ET"}, {"or", "IN"}, {"pa", "IN"}, {"pap", "CW"}, {"pl", "PL"}, {"pt", "PT"},
        {"qu", "PE"}, {"quc", "GT"}, {"ro", "RO"}, {"ru", "RU"}, {"sd", "PK"}, {"shn", "MM"},
        {"si", "LK"}, {"sk", "SK"}, {"sl", "SI"}, {"smj", "SE"}, {"sq", "AL"}, {"sr", "RS"},
        {"sv", "SE"}, {"sw", "TZ"}, {"ta", "IN"}, {"te", "IN"}, {"th", "TH"}, {"tk", "TM"},
        {"tn", "ZA"}, {"tr", "TR"}, {"tt", "RU"}, {"ug", "CN"}, {"uk", "UA"}, {"ur", "PK"},
        {"uz", "UZ"}, {"vi", "VN"}, {"zh", "CN"},
    };
    return table;
}

// A bare code whose usual variety differs from the one espeak-ng's bare voice speaks.
const QHash<QString, QString>& bareCodeDefaults() {
    // Checked before usualRegions in voiceServingLanguage, so a bare "pt" tries "pt-BR" and never
    // the "pt-PT" candidate. A pt-PT voice is then reached only by the final
    // any-voice-of-the-language scan. Voice tags still get PT from usualRegions.
    static const QHash<QString, QString> table{
        {"pt", "pt-BR"},
    };
    return table;
}

// Regions served by a neighbouring variety's voice.
const QHash<QString, QString>& regionalFallbacks() {
    // Keys are in the case format() produces ("es-MX" → "es-419"). Only consulted when the
    // requested tag carries a region.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const char* region : {"AR", "BO", "CL", "CO", "CR", "CU", "DO", "EC", "GT", "HN", "MX",
                                   "NI", "PA", "PE", "PR", "PY", "SV", "US", "UY", "VE"})
            t.insert(QStringLiteral("es-") + QLatin1String(region), QStringLiteral("es-419"));
        for (const char* region : {"AU", "NZ", "IE", "ZA", "IN", "SG", "HK", "MT", "GI", "JM"})
            t.insert(QStringLiteral("en-") + QLatin1String(region), QStringLiteral("en-GB"));
        for (const char* region : {"AO", "MZ", "CV", "GW", "ST", "TL", "MO", "LU", "CH"})
            t.insert(QStringLiteral("pt-") + QLatin1String(region), QStringLiteral("pt-PT"));
        t.insert(QStringLiteral("zh-MO"), QStringLiteral("zh-HK"));
        t.insert(QStringLiteral("zh-SG"), QStringLiteral("zh-CN"));
        t.insert(QStringLiteral("zh-MY"), QStringLiteral("zh-CN"));
        return t;
    }();
    return table;
}

// Old, deprecated and macro-language codes and the code used for their language here.
const QHash<QString, QString>& languageAliases() {
    // Applied to the first subtag only, so primaryLanguage("iw") is "he". Both "cmn" and "yue"
    // become "zh"; parseTag restores yue's HK from the code before aliasing.
    static const QHash<QString, QString> table{
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"no", "nb"},
        {"cmn", "zh"}, {"yue", "zh"}, {"hbs", "hr"}, {"arb", "ar"},
    };
    return table;
}

// Each tag's preferred voice when several share it: espeak-ng 1.51's "latin as English"
// Mandarin voice reads many characters as English-spelled pinyin.
const QSet<QString>& preferredIdentifiers() {
    // Matched with case against the identifier as given. Within one tag these sort first; other
    // voices of that tag follow by shorter identifier.
    static const QSet<QString> set{
        QStringLiteral("sit/cmn-Latn-pinyin"),
        QStringLiteral("sit/yue"),
    };
    return set;
}

// Makes the added zh-TW voice's identifier differ from the Mandarin voice it reuses;
// espeakVoiceNameFor removes it again before loading.
const QString kTraditionalMandarinSuffix = QStringLiteral("@zh-TW");

// Restricted to ASCII because QChar's classes also accept non-ASCII letters and digits. An empty
// string passes, since all_of is true on an empty range.
bool isAlpha(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
}
bool isDigits(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}
bool isAlnum(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

// After parsing, language is lower case, script title case, region upper case, and variants and
// private use lower case.
struct Tag {
    QString language;
    QString script;
    QString region;
    QStringList variants;
    QStringList privateUse;

    // format(false) drops variants and private use, e.g. "zh-Latn-pinyin" → "zh-Latn".
    // voiceServingLanguage uses it as the second candidate.
    QString format(bool withExtensions = true) const {
        QStringList parts{language};
        if (!script.isEmpty()) parts << script;
        if (!region.isEmpty()) parts << region;
        if (withExtensions) {
            parts << variants;
            if (!privateUse.isEmpty()) parts << QStringLiteral("x") << privateUse;
        }
        return parts.join(QLatin1Char('-'));
    }
};

// Parses a code leniently: subtags out of place become private use.
Tag parseTag(const QString& code) {
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    // Empty pieces are skipped, so "en--us" and " en_US " both give "en", "us".
    QStringList parts = code.trimmed().toLower().split(separators, Qt::SkipEmptyParts);
    Tag tag;
    // A first subtag holding a digit or a non-ASCII letter leaves language empty, which every
    // caller treats as "no tag".
    if (parts.isEmpty() || !isAlpha(parts.first())) return tag;
    // "zh-yue", "zh-cmn": the extended language is the language.
    if (parts.size() > 1 && parts[0] == QLatin1String("zh") && parts[1].size() == 3 && isAlpha(parts[1]))
        parts.removeFirst();
    tag.language = parts.takeFirst();
    const QString original = tag.language;
    tag.language = languageAliases().value(tag.language, tag.language);
    bool inPrivateUse = false;
    // Script is accepted only before region and variants, and region only before variants. Any
    // subtag that arrives out of place goes to private use: "en-us-gb" → "en-US-x-gb".
    for (const QString& part : parts) {
        if (inPrivateUse) {
            tag.privateUse << part;
        } else if (part == QLatin1String("x")) {
            inPrivateUse = true;
        } else if (part.size() == 4 && isAlpha(part) && tag.script.isEmpty() && tag.region.isEmpty() &&
                   tag.variants.isEmpty()) {
            // "hans" → "Hans".
            tag.script = part.left(1).toUpper() + part.mid(1);
        } else if (((part.size() == 2 && isAlpha(part)) || (part.size() == 3 && isDigits(part))) &&
                   tag.region.isEmpty() && tag.variants.isEmpty()) {
            // Two letters or three digits: "us" → "US", "419" stays "419".
            tag.region = part.toUpper();
        } else if (((part.size() >= 5 && part.size() <= 8) || (part.size() == 4 && part[0].isDigit())) &&
                   isAlnum(part)) {
            // Five to eight alphanumerics, or four starting with a digit: "pinyin", "jyutping",
            // "1996".
            tag.variants << part;
        } else {
            tag.privateUse << part;
        }
    }
    // Without this, "yue" would be aliased to "zh" and later completed with CN.
    if (original == QLatin1String("yue") && tag.region.isEmpty()) tag.region = QStringLiteral("HK");
    return tag;
}

// Returns the first match in list order, so the sort in speechVoicesFromEspeak decides which of
// several same-tag voices wins.
std::optional<SpeechVoice> voiceWithTag(const QList<SpeechVoice>& voices, const QString& tag) {
    for (const SpeechVoice& voice : voices)
        if (voice.language.compare(tag, Qt::CaseInsensitive) == 0) return voice;
    return std::nullopt;
}

}  // namespace

QString canonicalLanguageTag(const QString& code) {
    Tag tag = parseTag(code);
    // An unparsable code gives an empty string, not the input.
    return tag.language.isEmpty() ? QString() : tag.format();
}

QString primaryLanguage(const QString& code) { return parseTag(code).language; }

QString languageTagForEspeakVoice(const QString& identifier, const QString& espeakLanguage) {
    // Worked example: "cmn" parses to "zh" with no region and gets CN, giving "zh-CN"; "en-us"
    // keeps its US; a language absent from usualRegions stays bare.
    auto override = tagOverrides().constFind(identifier.toLower());
    if (override != tagOverrides().constEnd()) return *override;
    Tag tag = parseTag(espeakLanguage);
    if (tag.language.isEmpty()) return QString();
    if (tag.region.isEmpty()) tag.region = usualRegions().value(tag.language);
    return tag.format();
}

QList<SpeechVoice> speechVoicesFromEspeak(const QList<EspeakVoiceEntry>& entries) {
    QList<SpeechVoice> voices;
    for (const EspeakVoiceEntry& entry : entries) {
        const QString tag = languageTagForEspeakVoice(entry.identifier, entry.firstLanguage);
        // Entries with no usable language or no identifier are left out.
        if (tag.isEmpty() || entry.identifier.isEmpty()) continue;
        voices.append(SpeechVoice{tag, entry.identifier, entry.name.trimmed()});
    }
    // stable_sort keeps espeak-ng's order for full ties. sit/cmn-Latn-pinyin is overridden to
    // zh-CN, so it shares that tag with the Mandarin voice. It sorts ahead of it because it is
    // preferred, even though its identifier is longer.
    std::stable_sort(voices.begin(), voices.end(), [](const SpeechVoice& a, const SpeechVoice& b) {
        const int byTag = a.language.compare(b.language, Qt::CaseInsensitive);
        if (byTag != 0) return byTag < 0;
        const bool aPreferred = preferredIdentifiers().contains(a.identifier);
        const bool bPreferred = preferredIdentifiers().contains(b.identifier);
        if (aPreferred != bPreferred) return aPreferred;
        return a.identifier.size() < b.identifier.size();
    });
    // Traditional-Chinese text is mostly Taiwanese Mandarin: offer the Mandarin voice for it.
    if (auto mandarin = voiceWithTag(voices, QStringLiteral("zh-CN")); mandarin && !voiceWithTag(voices, QStringLiteral("zh-TW"))) {
        SpeechVoice taiwan{QStringLiteral("zh-TW"), mandarin->identifier + kTraditionalMandarinSuffix,
                           QStringLiteral("Chinese (Mandarin, Taiwan)")};
        // Inserts before the first tag that compares after "zh-TW", or at the end, which keeps the
        // list sorted by tag.
        auto position = std::find_if(voices.begin(), voices.end(), [](const SpeechVoice& v) {
            return v.language.compare(QStringLiteral("zh-TW"), Qt::CaseInsensitive) > 0;
        });
        voices.insert(position, taiwan);
    }
    return voices;
}

QString espeakVoiceNameFor(const SpeechVoice& voice) {
    QString name = voice.identifier;
    // Identifiers without the suffix come back unchanged.
    if (name.endsWith(kTraditionalMandarinSuffix)) name.chop(kTraditionalMandarinSuffix.size());
    return name;
}

std::optional<SpeechVoice> voiceServingLanguage(const QList<SpeechVoice>& voices, const QString& code) {
    Tag tag = parseTag(code);
    if (tag.language.isEmpty()) return std::nullopt;

    QStringList candidates;
    if (tag.language == QLatin1String("zh")) {
        // Chinese goes by script as much as by region: Traditional → Taiwan, then Hong Kong.
        if (tag.script == QLatin1String("Hant") && tag.region.isEmpty()) tag.region = QStringLiteral("TW");
        if (tag.region.isEmpty()) tag.region = QStringLiteral("CN");
        tag.script.clear();
        candidates << tag.format() << tag.format(false);
        const QString region = tag.region;
        // Taiwan falls back to Hong Kong. Hong Kong and Macao try zh-HK, then zh-TW; Macao also
        // gets zh-HK from regionalFallbacks.
        if (region == QLatin1String("TW")) candidates << QStringLiteral("zh-HK");
        if (region == QLatin1String("HK") || region == QLatin1String("MO"))
            candidates << QStringLiteral("zh-HK") << QStringLiteral("zh-TW");
    } else {
        candidates << tag.format() << tag.format(false);
    }
    const QString language = tag.language;
    // Only a region looks up a neighbour. Otherwise a script with no region gets the usual region
    // added.
    if (!tag.region.isEmpty()) {
        const QString regional = regionalFallbacks().value(language + QLatin1Char('-') + tag.region);
        if (!regional.isEmpty()) candidates << regional;
    } else if (!tag.script.isEmpty() && usualRegions().contains(language)) {
        candidates << language + QLatin1Char('-') + tag.script + QLatin1Char('-') + usualRegions().value(language);
    }
    // Worked example: "en-AU" yields en-AU, en-AU, en-GB, en-US, en; "es-MX" yields es-MX, es-MX,
    // es-419, es-ES, es.
    if (bareCodeDefaults().contains(language))
        candidates << bareCodeDefaults().value(language);
    else if (usualRegions().contains(language))
        candidates << language + QLatin1Char('-') + usualRegions().value(language);
    candidates << language;

    for (const QString& candidate : candidates)
        if (auto voice = voiceWithTag(voices, candidate)) return voice;
    // Last resort: the first voice in list order whose primary language matches after alias
    // replacement.
    for (const SpeechVoice& voice : voices)
        if (primaryLanguage(voice.language) == language) return voice;
    return std::nullopt;
}

}  // namespace tarnwick
