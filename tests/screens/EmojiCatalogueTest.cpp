/*
 * Tests the catalogue built from the Unicode data, whose entries are the picker's emoji with a
 * name and a category. A single catalogue is built once and shared by most tests. The tests look
 * emoji up by their exact text, by indexOf, by category index lists and by search. The search
 * tests instead build a small catalogue by hand, so each expected list is a list of fixed entry
 * positions.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "screens/emoji/logic/EmojiCatalogue.h"
#include "tests/support/CodePoints.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A function-local static, so the Unicode data is parsed on the first call only and the shared
// catalogue lives until the process ends; pointers that find returns into it stay valid.
const EmojiCatalogue& unicodeCatalogue() {
    static const std::shared_ptr<const EmojiCatalogue> catalogue =
        EmojiCatalogue::fromUnicodeData();
    return *catalogue;
}

// A linear scan that compares the stored text exactly, so a variation selector or a skin tone must
// match too. This is unlike indexOf, which normalises its argument. Returns a pointer into the
// catalogue's own entry list, or null when nothing matches.
const EmojiEntry* find(const EmojiCatalogue& catalogue, const QString& emoji) {
    for (const EmojiEntry& entry : catalogue.entries())
        if (entry.emoji == emoji) return &entry;
    return nullptr;
}

TEST(EmojiCatalogueTest, KnownEmojiHaveTheirNameAndCategory) {
    struct Case {
        QString emoji;
        QString name;
        EmojiCategory category;
    } cases[] = {
        {fromCodePoints({0x1F95A}), "egg", EmojiCategory::NatureAndObjects},
        {fromCodePoints({0x1F600}), "grinning face", EmojiCategory::SmileysAndPeople},
        // A face outside the Emoticons block, and one in text presentation stored with VS16.
        {fromCodePoints({0x1F970}), "smiling face with smiling eyes and three hearts",
         EmojiCategory::SmileysAndPeople},
        {fromCodePoints({0x263A, 0xFE0F}), "white smiling face", EmojiCategory::SmileysAndPeople},
        {fromCodePoints({0x1F44D}), "thumbs up sign", EmojiCategory::SmileysAndPeople},
        // A ZWJ sequence goes with its first part and joins the parts' names.
        {fromCodePoints({0x1F468, 0x200D, 0x1F4BB}), "man personal computer",
         EmojiCategory::SmileysAndPeople},
        // A clock face is no smiley.
        {fromCodePoints({0x1F550}), "clock face one oclock", EmojiCategory::NatureAndObjects},
        {fromCodePoints({0x1F680}), "rocket", EmojiCategory::TravelAndPlaces},
        {fromCodePoints({0x23, 0xFE0F, 0x20E3}), "keycap number sign", EmojiCategory::Symbols},
        {fromCodePoints({0x31, 0xFE0F, 0x20E3}), "keycap digit one", EmojiCategory::Symbols},
        {fromCodePoints({0x1F1EF, 0x1F1F5}), "flag: Japan", EmojiCategory::Flags},
        {fromCodePoints({0x1F3C1}), "chequered flag", EmojiCategory::Flags},
        {fromCodePoints({0x1F6A9}), "triangular flag on post", EmojiCategory::Flags},
        // A mailbox with its flag lowered is no flag.
        {fromCodePoints({0x1F4EA}), "closed mailbox with lowered flag",
         EmojiCategory::NatureAndObjects},
        {fromCodePoints({0x1F3F4, 0xE0067, 0xE0062, 0xE0073, 0xE0063, 0xE0074, 0xE007F}),
         "flag: gb-sct", EmojiCategory::Flags},
    };
    // ASSERT_NE ends the test at the first missing emoji before entry is dereferenced. Categories
    // are compared as int so that a failure prints numbers.
    for (const Case& c : cases) {
        const EmojiEntry* entry = find(unicodeCatalogue(), c.emoji);
        ASSERT_NE(entry, nullptr) << c.name.toStdString();
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(int(entry->category), int(c.category)) << c.name.toStdString();
    }
}

// Each of these must be absent from the catalogue itself, even where indexOf later maps the same
// text to a base entry.
TEST(EmojiCatalogueTest, LeavesOutNonEmojiVariantsAndComponents) {
    const QString leftOut[] = {
        "A",
        "1",
        fromCodePoints({0x263A}),            // text presentation: only its VS16 form is offered
        fromCodePoints({0x1F44D, 0x1F3FD}),  // a skin tone of thumbs up
        fromCodePoints({0x1F3FD}),           // the skin-tone swatch alone
        fromCodePoints({0x1F9B0}),           // a hair component
        fromCodePoints({0x1F1EF}),           // a lone regional indicator
        fromCodePoints({0x1F469, 0x1F3FB, 0x200D, 0x1F4BB}),  // a ZWJ sequence with a skin tone
    };
    for (const QString& emoji : leftOut)
        EXPECT_EQ(find(unicodeCatalogue(), emoji), nullptr) << emoji.toStdString();

    // Over the whole catalogue, every entry needs a name, and no emoji text may appear in two
    // entries.
    QSet<QString> seen;
    for (const EmojiEntry& entry : unicodeCatalogue().entries()) {
        EXPECT_FALSE(entry.name.isEmpty()) << entry.emoji.toStdString();
        EXPECT_FALSE(seen.contains(entry.emoji)) << "twice: " << entry.emoji.toStdString();
        seen.insert(entry.emoji);
    }
}

// Every category must have at least one index, and every index must point at an entry of that
// category.
TEST(EmojiCatalogueTest, EveryEntryIsInItsCategoryAndCategoriesLeadWithTheirTypicalEmoji) {
    const EmojiCatalogue& catalogue = unicodeCatalogue();
    qsizetype listed = 0;
    for (int c = 0; c < kEmojiCategoryCount; ++c) {
        const QList<int>& indices = catalogue.indicesOf(EmojiCategory(c));
        EXPECT_FALSE(indices.isEmpty()) << "category " << c;
        for (int index : indices) EXPECT_EQ(int(catalogue.entries().at(index).category), c);
        listed += indices.size();
    }
    // Because the counts add up to the entry total, an entry can be left out of every category
    // only if another one is listed twice.
    EXPECT_EQ(listed, catalogue.entries().size());
    // Faces before people, plain flags before country flags, a sequence after its first part.
    const auto firstOf = [&](EmojiCategory category) {
        return catalogue.entries().at(catalogue.indicesOf(category).first()).emoji;
    };
    EXPECT_EQ(firstOf(EmojiCategory::SmileysAndPeople), fromCodePoints({0x1F600}));
    EXPECT_EQ(firstOf(EmojiCategory::Flags), fromCodePoints({0x1F3C1}));
    // The entry straight after the man must be a sequence that starts with the man and a
    // zero-width joiner.
    const std::optional<int> man = catalogue.indexOf(fromCodePoints({0x1F468}));
    ASSERT_TRUE(man.has_value());
    EXPECT_TRUE(
        catalogue.entries().at(*man + 1).emoji.startsWith(fromCodePoints({0x1F468, 0x200D})));
}

TEST(EmojiCatalogueTest, IndexOfIgnoresTheVariationSelectorAndSkinTones) {
    const EmojiCatalogue& catalogue = unicodeCatalogue();
    // indexOf of the text form without VS16 finds the stored VS16 entry.
    const std::optional<int> smiling = catalogue.indexOf(fromCodePoints({0x263A}));
    ASSERT_TRUE(smiling.has_value());
    EXPECT_EQ(catalogue.entries().at(*smiling).emoji, fromCodePoints({0x263A, 0xFE0F}));
    EXPECT_EQ(catalogue.indexOf(fromCodePoints({0x1F95A, 0xFE0F})),
              catalogue.indexOf(fromCodePoints({0x1F95A})));
    // A skin-tone modifier is dropped, so the toned thumbs up finds the same index as the plain
    // one.
    EXPECT_EQ(catalogue.indexOf(fromCodePoints({0x1F44D, 0x1F3FD})),
              catalogue.indexOf(fromCodePoints({0x1F44D})))
        << "a skin tone finds its base";
    // Empty text, a lone selector and plain ASCII find nothing.
    EXPECT_FALSE(catalogue.indexOf("").has_value());
    EXPECT_FALSE(catalogue.indexOf(fromCodePoints({0xFE0F})).has_value());
    EXPECT_FALSE(catalogue.indexOf("A").has_value());
}

TEST(EmojiCatalogueTest, ThePredicateDecidesWhatIsShown) {
    QStringList asked;
    // The predicate sees each candidate's full text, and only what it accepts is kept. This one
    // rejects anything with a zero-width joiner, and asked records every text it was called with.
    const auto withoutSequences = EmojiCatalogue::fromUnicodeData([&asked](const QString& emoji) {
        asked.append(emoji);
        return !emoji.contains(QChar(0x200D));
    });
    EXPECT_TRUE(asked.contains(fromCodePoints({0x23, 0xFE0F, 0x20E3})))
        << "asked with the whole sequence";
    // Plain emoji still pass, and the filtered catalogue must be strictly smaller than the
    // unfiltered one.
    EXPECT_NE(find(*withoutSequences, fromCodePoints({0x1F95A})), nullptr);
    for (const EmojiEntry& entry : withoutSequences->entries())
        ASSERT_FALSE(entry.emoji.contains(QChar(0x200D))) << entry.name.toStdString();
    EXPECT_LT(withoutSequences->entries().size(), unicodeCatalogue().entries().size());
}

// Search ------------------------------------------------------------------------------------------

TEST(EmojiCatalogueSearchTest, MatchesTheStartsOfNameWordsInAnyCase) {
    // Entries sit at positions 0 to 5 in the order given, and search returns those positions.
    const EmojiCatalogue catalogue({
        {"🥚", "egg", EmojiCategory::NatureAndObjects},
        {"🍳", "cooking", EmojiCategory::NatureAndObjects},
        {"😀", "grinning face", EmojiCategory::SmileysAndPeople},
        {"😁", "grinning face with smiling eyes", EmojiCategory::SmileysAndPeople},
        {"🇷🇪", "flag: Réunion", EmojiCategory::Flags},
        {"🔟", "keycap ten", EmojiCategory::Symbols},
    });
    struct Case {
        QString query;
        QList<int> matches;
    } cases[] = {
        {"egg", {0}},
        {"EGG", {0}},
        {"eg", {0}},
        {"gg", {}},             // inside a word, not at its start
        {"face grin", {2, 3}},  // every word, in any order; shorter names first
        {"smiling grinning", {3}},
        {"face-with", {3}},  // punctuation separates words
        {"  face   ", {2, 3}},
        {"reunion", {4}},  // accents ignored
        {"RÉUNION", {4}},
        {"flag:", {4}},
        {"ten", {5}},
        {"egg cooking", {}},  // one entry must match every word
        {"smiling", {3}},
        {"", {}},
        {"   ", {}},
        {"zebra", {}},
    };
    // Each expected list is the full result in ranked order, so an extra match or a swapped order
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(catalogue.search(c.query), c.matches)
            << "query \"" << c.query.toStdString() << "\"";
}

TEST(EmojiCatalogueSearchTest, FindsUnicodeNames) {
    const EmojiCatalogue& catalogue = unicodeCatalogue();
    // The query is capitalised to check that the case is ignored against the real Unicode names.
    const QList<int> eggs = catalogue.search("Egg");
    QStringList found;
    for (int index : eggs) found.append(catalogue.entries().at(index).emoji);
    EXPECT_TRUE(found.contains(fromCodePoints({0x1F95A}))) << found.join(' ').toStdString();
    EXPECT_FALSE(found.contains(fromCodePoints({0x1F373}))) << "cooking is not an egg by name";
    // value(0) gives an empty string when nothing is found, so this fails rather than crashing on
    // an empty result.
    EXPECT_EQ(found.value(0), fromCodePoints({0x1F95A}))
        << "the plain name first, before \"nest with eggs\"";
}

}  // namespace
