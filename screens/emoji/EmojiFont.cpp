/*
 * Picks the font emoji are drawn with, strips variation selector 16 for display, and tests whether
 * one font draws an emoji as a single glyph. EmojiFontCheck's Shaper wraps a QRawFont of the font
 * and builds a HarfBuzz face whose tables are read from that raw font through referenceTable. It
 * also keeps one shaping buffer that every check reuses. draws first refuses any emoji with a code
 * point the raw font lacks, the zero-width joiner excepted, then shapes emoji of more than one
 * code point and accepts only a single non-zero glyph.
 */
#include "screens/emoji/EmojiFont.h"

#include <hb.h>

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

namespace tarnwick {

namespace {

constexpr char16_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// HarfBuzz reads the font's tables from the QRawFont; each table is copied once into a blob.
hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* userData) {
    const auto* font = static_cast<const QRawFont*>(userData);
    // The tag packs the four characters of a table name, most significant byte first; unpacking
    // them gives the nul-terminated name fontTable takes.
    const char name[5] = {char(tag >> 24 & 0xFF), char(tag >> 16 & 0xFF), char(tag >> 8 & 0xFF),
                          char(tag & 0xFF), 0};
    const QByteArray table = font->fontTable(name);
    // An empty table gives no blob at all.
    if (table.isEmpty()) return nullptr;
    // Duplicate mode copies the bytes, so the blob outlives the local QByteArray it was made from.
    return hb_blob_create(table.constData(), unsigned(table.size()), HB_MEMORY_MODE_DUPLICATE,
                          nullptr, nullptr);
}

}  // namespace

QFont emojiFont(int pixelSize) {
    QFont font;
    // Static, so the font database is asked once per process and every later call reuses the
    // answer.
    static const bool hasColorEmoji =
        QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"));
    if (hasColorEmoji) font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(pixelSize);
    return font;
}

QString emojiForDisplay(const QString& emoji) {
    QString shown = emoji;
    shown.remove(QChar(kVariationSelector16));
    return shown;
}

struct EmojiFontCheck::Shaper {
    explicit Shaper(const QFont& font) : rawFont(QRawFont::fromFont(font)) {
        // An invalid raw font leaves all three handles null; draws checks hbFont and then refuses
        // every emoji.
        if (!rawFont.isValid()) return;
        // The face keeps a pointer to rawFont, so the Shaper must stay at one address while the
        // face lives; it is held behind a unique_ptr.
        face = hb_face_create_for_tables(referenceTable, &rawFont, nullptr);
        hbFont = hb_font_create(face);
        buffer = hb_buffer_create();
    }
    ~Shaper() {
        if (buffer) hb_buffer_destroy(buffer);
        if (hbFont) hb_font_destroy(hbFont);
        if (face) hb_face_destroy(face);
    }

    bool shapesToOneGlyph(const QString& text) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.utf16()),
                            int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        // Default ignorables such as the joiner are dropped from the output, so a joined sequence
        // the font ligates counts as one glyph, while an unknown one leaves its parts.
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape(hbFont, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
        // Glyph 0 is the missing-glyph glyph, so one unmapped glyph does not count as drawn.
        return count == 1 && glyphs[0].codepoint != 0;
    }

    QRawFont rawFont;
    hb_face_t* face = nullptr;
    hb_font_t* hbFont = nullptr;
    hb_buffer_t* buffer = nullptr;
};

EmojiFontCheck::EmojiFontCheck(const QFont& font) : shaper_(std::make_unique<Shaper>(font)) {}

EmojiFontCheck::~EmojiFontCheck() = default;

bool EmojiFontCheck::draws(const QString& emoji) const {
    if (!shaper_->hbFont) return false;
    const QString shown = emojiForDisplay(emoji);
    const QList<uint> codePoints = shown.toUcs4();
    if (codePoints.isEmpty()) return false;
    for (uint c : codePoints)
        if (c != kZeroWidthJoiner && !shaper_->rawFont.supportsCharacter(c)) return false;
    // A single code point the font has is accepted without shaping; a keycap, for example, keeps
    // two code points once its selector is removed, so it is shaped.
    return codePoints.size() == 1 || shaper_->shapesToOneGlyph(shown);
}

}  // namespace tarnwick
