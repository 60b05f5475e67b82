#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// The groups the picker shows, in the order of its category bar. They are derived from the
// Unicode data (see EmojiCatalogue), not from a list of emoji.
enum class EmojiCategory {
    SmileysAndPeople,
    NatureAndObjects,
    TravelAndPlaces,
    Symbols,
    Flags,
};
inline constexpr int kEmojiCategoryCount = 5;

// One emoji the user can pick: the exact string stored as a timer's emoji, its name for
// search and accessibility (lower case, e.g. "egg", "keycap digit one", "flag: Japan") and
// its category.
struct EmojiEntry {
    QString emoji;
    QString name;
    EmojiCategory category = EmojiCategory::Symbols;
};

// The emoji a timer may carry: every recommended (RGI) emoji that ICU's properties of strings
// know (single code points in their emoji presentation, keycaps, flags, ZWJ sequences), except
// skin-tone and hair-colour variants and the bare components themselves.
//
// Names come from ICU's character names: a single emoji is its code point's name; a keycap is
// "keycap " and its base's name; a flag of two regional indicators is "flag: " and the
// territory's English name (or its code where Qt's locale data has none), a subdivision flag
// "flag: " and its tag code (e.g. "gb-sct"); a ZWJ sequence joins its parts' names.
//
// Categories, decided on the first code point of an entry, first rule that applies:
//   Flags             regional-indicator pairs, tag sequences, and pictographs with the word
//                     FLAG(S) in their name outside a WITH phrase (not the mailboxes' flags)
//   SmileysAndPeople  the Emoticons block, emoji modifier bases (people, hands), and faces
//                     (a name with the word FACE) in the symbol and pictograph blocks
//   TravelAndPlaces   the Transport and Map Symbols block
//   NatureAndObjects  the remaining pictograph blocks
//   Symbols           everything else (arrows, keycaps, enclosed letters, dingbats …)
// Within a category, faces come before people, and plain flags (by name) before country flags;
// otherwise entries follow their code points, so a ZWJ sequence sits right after its first part.
//
// The catalogue is immutable after construction and may be read from any thread. Building it
// takes some tens of milliseconds; the picker builds it once, on first use.
class EmojiCatalogue {
public:
    // Whether an emoji string can be shown (the picker passes "the emoji font draws it as one
    // glyph"); entries it refuses are left out.
    using DrawablePredicate = std::function<bool(const QString& emoji)>;

    // The catalogue from ICU's emoji data; all entries when `isDrawable` is empty.
    static std::shared_ptr<const EmojiCatalogue> fromUnicodeData(
        const DrawablePredicate& isDrawable = {});

    const QList<EmojiEntry>& entries() const { return entries_; }
    // Indices of the entries of `category`, in display order.
    const QList<int>& indicesOf(EmojiCategory category) const { return byCategory_[int(category)]; }

    // Indices of the entries whose name matches `query`: every word of the query (letters and
    // digits; case and accents ignored) starts a word of the name. An empty query matches
    // nothing. Order: names of fewer words first, then the catalogue's order.
    QList<int> search(const QString& query) const;

    // The index of `emoji`, compared without variation selector 16 (U+FE0F) and skin tones, so
    // that "☺" finds "☺️" and a thumbs up with a skin tone finds the plain one; none for an
    // empty or unknown string.
    std::optional<int> indexOf(const QString& emoji) const;

    // The category's title in the interface language ("Smileys & People" …).
    static QString title(EmojiCategory category);

    explicit EmojiCatalogue(QList<EmojiEntry> entries);

private:
    QList<EmojiEntry> entries_;
    QList<int> byCategory_[kEmojiCategoryCount];
    // The name words of each entry, for search.
    QList<QStringList> nameWords_;
};

}  // namespace tarnwick
