#include "screens/Controls.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVariantAnimation>
#include <cmath>

#include "screens/Theme.h"

namespace tarnwick {

namespace {

constexpr double kPressedScaleX = 0.96;
constexpr double kPressedScaleY = 0.92;
constexpr int kPressAnimationMs = 90;
constexpr double kDisabledOpacity = 0.35;

// A segment of a SegmentedControl: it takes the clicks; the control draws it.
class Segment final : public QAbstractButton {
public:
    explicit Segment(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::NoFocus);
        setCheckable(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

QFont fittedFont(const QFont& base, const QString& text, double width, double minimumScale) {
    QFont font = base;
    const double full = base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF();
    if (text.isEmpty() || width <= 0) return font;
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural <= width) return font;
    const double size = std::max(full * minimumScale, std::floor(full * width / natural * 10) / 10);
    font.setPixelSize(std::max(1, int(std::floor(size))));
    return font;
}

bool fontDrawsCharacter(const QFont& font, char32_t character) {
    // Glyph coverage does not change with the size: one answer per family, style and strategy.
    static QHash<QString, bool> answers;
    const QString key = font.key() + u'|' + QString::number(uint(font.styleStrategy())) + u'|' +
                        QString::number(uint(character), 16);
    if (auto found = answers.constFind(key); found != answers.constEnd()) return *found;
    // Laid out as it would be drawn, so that the font the system falls back to is the one asked.
    QTextLayout layout(QString::fromUcs4(&character, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    bool draws = !runs.isEmpty();
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        // Glyph 0 is the font's "missing" box.
        if (glyphs.isEmpty() || glyphs.contains(0u) || !run.rawFont().supportsCharacter(character)) draws = false;
    }
    answers.insert(key, draws);
    return draws;
}

QString drawableText(const QString& text, const QFont& font) {
    constexpr char16_t kSmallPlus = 0xFE62;
    if (!text.contains(QChar(kSmallPlus)) || fontDrawsCharacter(font, kSmallPlus)) return text;
    QString drawable = text;
    drawable.replace(QChar(kSmallPlus), QLatin1Char('+'));
    return drawable;
}

// PressableButton ----------------------------------------------------------------------------

PressableButton::PressableButton(QWidget* parent) : QAbstractButton(parent), pressAnimation_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::NoFocus);
    pressAnimation_->setDuration(kPressAnimationMs);
    pressAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressScale_ = value.toSizeF();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePressScale(QSizeF(kPressedScaleX, kPressedScaleY)); });
    connect(this, &QAbstractButton::released, this, [this] { animatePressScale(QSizeF(1, 1)); });
}

void PressableButton::animatePressScale(const QSizeF& target) {
    pressAnimation_->stop();
    pressAnimation_->setStartValue(pressScale_);
    pressAnimation_->setEndValue(target);
    pressAnimation_->start();
}

void PressableButton::resetPress() {
    pressAnimation_->stop();
    pressScale_ = QSizeF(1, 1);
    setDown(false);
    update();
}

void PressableButton::setIconKind(std::optional<IconKind> kind) {
    iconKind_ = kind;
    update();
}

void PressableButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void PressableButton::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void PressableButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void PressableButton::setTitlePixelSize(double size) {
    titlePixelSize_ = size;
    updateGeometry();
    update();
}

QFont PressableButton::titleFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::round(titlePixelSize_))));
    return f;
}

QString PressableButton::shownText() const { return drawableText(text(), titleFont()); }

QSize PressableButton::sizeHint() const {
    if (iconKind_) return QSize(44, 44);
    const QFontMetricsF metrics(titleFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(shownText()) + 16)), int(std::ceil(metrics.height() + 8)));
}

void PressableButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    const QPointF center = QRectF(rect()).center();
    p.translate(center);
    p.scale(pressScale_.width(), pressScale_.height());
    p.translate(-center);
    const QRectF frame = rect();
    if (background_.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        p.drawRoundedRect(frame, cornerRadius_, cornerRadius_);
    }
    if (iconKind_) {
        const double side = std::min(frame.width(), frame.height()) * 0.82;
        QRectF box(0, 0, side, side);
        box.moveCenter(frame.center());
        paintIcon(p, *iconKind_, box, tint_);
        return;
    }
    const QString title = shownText();
    p.setFont(fittedFont(titleFont(), title, frame.width() - 8, 0.5));
    p.setPen(tint_);
    p.drawText(frame, Qt::AlignCenter, title);
}

// FitLabel -----------------------------------------------------------------------------------

FitLabel::FitLabel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void FitLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void FitLabel::setTextColor(const QColor& color) {
    color_ = color;
    update();
}

void FitLabel::setPixelSize(double size) {
    pixelSize_ = size;
    update();
}

void FitLabel::setMinimumScale(double scale) {
    minimumScale_ = scale;
    update();
}

void FitLabel::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void FitLabel::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void FitLabel::setContentScale(double scale) {
    contentScale_ = scale;
    update();
}

QFont FitLabel::drawnFont() const {
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::round(pixelSize_))));
    return fittedFont(f, text_, width() - 4, minimumScale_);
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame = rect();
    if (background_.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(background_);
        p.drawRoundedRect(frame, cornerRadius_, cornerRadius_);
    }
    if (text_.isEmpty()) return;
    const QPointF center = frame.center();
    p.translate(center);
    p.scale(contentScale_, contentScale_);
    p.translate(-center);
    p.setFont(drawnFont());
    p.setPen(color_);
    p.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// RoundView ----------------------------------------------------------------------------------

void RoundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

// SegmentedControl ---------------------------------------------------------------------------

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles.at(i), this);
        segment->setObjectName(QStringLiteral("segment_%1").arg(i));
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            const bool changed = i != current_;
            setCurrentIndex(i);
            if (changed) Q_EMIT currentIndexChanged(i);
        });
        segments_.append(segment);
    }
    setCurrentIndex(0);
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    current_ = index;
    for (int i = 0; i < count(); ++i) segments_[i]->setChecked(i == index);
    update();
}

QSize SegmentedControl::sizeHint() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(f);
    double widest = 0;
    for (auto* segment : segments_) widest = std::max(widest, metrics.horizontalAdvance(segment->text()));
    return QSize(int(std::ceil((widest + 28) * count())), 32);
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (segments_.isEmpty()) return;
    const double w = double(width()) / count();
    for (int i = 0; i < count(); ++i)
        segments_[i]->setGeometry(QRect(int(std::round(i * w)), 0, int(std::round((i + 1) * w)) - int(std::round(i * w)), height()));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    const ThemeColors& c = Theme::colorsFor(this);
    const bool dark = Theme::appearanceOf(this) == Appearance::Dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF track = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(118, 118, 128, 61) : QColor(118, 118, 128, 31));
    p.drawRoundedRect(track, 8, 8);
    if (segments_.isEmpty()) return;
    const double w = track.width() / count();
    const QRectF pill = QRectF(current_ * w, 0, w, track.height()).adjusted(2, 2, -2, -2);
    p.setBrush(dark ? QColor(99, 99, 102) : QColor(255, 255, 255));
    if (!dark) {
        p.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
    }
    p.drawRoundedRect(pill, 7, 7);
    QFont f = font();
    f.setPixelSize(13);
    for (int i = 0; i < count(); ++i) {
        f.setWeight(i == current_ ? QFont::DemiBold : QFont::Normal);
        const QRectF cell(i * w, 0, w, track.height());
        p.setFont(fittedFont(f, segments_[i]->text(), cell.width() - 12, 0.6));
        p.setPen(c.label);
        p.drawText(cell, Qt::AlignCenter, segments_[i]->text());
    }
}

// SwitchControl ------------------------------------------------------------------------------

SwitchControl::SwitchControl(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchControl::paintEvent(QPaintEvent*) {
    const ThemeColors& c = Theme::colorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? c.green : c.separator);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        p.setOpacity(1);
        p.setPen(QPen(c.blue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

}  // namespace tarnwick
