/*
 * Draws and lays out the pieces of a timer-chain grid: the link between two timer cards, the tail
 * cell that ends each chain, and the wavy footer between chains. FTChainLinkView paints a straight
 * line or an S-curve depending on its size. chainLinkRect works out where a link sits next to a
 * card: beside it within a row, or spanning down to the next row after a row's last cell.
 * FTChainTailCell shows the subset of its eight buttons that FTChainTailButtons::forState picks,
 * lays them out in a centered rounded panel, and forwards each click to its delegate through
 * tell(). Colors come from Theme and are set again on palette changes.
 */
#include "screens/chains/FTChainCells.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// The panel is 92% of the cell in each direction, centered, so 4% of the size stays free on each
// side; a 200×250 cell gives a 184×230 panel.
constexpr double kPanelScale = 0.92;
constexpr double kPanelCornerRadius = 16;

QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// The tail cell's own glyphs: a sheet with an arrow down (export), a box with an arrow up
// (share), a sheet with a plus (import), and the loop of two arrows behind the counter.
enum class TailGlyph { Export, Share, Import };

// Draws FTCardButton's own look first, then a line glyph over it in the button's tint.
class TailIconButton final : public FTCardButton {
  public:
    TailIconButton(TailGlyph glyph, QWidget* parent) : FTCardButton(parent), glyph_(glyph) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        FTCardButton::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The glyph square is 60% of the shorter side, centered, and the pen is side/14 but at
        // least 1.5; a 50×40 button gives side 24 and pen about 1.71.
        const double side = std::min(width(), height()) * 0.6;
        const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        // While pressed, the glyph is drawn 30% lighter.
        QPen pen(isDown() ? tint().lighter(130) : tint(), std::max(1.5, side / 14));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double x = box.left(), y = box.top(), s = side;
        // The tray is an open box whose top edge has a gap from 0.3 to 0.7, where the arrow rises
        // out of it with its head at the very top.
        if (glyph_ == TailGlyph::Share) {
            QPainterPath tray;
            tray.moveTo(x + s * 0.3, y + s * 0.4);
            tray.lineTo(x + s * 0.15, y + s * 0.4);
            tray.lineTo(x + s * 0.15, y + s);
            tray.lineTo(x + s * 0.85, y + s);
            tray.lineTo(x + s * 0.85, y + s * 0.4);
            tray.lineTo(x + s * 0.7, y + s * 0.4);
            p.drawPath(tray);
            p.drawLine(QPointF(x + s / 2, y), QPointF(x + s / 2, y + s * 0.65));
            p.drawLine(QPointF(x + s / 2, y), QPointF(x + s * 0.33, y + s * 0.17));
            p.drawLine(QPointF(x + s / 2, y), QPointF(x + s * 0.67, y + s * 0.17));
            // Share has no sheet, so it returns before the sheet is drawn.
            return;
        }
        // A sheet with a folded corner.
        QPainterPath sheet;
        sheet.moveTo(x + s * 0.2, y);
        sheet.lineTo(x + s * 0.6, y);
        // The diagonal from (0.6, 0) to (0.8, 0.2) is the folded corner.
        sheet.lineTo(x + s * 0.8, y + s * 0.2);
        sheet.lineTo(x + s * 0.8, y + s);
        sheet.lineTo(x + s * 0.2, y + s);
        sheet.closeSubpath();
        p.drawPath(sheet);
        if (glyph_ == TailGlyph::Export) {
            // Export: a shaft from 0.3 to 0.8 of the height with the arrow head at its lower end.
            p.drawLine(QPointF(x + s / 2, y + s * 0.3), QPointF(x + s / 2, y + s * 0.8));
            p.drawLine(QPointF(x + s / 2, y + s * 0.8), QPointF(x + s * 0.37, y + s * 0.67));
            p.drawLine(QPointF(x + s / 2, y + s * 0.8), QPointF(x + s * 0.63, y + s * 0.67));
        } else {
            // Import: a plus, with both strokes 0.4 of the side long and crossing at (0.5, 0.58).
            p.drawLine(QPointF(x + s / 2, y + s * 0.38), QPointF(x + s / 2, y + s * 0.78));
            p.drawLine(QPointF(x + s * 0.3, y + s * 0.58), QPointF(x + s * 0.7, y + s * 0.58));
        }
    }

  private:
    TailGlyph glyph_;
};

// The loop is inset 5% left and right and 20% top and bottom, and r is half its height. The upper
// run turns up from the left middle and heads right; the lower run turns down from the right
// middle and heads left. Each run stops 1.2 r short of the opposite end, where its arrow head is.
// The pen is height/12 but at least 2.
void drawRepeatImage(QPainter& p, const QRectF& box, const QColor& color) {
    QPen pen(color, std::max(2.0, box.height() / 12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF loop = box.adjusted(box.width() * 0.05, box.height() * 0.2, -box.width() * 0.05,
                                     -box.height() * 0.2);
    const double r = loop.height() / 2;
    // The upper run goes right, the lower left; each ends in an arrow head.
    QPainterPath upper;
    upper.moveTo(loop.left(), loop.center().y());
    // Qt's negative sweep runs clockwise: from 180° (left) to 90° (top); the lower arc runs from
    // 0° (right) to −90° (bottom).
    upper.arcTo(QRectF(loop.left(), loop.top(), 2 * r, 2 * r), 180, -90);
    upper.lineTo(loop.right() - r * 1.2, loop.top());
    p.drawPath(upper);
    QPainterPath lower;
    lower.moveTo(loop.right(), loop.center().y());
    lower.arcTo(QRectF(loop.right() - 2 * r, loop.top(), 2 * r, 2 * r), 0, -90);
    lower.lineTo(loop.left() + r * 1.2, loop.bottom());
    p.drawPath(lower);
    const double head = r * 0.45;
    const QPointF a(loop.right() - r * 1.2, loop.top());
    p.drawLine(a, a + QPointF(-head, -head));
    p.drawLine(a, a + QPointF(-head, head));
    const QPointF b(loop.left() + r * 1.2, loop.bottom());
    p.drawLine(b, b + QPointF(head, -head));
    p.drawLine(b, b + QPointF(head, head));
}

}  // namespace

// FTChainLinkView -------------------------------------------------------------------------------

FTChainLinkView::FTChainLinkView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chain_link"));
    // Mouse events pass through to the cells underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text("A11yConnectionBetweenTwoTimers", "Connection between 2 timers."));
}

void FTChainLinkView::setHighlighted(bool highlighted) {
    // An unchanged value returns early, so no repaint is queued.
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

// Each call bumps the generation, and only the callback holding the latest one clears the
// highlight. Example: 1 s at t=0 (generation 1), again at t=0.5 (generation 2): the callback at
// 1.0 finds 2 ≠ 1 and leaves it lit, and the one at 1.5 clears it. Without a loop the highlight
// stays on. The QPointer skips the callback if the view is deleted first.
void FTChainLinkView::highlightForDuration(RunLoop* loop, double seconds) {
    setHighlighted(true);
    if (!loop) return;
    const uint64_t generation = ++highlightGeneration_;
    QPointer<FTChainLinkView> self(this);
    loop->postAfter(seconds, [self, generation] {
        if (self && self->highlightGeneration_ == generation) self->setHighlighted(false);
    });
}

void FTChainLinkView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& colors = Theme::colorsFor(this);
    // 3 wide when highlighted, 1 otherwise.
    const double lineWidth = highlighted_ ? 3 : 1;
    QPen pen(highlighted_ ? colors.blue : colors.gray, lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF bounds = rect();
    // A strip at most 3 high gets a horizontal line; otherwise a strip at most 3 wide gets a
    // vertical one. These are the shapes chainLinkRect returns within a row and for a one-column
    // chain; when both sides are ≤ 3, the line is horizontal.
    if (height() <= 3 || width() <= 3) {
        if (height() <= 3)
            p.drawLine(QPointF(bounds.left(), bounds.center().y()),
                       QPointF(bounds.right(), bounds.center().y()));
        else
            p.drawLine(QPointF(bounds.center().x(), bounds.top()),
                       QPointF(bounds.center().x(), bounds.bottom()));
        return;
    }
    // Inset by half the pen so the stroke is not clipped at the sides. The control points sit a
    // quarter height beyond the top and bottom, which makes the S leave and arrive almost
    // vertically.
    const QRectF g = bounds.adjusted(lineWidth / 2, -bounds.height() / 4, -lineWidth / 2,
                                     bounds.height() / 4);
    QPainterPath curve;
    // Left to right, the curve starts at the top right, the end of one row, and ends at the bottom
    // left, the start of the next; right to left mirrors this.
    if (layoutDirection() == Qt::RightToLeft) {
        curve.moveTo(g.left(), bounds.top());
        curve.cubicTo(QPointF(g.left(), g.bottom()), QPointF(g.right(), g.top()),
                      QPointF(g.right(), bounds.bottom()));
    } else {
        curve.moveTo(g.right(), bounds.top());
        curve.cubicTo(QPointF(g.right(), g.bottom()), QPointF(g.left(), g.top()),
                      QPointF(g.left(), bounds.bottom()));
    }
    p.drawPath(curve);
}

// c is 4% of the card's width. Within a row, the link is a strip 3 high that starts c inside the
// card's trailing edge and crosses itemSpacing plus c. Example: card (0, 0, 100, 120) with
// itemSpacing 10 gives c 4, width 18, left 96, centered at y 60.
QRect chainLinkRect(const QRect& card, int cellIndex, int cellsPerRow, double itemSpacing,
                    double lineSpacing, bool rightToLeft) {
    const double w = card.width();
    const double c = 0.04 * w;
    const QRectF r(card);
    // Zero or negative cellsPerRow gives an empty rect before the modulo below, which would divide
    // by zero.
    if (cellsPerRow <= 0) return {};
    // An index that is not the last in its row links sideways; (2 + 1) % 3 == 0 makes index 2 of 3
    // per row link downward.
    if ((cellIndex + 1) % cellsPerRow != 0) {
        const double width = itemSpacing + 2 * c;
        const double left = rightToLeft ? r.left() + c - width : r.right() - c;
        return QRectF(left, r.center().y() - 1.5, width, 3).toRect();
    }
    // The downward link starts c above the card's bottom and covers lineSpacing plus c on each
    // side.
    const double top = r.bottom() - c;
    const double height = lineSpacing + 2 * c;
    if (cellsPerRow == 1) return QRectF(r.center().x() - 1.5, top, 3, height).toRect();
    // The link runs from 44 past the first column's center to 44 short of this card's center.
    // Example: w 100, spacing 10, 3 per row, center x 250 gives width 220 − 88 = 132 and a span of
    // 74 to 206, where the first column's center is 30.
    const double width = (w + itemSpacing) * (cellsPerRow - 1) - 88;
    const double trailing = rightToLeft ? r.center().x() + 44 : r.center().x() - 44;
    const double left = rightToLeft ? trailing : trailing - width;
    return QRectF(left, top, width, height).toRect();
}

// FTChainTailCell ---------------------------------------------------------------------------------

FTChainTailCell::FTChainTailCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chain_tail"));
    auto makeButton = [this](FTCardButton* button, const char* name, const QString& label) {
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(label);
        button->setToolTip(label);
        return button;
    };
    addButton_ = makeButton(new FTCardButton(this), "chain_add",
                            text("A11yAddANewTimerButton", "Add a new timer"));
    addButton_->setIconKind(IconKind::Plus);
    exportButton_ = makeButton(new TailIconButton(TailGlyph::Export, this), "chain_export",
                               text("A11yExportToFile", "Export to file"));
    shareButton_ = makeButton(new TailIconButton(TailGlyph::Share, this), "chain_share",
                              text("A11yShareThisChainButton", "Share this timer chain"));
    importButton_ = makeButton(new TailIconButton(TailGlyph::Import, this), "chain_import",
                               text("A11yImportFromFile", "Import from file"));
    repeatButton_ = makeButton(new FTCardButton(this), "chain_repeat",
                               FTTimerChainsCollection::repeatListTitle());
    repeatButton_->setTitlePixelSize(18);
    moveToTopButton_ = makeButton(new FTCardButton(this), "chain_move_to_top",
                                  text("MoveChainToTop", "Move Chain To Top"));
    moveToBottomButton_ = makeButton(new FTCardButton(this), "chain_move_to_bottom",
                                     text("MoveChainToBottom", "Move Chain To Bottom"));
    deleteButton_ = makeButton(new FTCardButton(this), "chain_delete",
                               text("DeleteChain", "Delete Chain"));
    // Only these three show their label as text. The other buttons keep it as tooltip and
    // accessible name, and the repeat button's text is the counter from setRepeatText.
    for (FTCardButton* b : {moveToTopButton_, moveToBottomButton_, deleteButton_}) {
        b->setText(b->accessibleName());
        b->setLines(1);
        // The card's text buttons start at 20 pixels: 0.7 of that keeps "Move Chain To
        // Bottom" on one line in a default-size cell.
        b->setMinimumScale(0.7);
    }

    // Every button forwards its click through tell(), passing this cell as the sender.
    connect(addButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapAddButtonInTailCell(this); }); });
    connect(exportButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapExportButtonInTailCell(this); }); });
    connect(shareButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapShareButtonInTailCell(this); }); });
    connect(importButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapImportButtonInTailCell(this); }); });
    connect(repeatButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapRepeatButtonInTailCell(this); }); });
    connect(moveToTopButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapMoveToTopButtonInTailCell(this); }); });
    connect(moveToBottomButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapMoveToBottomButtonInTailCell(this); }); });
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { tell([this](auto* d) { d->didTapDeleteButtonInTailCell(this); }); });
    setEditing(false, false);
    recolor();
}

void FTChainTailCell::setEditing(bool editing, bool isLastChain) {
    editing_ = editing;
    isLastChain_ = isLastChain;
    // forState decides visibility; the constructor calls this with (false, false), so the buttons
    // start in that state.
    const auto shown = FTChainTailButtons::forState(editing, isLastChain);
    addButton_->setVisible(shown.add);
    exportButton_->setVisible(shown.exportAndShare);
    shareButton_->setVisible(shown.exportAndShare);
    importButton_->setVisible(shown.import);
    repeatButton_->setVisible(shown.repeat);
    moveToTopButton_->setVisible(shown.moveAndDelete);
    moveToBottomButton_->setVisible(shown.moveAndDelete);
    deleteButton_->setVisible(shown.moveAndDelete);
    // relayout runs after the visibility changes because it splits the icon row among the shown
    // icons only.
    relayout();
    update();
}

void FTChainTailCell::setRepeatText(const QString& counter, const QString& accessibilityValue) {
    repeatButton_->setText(counter);
    repeatButton_->setAccessibleDescription(accessibilityValue);
}

// Used by both relayout and paintEvent, so the buttons and the drawn panel share one rect.
QRectF FTChainTailCell::panelRect() const {
    QRectF panel(0, 0, width() * kPanelScale, height() * kPanelScale);
    panel.moveCenter(QRectF(rect()).center());
    return panel;
}

void FTChainTailCell::relayout() {
    const QRectF panel = panelRect();
    // The icon row across the top half, 24 narrower than the panel; the shown icons share it.
    QList<FTCardButton*> icons;
    for (FTCardButton* b : {addButton_, exportButton_, shareButton_, importButton_})
        if (!b->isHidden()) icons.append(b);
    const QRectF row(panel.left() + 12, panel.top(), panel.width() - 24, panel.height() / 2);
    // Example: a 184-wide panel with three shown icons gives each (184 − 24) / 3 ≈ 53.3 pixels;
    // with none shown the loop does not run.
    for (int i = 0; i < icons.size(); ++i) {
        const double each = row.width() / icons.size();
        icons[i]->setGeometry(
            QRectF(row.left() + each * i, row.top() + row.height() * 0.15, each,
                   row.height() * 0.7)
                .toRect());
    }
    // The counter over the repeat image: 0.8 of the panel wide, 0.4 high, from its middle.
    const QRectF image(panel.center().x() - panel.width() * 0.4, panel.center().y(),
                       panel.width() * 0.8, panel.height() * 0.4);
    // Centered across the panel and starting at its vertical middle, in the lower half below the
    // icon row.
    repeatButton_->setGeometry(image.toRect());
    // The editing buttons stacked from 16 below the top to 16 above the bottom.
    const QRectF stack = panel.adjusted(4, 16, -4, -16);
    // Three equal slots: a 230-high panel leaves 198, so 66 each. All three are placed every time;
    // setEditing decides whether they are seen.
    const double each = stack.height() / 3;
    int i = 0;
    for (FTCardButton* b : {moveToTopButton_, moveToBottomButton_, deleteButton_})
        b->setGeometry(QRectF(stack.left(), stack.top() + each * i++, stack.width(), each).toRect());
}

void FTChainTailCell::recolor() {
    const ThemeColors& colors = Theme::colorsFor(this);
    // Every button but delete takes the blue tint; delete is red.
    for (FTCardButton* b : {addButton_, exportButton_, shareButton_, importButton_, repeatButton_,
                            moveToTopButton_, moveToBottomButton_}) {
        b->setTint(colors.blue);
        b->setTextColor(colors.blue);
    }
    deleteButton_->setTint(colors.red);
    deleteButton_->setTextColor(colors.red);
    update();
}

void FTChainTailCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& colors = Theme::colorsFor(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.secondaryBackground);
    const QRectF panel = panelRect();
    p.drawRoundedRect(panel, kPanelCornerRadius, kPanelCornerRadius);
    // Drawn behind the repeat button, in its rect and at 25% alpha, only while it is shown; the
    // button, a child widget, paints over it.
    if (!repeatButton_->isHidden()) {
        QColor faint = colors.blue;
        faint.setAlphaF(0.25f);
        drawRepeatImage(p, QRectF(repeatButton_->geometry()), faint);
    }
}

// The panel scales with the cell, so every resize places the buttons again.
void FTChainTailCell::resizeEvent(QResizeEvent*) {
    relayout();
}

void FTChainTailCell::changeEvent(QEvent* event) {
    // The tints are set on each button one by one, so they are refreshed here on a palette change.
    if (event->type() == QEvent::PaletteChange) recolor();
    QWidget::changeEvent(event);
}

// FTChainCellFooterView -----------------------------------------------------------------------------

FTChainCellFooterView::FTChainCellFooterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chain_footer"));
    // Like the link view, it lets clicks through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text("A11ySeparatorBetweenChains", "Separator between two timer chains"));
}

void FTChainCellFooterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::colorsFor(this).gray, 1));
    p.setBrush(Qt::NoBrush);
    const double w = width();
    const double h = 16;
    const double top = 12;
    // About one wave per 40 pixels and at least one: a width of 200 gives 5, and a width of 10
    // gives 1.
    const int n = std::max(1, int(std::lround(w / 40)));
    QPainterPath wave;
    wave.moveTo(0, top + h / 2);
    // Each cubic runs from the middle line to the middle line, with control points at the top (y
    // 12) and the bottom (y 28), so the wave stays in that 16-pixel band.
    for (int j = 1; j <= n; ++j)
        wave.cubicTo(QPointF(w * (j - 0.55) / n, top), QPointF(w * (j - 0.45) / n, top + h),
                     QPointF(w * j / n, top + h / 2));
    p.drawPath(wave);
}

}  // namespace tarnwick
