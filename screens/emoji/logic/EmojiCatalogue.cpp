/*
 * Builds the emoji catalogue from ICU's RGI emoji set: each emoji becomes a code point list,
 * skin-tone and hair components are dropped, and each remaining one gets a category and rank. The
 * candidates are then sorted, filtered by an optional drawability predicate and named. The
 * constructor groups entry indices by category and splits each name into folded words; search
 * matches query words as prefixes of those words, and indexOf compares emoji with selector 16 and
 * skin tones removed. Names come from ICU character names, Qt's territory names for country flags
 * and tag characters for subdivision flags.
 */
#include "screens/emoji/logic/EmojiCatalogue.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>

#include "core/Localization.h"

namespace tarnwick {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kCombiningKeycap = 0x20E3;
constexpr char32_t kRegionalIndicatorA = 0x1F1E6;
constexpr char32_t kTagFirst = 0xE0020;
constexpr char32_t kTagLast = 0xE007F;
constexpr char32_t kCancelTag = 0xE007F;

// An inclusive range, so the cancel tag that ends a tag sequence counts as a tag too.
bool isTag(char32_t c) {
    return c >= kTagFirst && c <= kTagLast;
}
bool isRegionalIndicator(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR);
}

QString upperCaseName(char32_t c) {
    char buffer[128];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        u_charName(UChar32(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &error);
    // A code point without a name, or a failed lookup, gives an empty name.
    if (U_FAILURE(error) || length <= 0) return QString();
    return QString::fromLatin1(buffer, std::min<int32_t>(length, sizeof buffer));
}

// Whole words only: "SURFACE" does not match "FACE".
bool nameHasWord(const QString& upperName, QStringView word) {
    for (QStringView part : QStringView(upperName).split(u' '))
        if (part == word) return true;
    return false;
}

// A pictograph that is a flag: FLAG or FLAGS in its name, but not in a WITH phrase (the
// mailboxes' lowered and raised flags).
bool namesAFlag(const QString& upperName) {
    for (QStringView part : QStringView(upperName).split(u' ')) {
        // The first of WITH or FLAG wins: in a name with WITH before FLAG the emoji is not a flag.
        if (part == u"WITH") return false;
        if (part == u"FLAG" || part == u"FLAGS") return true;
    }
    return false;
}

// "flag: Japan" from the two letters of a regional-indicator pair; the code where Qt's locale
// data names no territory.
QString flagName(char32_t first, char32_t second) {
    // Each indicator's offset from regional indicator A gives a letter: offsets 9 and 15 give the
    // code "JP".
    const QString code = QString(QChar(u'A' + int(first - kRegionalIndicatorA))) +
                         QChar(u'A' + int(second - kRegionalIndicatorA));
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    // A code Qt does not know is shown as the code itself.
    const QString territoryName =
        territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory);
    return QStringLiteral("flag: ") + territoryName;
}

// "flag: gb-sct" from the tag characters of a subdivision flag.
QString tagFlagName(const std::u32string& codePoints) {
    QString code;
    for (char32_t c : codePoints)
        if (isTag(c) && c != kCancelTag) code += QChar(char16_t(c - 0xE0000));
    if (code.size() > 2) code.insert(2, u'-');
    return QStringLiteral("flag: ") + code;
}

QString nameOf(const std::u32string& codePoints) {
    // Exactly two regional indicators are a country flag.
    if (codePoints.size() == 2 && isRegionalIndicator(codePoints[0]) &&
        isRegionalIndicator(codePoints[1]))
        return flagName(codePoints[0], codePoints[1]);
    if (std::any_of(codePoints.begin(), codePoints.end(), isTag)) return tagFlagName(codePoints);
    // A keycap is named after its first code point, the key's character, lower-cased.
    if (codePoints.back() == kCombiningKeycap)
        return QStringLiteral("keycap ") + upperCaseName(codePoints[0]).toLower();
    QStringList parts;
    // Otherwise the lower-cased names of every code point but the joiner and selector 16 are
    // joined with spaces.
    for (char32_t c : codePoints)
        if (c != kZeroWidthJoiner && c != kVariationSelector16)
            parts.append(upperCaseName(c).toLower());
    return parts.join(u' ');
}

// Where an entry goes, and its rank within the category (lower first).
struct Placement {
    Placement(EmojiCategory category, int rank, QString sortName = {})
        : category(category), rank(rank), sortName(std::move(sortName)) {}
    EmojiCategory category;
    int rank;
    // Orders entries of the same rank before their code points do; empty for most.
    QString sortName;
};

// The rules are tried in order and the first that fits decides.
Placement placementOf(const std::u32string& codePoints) {
    const char32_t first = codePoints.front();
    const auto block = UBlockCode(u_getIntPropertyValue(UChar32(first), UCHAR_BLOCK));
    const QString firstName = upperCaseName(first);
    // Within Flags, flags named by their pictograph rank 0, country pairs 1 and subdivision flags
    // 2.
    if (isRegionalIndicator(first)) return {EmojiCategory::Flags, 1};
    if (std::any_of(codePoints.begin(), codePoints.end(), isTag)) return {EmojiCategory::Flags, 2};
    // Plain flags by name, so that the chequered flag leads.
    if (namesAFlag(firstName)) return {EmojiCategory::Flags, 0, firstName};

    const bool pictographBlock = block == UBLOCK_MISCELLANEOUS_SYMBOLS_AND_PICTOGRAPHS ||
                                 block == UBLOCK_SUPPLEMENTAL_SYMBOLS_AND_PICTOGRAPHS ||
                                 block == UBLOCK_SYMBOLS_AND_PICTOGRAPHS_EXTENDED_A;
    // Everything in the Emoticons block leads Smileys & People.
    if (block == UBLOCK_EMOTICONS) return {EmojiCategory::SmileysAndPeople, 0};
    // Clock faces and moons with faces live in the pictographs and are not smileys.
    const bool faceBlock = block == UBLOCK_MISCELLANEOUS_SYMBOLS ||
                           block == UBLOCK_SUPPLEMENTAL_SYMBOLS_AND_PICTOGRAPHS ||
                           block == UBLOCK_SYMBOLS_AND_PICTOGRAPHS_EXTENDED_A;
    // FACE must be a whole word of the first code point's name.
    if (faceBlock && nameHasWord(firstName, u"FACE")) return {EmojiCategory::SmileysAndPeople, 1};
    // Modifier bases, such as people and hands, come third in Smileys & People unless an earlier
    // rule placed them.
    if (u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_MODIFIER_BASE))
        return {EmojiCategory::SmileysAndPeople, 2};
    if (block == UBLOCK_TRANSPORT_AND_MAP_SYMBOLS) return {EmojiCategory::TravelAndPlaces, 0};
    if (pictographBlock) return {EmojiCategory::NatureAndObjects, 0};
    // Anything left, including non-face emoji of the Miscellaneous Symbols block, goes to Symbols.
    return {EmojiCategory::Symbols, 0};
}

// Skin tones and hair colours: offered only through their base emoji.
bool isVariantOrComponent(const std::u32string& codePoints) {
    // A lone code point goes when it is an emoji component; a sequence goes when any code point in
    // it is a skin-tone modifier.
    if (codePoints.size() == 1)
        return u_hasBinaryProperty(UChar32(codePoints[0]), UCHAR_EMOJI_COMPONENT);
    return std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) {
        return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER);
    });
}

std::u32string codePointsOf(const icu::UnicodeString& text) {
    std::u32string codePoints;
    // Steps one or two UTF-16 units at a time, so a surrogate pair yields one code point.
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        codePoints.push_back(char32_t(c));
        i += U16_LENGTH(c);
    }
    return codePoints;
}

// Lower case without accents, so that "reunion" finds "Réunion".
QString folded(const QString& text) {
    // Compatibility decomposition splits "é" into "e" and a combining mark; dropping non-spacing
    // marks and lower-casing leaves "reunion".
    QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) result.append(c.toLower());
    return result;
}

QStringList wordsOf(const QString& text) {
    // Compiled once; runs of characters that are neither letters nor digits split words, so "flag:
    // gb-sct" gives flag, gb and sct.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return folded(text).split(separators, Qt::SkipEmptyParts);
}

// The form compared when looking an emoji up: without variation selector 16 and skin tones.
QString lookupForm(const QString& emoji) {
    QList<uint> codePoints = emoji.toUcs4();
    // Modifiers are removed wherever they occur, so an emoji with a skin tone compares equal to
    // its base.
    codePoints.removeIf([](uint c) {
        return c == kVariationSelector16 || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER);
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                             codePoints.size());
}

}  // namespace

std::shared_ptr<const EmojiCatalogue> EmojiCatalogue::fromUnicodeData(
    const DrawablePredicate& isDrawable) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::UnicodeSet recommended(icu::UnicodeString(u"[:RGI_Emoji:]"), error);
    // If ICU cannot build the set, the catalogue is empty and every category button is disabled.
    if (U_FAILURE(error)) return std::make_shared<EmojiCatalogue>(QList<EmojiEntry>{});

    struct Candidate {
        std::u32string codePoints;
        Placement placement;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(recommended.size()));
    icu::UnicodeSetIterator it(recommended);
    while (it.next()) {
        // The set holds both single code points and strings; both become code point lists.
        std::u32string codePoints = it.isString() ? codePointsOf(it.getString())
                                                  : std::u32string(1, char32_t(it.getCodepoint()));
        if (codePoints.empty() || isVariantOrComponent(codePoints)) continue;
        const Placement placement = placementOf(codePoints);
        candidates.push_back({std::move(codePoints), placement});
    }
    // Ordered by category, rank, sort name, then code points, so the order does not depend on the
    // set's iteration.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.placement.category != b.placement.category)
            return a.placement.category < b.placement.category;
        if (a.placement.rank != b.placement.rank) return a.placement.rank < b.placement.rank;
        if (a.placement.sortName != b.placement.sortName)
            return a.placement.sortName < b.placement.sortName;
        return a.codePoints < b.codePoints;
    });

    QList<EmojiEntry> entries;
    entries.reserve(qsizetype(candidates.size()));
    for (const Candidate& candidate : candidates) {
        QString emoji =
            QString::fromUcs4(candidate.codePoints.data(), qsizetype(candidate.codePoints.size()));
        // Drawability is checked only for survivors of the sort; an empty predicate keeps every
        // candidate.
        if (isDrawable && !isDrawable(emoji)) continue;
        entries.append(
            {std::move(emoji), nameOf(candidate.codePoints), candidate.placement.category});
    }
    return std::make_shared<EmojiCatalogue>(std::move(entries));
}

// Entries keep their order, so each category's index list follows catalogue order; nameWords_ is
// parallel to entries_.
EmojiCatalogue::EmojiCatalogue(QList<EmojiEntry> entries) : entries_(std::move(entries)) {
    nameWords_.reserve(entries_.size());
    for (int i = 0; i < entries_.size(); ++i) {
        byCategory_[int(entries_[i].category)].append(i);
        nameWords_.append(wordsOf(entries_[i].name));
    }
}

QList<int> EmojiCatalogue::search(const QString& query) const {
    const QStringList queryWords = wordsOf(query);
    QList<int> matches;
    // A query without words, such as only punctuation, matches nothing.
    if (queryWords.isEmpty()) return matches;
    for (int i = 0; i < entries_.size(); ++i) {
        const QStringList& words = nameWords_[i];
        // Every query word must start some name word: "fla jap" matches "flag: Japan".
        const bool all =
            std::all_of(queryWords.begin(), queryWords.end(), [&](const QString& queryWord) {
                return std::any_of(words.begin(), words.end(),
                                   [&](const QString& word) { return word.startsWith(queryWord); });
            });
        // Matches are collected in catalogue order, which the stable sort keeps among names of
        // equal word count.
        if (all) matches.append(i);
    }
    // "rocket" before "man rocket", "egg" before "nest with eggs".
    std::stable_sort(matches.begin(), matches.end(),
                     [this](int a, int b) { return nameWords_[a].size() < nameWords_[b].size(); });
    return matches;
}

std::optional<int> EmojiCatalogue::indexOf(const QString& emoji) const {
    const QString wanted = lookupForm(emoji);
    // An emoji that is empty after stripping matches nothing.
    if (wanted.isEmpty()) return std::nullopt;
    for (int i = 0; i < entries_.size(); ++i)
        if (lookupForm(entries_[i].emoji) == wanted) return i;
    return std::nullopt;
}

QString EmojiCatalogue::title(EmojiCategory category) {
    switch (category) {
        case EmojiCategory::SmileysAndPeople:
            return localizedString(QStringLiteral("EmojiCategorySmileysAndPeople"),
                                   QStringLiteral("Smileys & People"));
        case EmojiCategory::NatureAndObjects:
            return localizedString(QStringLiteral("EmojiCategoryNatureAndObjects"),
                                   QStringLiteral("Nature & Objects"));
        case EmojiCategory::TravelAndPlaces:
            return localizedString(QStringLiteral("EmojiCategoryTravelAndPlaces"),
                                   QStringLiteral("Travel & Places"));
        case EmojiCategory::Symbols:
            return localizedString(QStringLiteral("EmojiCategorySymbols"),
                                   QStringLiteral("Symbols"));
        case EmojiCategory::Flags:
            return localizedString(QStringLiteral("EmojiCategoryFlags"), QStringLiteral("Flags"));
    }
    // Reached only for a value outside the enumerators handled above.
    return QString();
}

}  // namespace tarnwick
