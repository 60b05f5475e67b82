#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "screens/Icons.h"

class QVariantAnimation;

namespace tarnwick {

// Text shrunk to fit: the largest size from `pointSize` down to `pointSize` × `minimumScale`
// at which `text` fits `width`. Sizes are pixels.
QFont fittedFont(const QFont& base, const QString& text, double width, double minimumScale);

// Whether `font`, or a font the system substitutes for it, has a glyph for `character`: what
// drawing the character with `font` really shows. A font with merging switched off
// (QFont::NoFontMerging) is asked alone. Thread: the GUI thread.
bool fontDrawsCharacter(const QFont& font, char32_t character);
// `text` as it can be drawn with `font`: the small plus "﹢" (U+FE62) becomes "+" where no font
// draws it, so that no empty box shows. Other text is returned as it is.
QString drawableText(const QString& text, const QFont& font);

// A button drawn by itself, as the dial's buttons look: an optional rounded background, a title
// (shrunk to fit down to half its size) or a vector image in a tint. Pressing squeezes it to
// 96 % × 92 % of its size; releasing restores it. It takes no keyboard focus, so that typed
// digits reach the screen. Thread: the GUI thread.
class PressableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressableButton(QWidget* parent = nullptr);

    void setIconKind(std::optional<IconKind> kind);
    std::optional<IconKind> iconKind() const { return iconKind_; }
    void setTint(const QColor& tint);
    QColor tint() const { return tint_; }
    void setBackgroundColor(const QColor& color);
    void setCornerRadius(double radius);
    // Pixel size of the title font.
    void setTitlePixelSize(double size);
    // The drawn size relative to the frame, 1 at rest.
    QSizeF pressScale() const { return pressScale_; }
    // The title as drawn: text() with what the title font cannot draw replaced (drawableText).
    QString shownText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Returns to rest at once, as after a release (for presses that end some other way).
    void resetPress();

private:
    void animatePressScale(const QSizeF& target);
    QFont titleFont() const;

    std::optional<IconKind> iconKind_;
    QColor tint_;
    QColor background_ = Qt::transparent;
    double cornerRadius_ = 0;
    double titlePixelSize_ = 17;
    QSizeF pressScale_{1, 1};
    QVariantAnimation* pressAnimation_;
};

// A one-line label that shrinks its text to fit, centered, with an optional rounded
// background and a scale (for the bounce of the remaining time). Thread: the GUI thread.
class FitLabel : public QWidget {
    Q_OBJECT
public:
    explicit FitLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return color_; }
    void setPixelSize(double size);
    void setMinimumScale(double scale);
    void setBackgroundColor(const QColor& color);
    void setCornerRadius(double radius);
    // Draws the content scaled about the center.
    void setContentScale(double scale);
    // The font the text is drawn with at the current width.
    QFont drawnFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    QColor background_ = Qt::transparent;
    double pixelSize_ = 17;
    double minimumScale_ = 0.5;
    double cornerRadius_ = 0;
    double contentScale_ = 1;
};

// A filled rounded rectangle (a traffic light, its container).
class RoundView : public QWidget {
public:
    explicit RoundView(QWidget* parent = nullptr) : QWidget(parent) {}
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    QColor color() const { return color_; }
    void setCornerRadius(double radius) {
        radius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::transparent;
    double radius_ = 0;
};

// Segments of which one is selected, as a single rounded track. A click on a segment
// selects it and emits currentIndexChanged; setCurrentIndex does not emit.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int count() const { return int(segments_.size()); }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    // The segment buttons, for accessibility and tests.
    QAbstractButton* segment(int index) const { return segments_.value(index); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QAbstractButton*> segments_;
    int current_ = 0;
};

// An on/off switch: a rounded track with a knob, green when on. It takes the keyboard (Space
// toggles) and emits the usual toggled and clicked signals of a checkable button; the
// accessible name should be set by the owner. Thread: the GUI thread.
class SwitchControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchControl(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
