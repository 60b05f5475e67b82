#pragma once

#include <QFont>
#include <QString>
#include <memory>

namespace tarnwick {

// The font emoji are drawn with: the colour emoji font when the system has one, else the
// application font (whose fallbacks may still draw some). `pixelSize` in pixels.
QFont emojiFont(int pixelSize);

// `emoji` as it is drawn: without variation selector 16 (U+FE0F). Qt 6.4 gives that selector
// to another font than its emoji, which breaks keycaps and ZWJ sequences apart and leaves a gap
// after the others; the colour emoji font shows emoji presentation anyway. Draw a stored emoji
// with emojiFont() and this text.
QString emojiForDisplay(const QString& emoji);

// Whether one font draws an emoji as one picture: every code point is in the font, and a
// sequence (keycap, flag, ZWJ sequence) shapes into exactly one glyph, so a sequence the font
// does not know, which would show as its parts side by side, is refused. Shaping runs through
// HarfBuzz over the font's own tables, without rendering a glyph (a colour emoji font's
// bitmaps are slow to load: Qt's text layout costs about 0.3 ms per emoji). The font is asked
// alone, without fallbacks. Thread: the thread that made it.
class EmojiFontCheck {
public:
    explicit EmojiFontCheck(const QFont& font);
    ~EmojiFontCheck();
    EmojiFontCheck(const EmojiFontCheck&) = delete;
    EmojiFontCheck& operator=(const EmojiFontCheck&) = delete;

    // `emoji` in its stored or display form.
    bool draws(const QString& emoji) const;

private:
    struct Shaper;
    std::unique_ptr<Shaper> shaper_;
};

}  // namespace tarnwick
