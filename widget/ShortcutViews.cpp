/*
 * Draws the widgets with QPainter and maps taps to button links. A WidgetView holds a
 * configuration, family, appearance and strings. paint picks between the unsupported notice, the
 * hybrid grid and the single widget's small or circular face, each drawing titles from the
 * resolved buttons. tapTargets uses the same hybridCellRects geometry as paintHybrid, so each
 * cell's rectangle links to the button drawn in it. Family names and sizes come from one table,
 * and colours are chosen per appearance.
 */
#include "widget/ShortcutViews.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace quendle {

namespace {

// Pairs a family with its short name, used by familyNamed and familyName, and with the point size
// that familySize returns.
struct FamilyRow {
    WidgetFamily family;
    const char* name;
    QSizeF size;
};

// A family absent from this table gets an empty name and an empty size.
const FamilyRow kFamilies[] = {
    {WidgetFamily::SystemSmall, "small", {158, 158}},
    {WidgetFamily::SystemMedium, "medium", {338, 158}},
    {WidgetFamily::SystemLarge, "large", {338, 354}},
    {WidgetFamily::SystemExtraLarge, "extraLarge", {715, 338}},
    {WidgetFamily::AccessoryCircular, "circular", {72, 72}},
    {WidgetFamily::AccessoryRectangular, "rectangular", {172, 76}},
    {WidgetFamily::AccessoryInline, "inline", {257, 26}},
};

constexpr qreal kWidgetCornerRadius = 22;
constexpr qreal kClockFaceInset = 16;
constexpr qreal kGradientRadius = 100;
constexpr qreal kStackSpacing = 8;

// The design's fonts are rounded; the first of these that is installed is used.
QFont roundedFont(qreal pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("SF Pro Rounded"), QStringLiteral("Nunito"),
                      QStringLiteral("Varela Round"), QStringLiteral("Quicksand"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    // QFont pixel sizes are integers, so a size of 22.4 becomes 22.
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A font no wider than `width` for `text`: smaller sizes, down to half, when it does not fit.
QFont fittedFont(QFont font, const QString& text, qreal width) {
    const int original = font.pixelSize();
    // The font shrinks one pixel at a time and is re-measured at each step. It stops at half the
    // original size even if the text is still too wide, so 22 shrinks at most to 11.
    while (font.pixelSize() > original / 2 && QFontMetricsF(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// The "timer" image (a stopwatch) and the "clock" image, drawn in `box` with `color`.
void paintIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
    painter.save();
    // The stroke scales with the shorter side; a 22-point icon gets 22 / 11 = 2.
    const qreal side = std::min(box.width(), box.height());
    const qreal stroke = side / 11.0;
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = box.center();
    if (name == QLatin1String("clock")) {
        // Insetting the radius by half the stroke keeps the ring's outer edge inside box.
        const qreal radius = side / 2 - stroke / 2;
        painter.drawEllipse(centre, radius, radius);
        painter.drawLine(centre, centre + QPointF(0, -radius * 0.6));
        painter.drawLine(centre, centre + QPointF(radius * 0.45, 0));
    } else {
        // A dial a little below the centre with the crown on top and the hand to the right.
        const qreal radius = side * 0.42 - stroke / 2;
        // The dial sits 8% of the side below the centre, which leaves room for the crown above it.
        const QPointF dial = centre + QPointF(0, side * 0.08);
        painter.drawEllipse(dial, radius, radius);
        const qreal crownTop = dial.y() - radius - side * 0.12;
        painter.drawLine(QPointF(dial.x(), dial.y() - radius), QPointF(dial.x(), crownTop));
        painter.drawLine(QPointF(dial.x() - side * 0.1, crownTop),
                         QPointF(dial.x() + side * 0.1, crownTop));
        const double hand = std::numbers::pi / 4;
        // The hand points at 45°. sin and −cos turn an angle measured clockwise from 12 o'clock
        // into screen coordinates, where y grows downward.
        painter.drawLine(dial, dial + QPointF(std::sin(hand), -std::cos(hand)) * radius * 0.6);
    }
    painter.restore();
}

// Icon over title, centred in `area`, `gap` between them.
void paintIconOverTitle(QPainter& painter, const QRectF& area, const QString& iconName,
                        qreal iconSize, qreal gap, const QString& title, QFont font,
                        const QColor& color) {
    // The font is fitted before measuring, so the stack height uses the shrunk font.
    font = fittedFont(font, title, area.width());
    const QFontMetricsF metrics(font);
    const qreal height = iconSize + gap + metrics.height();
    const qreal top = area.center().y() - height / 2;
    paintIcon(painter, iconName, QRectF(area.center().x() - iconSize / 2, top, iconSize, iconSize),
              color);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(area.left(), top + iconSize + gap, area.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, title);
}

}  // namespace

std::optional<WidgetFamily> familyNamed(const QString& name) {
    for (const FamilyRow& row : kFamilies) {
        const QString shortName = QLatin1String(row.name);
        const QString capitalised = shortName.left(1).toUpper() + shortName.mid(1);
        // Only the three accessory rows take the "accessory" prefix, so "medium" also matches
        // "systemMedium" and "inline" matches "accessoryInline".
        const QString prefix = shortName == QLatin1String("circular") ||
                                       shortName == QLatin1String("rectangular") ||
                                       shortName == QLatin1String("inline")
                                   ? QStringLiteral("accessory")
                                   : QStringLiteral("system");
        // Matching is case-sensitive, so "Medium" matches nothing.
        if (name == shortName || name == prefix + capitalised) return row.family;
    }
    return std::nullopt;
}

QString familyName(WidgetFamily family) {
    for (const FamilyRow& row : kFamilies)
        if (row.family == family) return QLatin1String(row.name);
    return {};
}

QSizeF familySize(WidgetFamily family) {
    for (const FamilyRow& row : kFamilies)
        if (row.family == family) return row.size;
    return {};
}

WidgetFamily defaultFamily(WidgetKind kind) {
    // Medium is the only family that supportsFamily accepts for the hybrid widget.
    return kind == WidgetKind::Hybrid ? WidgetFamily::SystemMedium : WidgetFamily::SystemSmall;
}

// Only Appearance::Dark gets the dark set, and every other value gets the light set. Both sets
// list their six colours in the same order.
WidgetPalette WidgetPalette::of(Appearance appearance) {
    if (appearance == Appearance::Dark) {
        return {QColor(Qt::black),          QColor(0x1C1C1E), QColor(Qt::white),
                QColor(235, 235, 245, 153), QColor(0xFF453A), QColor(0x0A84FF)};
    }
    return {QColor(Qt::white),       QColor(0xF2F2F7), QColor(Qt::black),
            QColor(60, 60, 67, 153), QColor(0xFF3B30), QColor(0x007AFF)};
}

// Orange, Unknown and any unlisted raw value all fall to the default branch.
QColor widgetColor(FTWidgetColor color, Appearance appearance) {
    const bool dark = appearance == Appearance::Dark;
    switch (color) {
        case FTWidgetColorBlue:
            return dark ? QColor(0x0A84FF) : QColor(0x007AFF);
        case FTWidgetColorGreen:
            return dark ? QColor(0x30D158) : QColor(0x34C759);
        case FTWidgetColorPink:
            return dark ? QColor(0xFF375F) : QColor(0xFF2D55);
        case FTWidgetColorPurple:
            return dark ? QColor(0xBF5AF2) : QColor(0xAF52DE);
        case FTWidgetColorRed:
            return dark ? QColor(0xFF453A) : QColor(0xFF3B30);
        default:
            return dark ? QColor(0xFF9F0A) : QColor(0xFF9500);
    }
}

std::vector<QRectF> hybridCellRects(const QSizeF& size) {
    // The margins are 16 at the sides and 12 at the top and bottom, with two 8-point gaps per
    // axis. For a medium widget of 338×158, the content is 306×134 and each cell is about
    // 96.7×39.3.
    const QRectF content(16, 12, size.width() - 32, size.height() - 24);
    const qreal cellWidth = (content.width() - 2 * kStackSpacing) / 3;
    const qreal cellHeight = (content.height() - 2 * kStackSpacing) / 3;
    std::vector<QRectF> cells;
    // Cells are built row by row, so cell i sits at hybrid position i, and button k takes cell k −
    // 1.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells.emplace_back(content.left() + column * (cellWidth + kStackSpacing),
                               content.top() + row * (cellHeight + kStackSpacing), cellWidth,
                               cellHeight);
        }
    }
    return cells;
}

WidgetView::WidgetView(WidgetConfiguration configuration, WidgetFamily family,
                       Appearance appearance, ShortcutStrings strings)
    : configuration_(std::move(configuration)),
      family_(family),
      appearance_(appearance),
      strings_(std::move(strings)) {}

bool WidgetView::supportsFamily() const {
    // A hybrid widget supports only medium; a single widget supports only small or circular.
    if (kindOf(configuration_) == WidgetKind::Hybrid) return family_ == WidgetFamily::SystemMedium;
    return family_ == WidgetFamily::SystemSmall || family_ == WidgetFamily::AccessoryCircular;
}

std::vector<TapTarget> WidgetView::tapTargets() const {
    // Unsupported families have no targets, so urlAt returns nothing anywhere on them.
    if (!supportsFamily()) return {};
    const std::vector<WidgetButtonInfo> buttons = resolvedButtons(configuration_);
    if (kindOf(configuration_) == WidgetKind::Single)
        return {{QRectF(QPointF(0, 0), size()), buttons.front().url()}};
    std::vector<TapTarget> targets;
    const std::vector<QRectF> cells = hybridCellRects(size());
    // Buttons are indexed by cell, so this relies on resolvedButtons returning at least nine
    // entries for a hybrid configuration.
    for (std::size_t i = 0; i < cells.size(); ++i) targets.push_back({cells[i], buttons[i].url()});
    return targets;
}

std::optional<QString> WidgetView::urlAt(const QPointF& point) const {
    // The first containing target wins. The 8-point gaps keep cells from overlapping, and a point
    // inside a gap returns nullopt.
    for (const TapTarget& target : tapTargets())
        if (target.rect.contains(point)) return target.url;
    return std::nullopt;
}

QImage WidgetView::render(qreal devicePixelRatio) const {
    // The pixel size is the logical size times the ratio, so small at 2× is 316×316. Setting the
    // ratio on the image lets paint keep working in logical points.
    const QSize pixels = (size() * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // The image starts transparent, so the area outside the rounded shapes stays clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

void WidgetView::paint(QPainter& painter) const {
    // Saving and restoring keeps the hints and the clip set by the branches from leaking into the
    // caller's painter.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    if (!supportsFamily()) {
        paintUnsupported(painter);
    } else if (kindOf(configuration_) == WidgetKind::Hybrid) {
        paintHybrid(painter);
    } else {
        // The single widget draws only the first resolved button.
        const WidgetButtonInfo info = resolvedButtons(configuration_).front();
        if (family_ == WidgetFamily::AccessoryCircular)
            paintCircular(painter, info);
        else
            paintSingleSmall(painter, info);
    }
    painter.restore();
}

void WidgetView::paintSingleSmall(QPainter& painter, const WidgetButtonInfo& info) const {
    const WidgetPalette palette = WidgetPalette::of(appearance_);
    const QColor tint = widgetColor(info.color, appearance_);
    const QRectF bounds(QPointF(0, 0), size());
    QPainterPath shape;
    shape.addRoundedRect(bounds, kWidgetCornerRadius, kWidgetCornerRadius);
    // The clip stops the square gradient from showing past the rounded corners.
    painter.setClipPath(shape);

    // The clock face: the gradient fills the widget, the translucent face is inset, the marks
    // stand at the top of the inset square and are turned about the centre.
    QRadialGradient gradient(bounds.center(), kGradientRadius);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, tint);
    painter.fillRect(bounds, gradient);
    // For small, side = 158 − 32 = 126.
    const qreal side = std::min(bounds.width(), bounds.height()) - 2 * kClockFaceInset;
    const QRectF face(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor faceColor = palette.background;
    // At 80% opacity the face lets the gradient show through.
    faceColor.setAlphaF(0.8f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faceColor);
    painter.drawEllipse(face);
    for (const MarkView& mark : clockFaceMarks(info)) {
        painter.save();
        painter.translate(bounds.center());
        // rotate takes degrees, while MarkView angles are in radians.
        painter.rotate(mark.angle * 180.0 / std::numbers::pi);
        // The rectangle starts at −side / 2, the face's top edge, so each mark extends inward from
        // the rim by its length.
        painter.fillRect(QRectF(-mark.width / 2, -side / 2, mark.width, mark.length),
                         mark.color == MarkView::Tint::Red ? palette.red : palette.primary);
        painter.restore();
    }

    const QRectF content = bounds.adjusted(24, 12, -24, -12);
    paintIconOverTitle(painter, content, info.iconName(), 22, 4, info.title(strings_),
                       roundedFont(22, QFont::Medium), tint);
}

void WidgetView::paintCircular(QPainter& painter, const WidgetButtonInfo& info) const {
    const WidgetPalette palette = WidgetPalette::of(appearance_);
    const QRectF bounds(QPointF(0, 0), size());
    // The accessory's backdrop is opaque so that it reads on any desktop background.
    painter.setPen(Qt::NoPen);
    painter.setBrush(appearance_ == Appearance::Dark ? QColor(0x2C2C2E) : QColor(0xE5E5EA));
    painter.drawEllipse(bounds);
    // The title stays inside the circle: the stack is given the inscribed square's width.
    const qreal inset = bounds.width() * (1 - std::numbers::sqrt2 / 2) / 2;
    paintIconOverTitle(painter, bounds.adjusted(inset - 2, inset, -inset + 2, -inset),
                       info.iconName(), 17, 2, info.title(strings_), roundedFont(15, QFont::Medium),
                       palette.primary);
}

void WidgetView::paintHybrid(QPainter& painter) const {
    const WidgetPalette palette = WidgetPalette::of(appearance_);
    const QRectF bounds(QPointF(0, 0), size());
    QPainterPath shape;
    shape.addRoundedRect(bounds, kWidgetCornerRadius, kWidgetCornerRadius);
    // Filling only the rounded path leaves the corners as they were, which is transparent when
    // drawn by render.
    painter.fillPath(shape, palette.background);

    const std::vector<WidgetButtonInfo> buttons = resolvedButtons(configuration_);
    const std::vector<QRectF> cells = hybridCellRects(size());
    // Every hybrid title uses the blue tint, since the hybrid configuration has no colour.
    const QColor text = widgetColor(FTWidgetColorBlue, appearance_);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        QPainterPath capsule;
        // A radius of half the shorter side makes the capsule ends fully round; for example, 39.3
        // / 2 ≈ 19.7.
        const qreal radius = std::min(cells[i].width(), cells[i].height()) / 2;
        capsule.addRoundedRect(cells[i], radius, radius);
        painter.fillPath(capsule, palette.secondaryBackground);
        const QString title = buttons[i].title(strings_);
        // The 8 points taken from the width leave a margin of 4 on each side of the title.
        painter.setFont(fittedFont(roundedFont(16, QFont::Medium), title, cells[i].width() - 8));
        painter.setPen(text);
        painter.drawText(cells[i], Qt::AlignCenter, title);
    }
}

void WidgetView::paintUnsupported(QPainter& painter) const {
    const WidgetPalette palette = WidgetPalette::of(appearance_);
    const QRectF bounds(QPointF(0, 0), size());
    QPainterPath shape;
    // The radius is capped at half of each side so it fits any family; the 26-high inline family
    // gets 13.
    const qreal radius = std::min({kWidgetCornerRadius, bounds.width() / 2, bounds.height() / 2});
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, palette.background);
    const QString text =
        strings_.text(QStringLiteral("Unsupported family"), QStringLiteral("Unsupported family"));
    painter.setFont(fittedFont(roundedFont(15, QFont::Normal), text, bounds.width() - 8));
    painter.setPen(palette.secondary);
    painter.drawText(bounds, Qt::AlignCenter, text);
}

}  // namespace quendle
