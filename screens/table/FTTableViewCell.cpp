/*
 * Paints a table row as a custom-drawn button. The row can show a title, a detail text placed by
 * style (at the right for Value1, wrapped below for Subtitle), a leading image, a checkmark or
 * disclosure mark, an embedded control, a badge dot and a bottom separator. A row with a selection
 * block takes focus and runs the block on click or Return. A row without one takes no focus and
 * hands keyboard focus to its accessory widget. textLeft() and textRight() bound the text area for
 * both painting and heightForWidth(), and placeAccessoryWidget() moves the embedded control on
 * every resize or accessory change.
 */
#include "screens/table/FTTableViewCell.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "screens/Controls.h"
#include "screens/Icons.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// Geometry in pixels.
constexpr int kInset = 16;
constexpr int kRowHeight = 44;
constexpr int kAccessorySize = 20;
constexpr int kAccessoryGap = 8;
constexpr int kSubtitleTopMargin = 8;
constexpr int kSubtitleTitleHeight = 24;
constexpr int kSubtitleBottomMargin = 8;
constexpr double kTitlePixelSize = 17;
constexpr double kDetailPixelSize = 15;
constexpr double kSubtitleDetailPixelSize = 13;
constexpr double kTitleMinimumScale = 0.5;
constexpr double kBadgeDiameter = 10;
constexpr int kLeadingImageSize = 24;
constexpr int kLeadingImageGap = 12;
constexpr int kPreferredWidth = 320;
constexpr int kMinimumWidth = 120;

}  // namespace

FTTableViewCell::FTTableViewCell(FTTableViewCellStyle style, std::function<void()> selectionBlock, QWidget* parent)
    : QAbstractButton(parent), style_(style), selectionBlock_(std::move(selectionBlock)) {
    // The accessory is mirrored into a dynamic property so it can be read by name from outside the
    // class.
    setProperty("accessory", int(accessory_));
    if (style_ == FTTableViewCellStyle::Subtitle) {
        // As tall as the detail wraps at the width the layout gives: a Fixed policy would cap
        // the height at the size hint, which cannot know that width.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    } else {
        // The other styles keep the fixed 44 px height that heightForWidth() gives them.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    if (selectionBlock_) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The action may rebuild the table and so delete this row: copy it first.
            auto action = selectionBlock_;
            action();
        });
    } else {
        // Without a selection block, Tab skips the row itself; keyboard focus reaches only a
        // control that setAccessoryWidget() makes the focus proxy.
        setFocusPolicy(Qt::NoFocus);
    }
}

void FTTableViewCell::setTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void FTTableViewCell::setDetailText(const QString& detail) {
    // Unchanged text returns early, so a refresh that reads the same value again causes no
    // relayout or repaint.
    if (detail == detail_) return;
    detail_ = detail;
    setAccessibleDescription(detail);
    // Only Subtitle rows change height with their detail.
    if (style_ == FTTableViewCellStyle::Subtitle) updateGeometry();
    update();
}

void FTTableViewCell::setAccessory(FTCellAccessory accessory) {
    accessory_ = accessory;
    setProperty("accessory", int(accessory));
    // A screen reader hears the selected row of a choice list as checked.
    setCheckable(accessory == FTCellAccessory::Checkmark);
    // Any other accessory clears both the checked state and checkability.
    setChecked(accessory == FTCellAccessory::Checkmark);
    placeAccessoryWidget();
    update();
}

void FTTableViewCell::setTint(FTCellTint tint) {
    tint_ = tint;
    update();
}

void FTTableViewCell::setAccessoryWidget(QWidget* widget) {
    // Passing the current widget again does nothing. Otherwise the old widget is deleted, so the
    // row owns any widget it is given, and null just removes the old one.
    if (accessoryWidget_ == widget) return;
    delete accessoryWidget_.data();
    accessoryWidget_ = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
        // A row without an action hands the keyboard to its control.
        if (!selectionBlock_) setFocusProxy(widget);
    }
    placeAccessoryWidget();
    update();
}

void FTTableViewCell::setLeadingImage(LeadingImage image) {
    leadingImage_ = std::move(image);
    update();
}

void FTTableViewCell::setBadgeVisible(bool visible) {
    badgeVisible_ = visible;
    update();
}

void FTTableViewCell::setSeparatorVisible(bool visible) {
    separatorVisible_ = visible;
    update();
}

QFont FTTableViewCell::titleFont() const {
    QFont f = font();
    // The pixel sizes are truncated to int, giving 17 px for the title, and 15 px or 13 px
    // (Subtitle) for the detail.
    f.setPixelSize(int(kTitlePixelSize));
    return f;
}

QFont FTTableViewCell::detailFont() const {
    QFont f = font();
    f.setPixelSize(int(style_ == FTTableViewCellStyle::Subtitle ? kSubtitleDetailPixelSize : kDetailPixelSize));
    return f;
}

// With a leading image, text starts at 16 + 24 + 12 = 52 px; without one, it starts at 16 px.
double FTTableViewCell::textLeft() const { return leadingImage_ ? kInset + kLeadingImageSize + kLeadingImageGap : kInset; }

// The width parameter lets heightForWidth() measure at a width not yet applied. For example, at
// width 320 with a disclosure mark and no widget, right = 320 − 16 − 28 = 276.
double FTTableViewCell::textRight(std::optional<int> cellWidth) const {
    double right = cellWidth.value_or(width()) - kInset;
    if (accessory_ != FTCellAccessory::None) right -= kAccessorySize + kAccessoryGap;
    if (accessoryWidget_) right -= accessoryWidget_->sizeHint().width() + kAccessoryGap;
    return right;
}

// The hints do not depend on the current width (a layout asks before it sets that width);
// the height at the width given comes from heightForWidth().
QSize FTTableViewCell::sizeHint() const { return {kPreferredWidth, heightForWidth(kPreferredWidth)}; }

QSize FTTableViewCell::minimumSizeHint() const { return {kMinimumWidth, kRowHeight}; }

int FTTableViewCell::heightForWidth(int width) const {
    // Every non-Subtitle row, and every Subtitle row with an empty detail, is one 44 px row.
    if (style_ != FTTableViewCellStyle::Subtitle || detail_.isEmpty()) return kRowHeight;
    // The detail wraps within the width paintEvent() draws it in.
    const double available = textRight(width) - textLeft();
    // The 10000 px tall box only needs to exceed any wrapped detail, and max(1, …) keeps the width
    // positive on very narrow rows.
    const QRectF bounds = QFontMetricsF(detailFont())
                              .boundingRect(QRectF(0, 0, std::max(1.0, available), 10000), Qt::TextWordWrap, detail_);
    // Adding 0.999 before truncating rounds up. A 37.2 px detail gives 8 + 24 + 37.2 + 8 = 77.2,
    // then 78.199, then 78. The result is never below 44.
    return std::max(kRowHeight, int(kSubtitleTopMargin + kSubtitleTitleHeight + bounds.height() + kSubtitleBottomMargin + 0.999));
}

void FTTableViewCell::placeAccessoryWidget() {
    if (!accessoryWidget_) return;
    const QSize hint = accessoryWidget_->sizeHint();
    // The widget is centred vertically at its size hint, left of the accessory icon's slot. For
    // example, a 50×30 field in a 320×44 row with no accessory lands at (254, 7).
    int right = width() - kInset;
    if (accessory_ != FTCellAccessory::None) right -= kAccessorySize + kAccessoryGap;
    accessoryWidget_->setGeometry(right - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void FTTableViewCell::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The widget's position depends on the width, so every resize places it again.
    placeAccessoryWidget();
}

void FTTableViewCell::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
}

void FTTableViewCell::keyPressEvent(QKeyEvent* event) {
    if (selectionBlock_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Return and Enter click the row only when it has an action; any other key goes to
        // QAbstractButton's own handling.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FTTableViewCell::focusInEvent(QFocusEvent* event) {
    // The focus ring is meant only for focus that arrives from the keyboard (Tab, Backtab or a
    // shortcut), not from a mouse click.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void FTTableViewCell::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void FTTableViewCell::paintEvent(QPaintEvent*) {
    const ThemeColors& c = Theme::colorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The pressed highlight and the focus ring appear only on rows with an action.
    if (selectionBlock_ && isDown()) p.fillRect(rect(), c.separator);
    if (selectionBlock_ && hasFocus() && keyboardFocus_) {
        QPen focusPen(c.blue, 2);
        p.setPen(focusPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    // Each tint maps to a theme colour, and the Label tint falls through to the plain label
    // colour.
    const QColor tintColor = tint_ == FTCellTint::Blue     ? c.blue
                             : tint_ == FTCellTint::Purple ? c.purple
                             : tint_ == FTCellTint::Red    ? c.red
                                                           : c.label;
    const QColor titleColor = isEnabled() ? tintColor : c.secondaryLabel;
    // A Label tint draws the detail in the secondary colour even when enabled; every other tint
    // draws the detail in the tint colour.
    const QColor detailColor = !isEnabled() || tint_ == FTCellTint::Label ? c.secondaryLabel : tintColor;
    if (leadingImage_) {
        // In a Subtitle row with detail, the image is centred on the title line (8 + (24 − 24) / 2
        // = 8) rather than on the whole row.
        const double imageTop = style_ == FTTableViewCellStyle::Subtitle && !detail_.isEmpty()
                                    ? kSubtitleTopMargin + (kSubtitleTitleHeight - kLeadingImageSize) / 2.0
                                    : (height() - kLeadingImageSize) / 2.0;
        leadingImage_(p, QRectF(kInset, imageTop, kLeadingImageSize, kLeadingImageSize),
                      tint_ == FTCellTint::Label && isEnabled() ? c.blue : titleColor);
    }
    const double left = textLeft();
    const double right = textRight();
    const double available = std::max(1.0, right - left);
    const QFont detailFontValue = detailFont();
    const QFontMetricsF detailMetrics(detailFontValue);

    if (style_ == FTTableViewCellStyle::Subtitle && !detail_.isEmpty()) {
        // The title is fitted to the width with a minimum scale of 0.5, and whatever still
        // overflows is elided.
        const QFont title = fittedFont(titleFont(), text(), available, kTitleMinimumScale);
        p.setFont(title);
        p.setPen(titleColor);
        p.drawText(QRectF(left, kSubtitleTopMargin, available, kSubtitleTitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(title).elidedText(text(), Qt::ElideRight, available));
        p.setFont(detailFontValue);
        p.setPen(c.secondaryLabel);
        p.drawText(QRectF(left, kSubtitleTopMargin + kSubtitleTitleHeight, available,
                          height() - kSubtitleTopMargin - kSubtitleTitleHeight - kSubtitleBottomMargin),
                   Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, detail_);
    } else {
        double titleWidth = available;
        if (style_ == FTTableViewCellStyle::Value1 && !detail_.isEmpty()) {
            // The value keeps its natural width as long as the title can shrink to make room
            // (down to its minimum scale); only then is the value cut short.
            const double titleNatural = QFontMetricsF(titleFont()).horizontalAdvance(text());
            // Example: available 244 and title width 200. A 100 px detail gets min(100, 244 − 8 −
            // 100) = 100 px, and the title gets 136 px. A 150 px detail is capped at 136 px and
            // elided, and the title gets 100 px, exactly half its natural width.
            const double detailNatural = std::ceil(detailMetrics.horizontalAdvance(detail_)) + 1;
            const double detailWidth = std::max(
                0.0, std::min(detailNatural, available - kAccessoryGap - titleNatural * kTitleMinimumScale));
            titleWidth = available - detailWidth - kAccessoryGap;
            p.setFont(detailFontValue);
            p.setPen(detailColor);
            p.drawText(QRectF(right - detailWidth, 0, detailWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                       detailMetrics.elidedText(detail_, Qt::ElideRight, detailWidth));
        }
        const QFont title = fittedFont(titleFont(), text(), titleWidth, kTitleMinimumScale);
        p.setFont(title);
        p.setPen(titleColor);
        p.drawText(QRectF(left, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(title).elidedText(text(), Qt::ElideRight, titleWidth));
    }

    // The accessory icon sits in a 20 px square at the right inset, centred vertically; the
    // disclosure mark is drawn 4 px inside that square, at 12 px.
    const QRectF accessoryBox(width() - kInset - kAccessorySize, (height() - kAccessorySize) / 2.0, kAccessorySize,
                              kAccessorySize);
    if (accessory_ == FTCellAccessory::Checkmark) paintIcon(p, IconKind::Checkmark, accessoryBox, c.blue);
    if (accessory_ == FTCellAccessory::DisclosureIndicator)
        paintIcon(p, IconKind::Disclosure, accessoryBox.adjusted(4, 4, -4, -4), c.gray);

    if (badgeVisible_) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.red);
        // The badge dot sits 3 px from the left edge, inside the inset before the text.
        p.drawEllipse(QRectF(3, (height() - kBadgeDiameter) / 2.0, kBadgeDiameter, kBadgeDiameter));
    }
    // The separator starts at the text inset and runs half a pixel tall along the bottom edge.
    if (separatorVisible_) p.fillRect(QRectF(kInset, height() - 0.5, width() - kInset, 0.5), c.separator);
}

}  // namespace tarnwick
