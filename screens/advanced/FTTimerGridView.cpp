/*
 * Lays out square item widgets in a vertically scrolling grid, and lets them be reordered by
 * dragging. geometryForWidth turns a width into an inset, side, column count and spacing. relayout
 * stores that geometry, sizes the content widget, and places each item using itemRect. Resizes of
 * the area or the viewport call relayout again. While arranging is on, an event filter on every
 * item follows press, move and release. It moves the dragged item by hand, and on release it snaps
 * the item back and emits moveRequested(from, to), so the owner can reorder and call setItems.
 */
#include "screens/advanced/FTTimerGridView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

namespace tarnwick {

namespace {

// The vertical gap between rows; kContentInset is the margin above the first row and below the
// last.
constexpr double kLineSpacing = 20;
constexpr double kContentInset = 20;

}  // namespace

// Example: width 400 and visibleWidth 385 give inset 7.5, usable 385, side 192 and 2 columns. Then
// shown = 370, side becomes min(192, 185) = 185 and spacing is 0. Width 800 with no scroll bar
// gives inset 11, side 220, 3 columns and spacing (778 − 660) / 2 = 59.
FTTimerGridView::Geometry FTTimerGridView::geometryForWidth(double width, double visibleWidth) {
    Geometry g;
    g.inset = width < 375 ? 0 : width < 414 ? 7.5 : 11;
    const double usable = std::max(0.0, width - 2 * g.inset);
    g.side = std::max(160.0, std::min(220.0, std::floor(usable / 2)));
    // A width narrower than one side still gives one column. Width 300 gives side 160 and 1
    // column.
    g.columns = std::max(1, int(std::floor(usable / g.side)));
    const double shown =
        visibleWidth < 0 ? usable : std::max(0.0, std::min(width, visibleWidth) - 2 * g.inset);
    // This shrinks only: the side never grows past the value that decided the columns, and a zero
    // shown width gives a side of 0.
    g.side = std::min(g.side, std::floor(shown / g.columns));
    g.itemSpacing =
        g.columns > 1 ? std::max(0.0, (shown - g.columns * g.side) / (g.columns - 1)) : 0;
    return g;
}

// The content widget is not resizable, so its size comes only from relayout. Horizontal scrolling
// is off because the columns always fit the width.
FTTimerGridView::FTTimerGridView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("timer_grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("timer_grid_content"));
    content->setAutoFillBackground(false);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

// Items that leave the list lose the filter and are hidden, but they are not deleted. Items that
// stay keep their widgets and only move.
void FTTimerGridView::setItems(const QList<QWidget*>& items) {
    for (QWidget* old : items_) {
        if (!items.contains(old) && old) {
            old->removeEventFilter(this);
            old->hide();
        }
    }
    items_ = items;
    for (QWidget* item : items_) {
        // New items are reparented into the content widget so they scroll with it. Each one gets
        // the filter that drives dragging.
        if (item->parentWidget() != widget()) item->setParent(widget());
        item->installEventFilter(this);
        item->show();
    }
    relayout();
}

// Switching either way drops any press or drag in progress, so a half-finished drag never carries
// over.
void FTTimerGridView::setArranging(bool arranging) {
    arranging_ = arranging;
    dragged_ = nullptr;
    dragging_ = false;
}

// Example: with 2 columns, index 5 is column 1 and row 2. It lands at x = inset + side + spacing
// and y = 20 + 2 × (side + 20).
QRect FTTimerGridView::itemRect(int index) const {
    const int column = index % geometry_.columns;
    const int row = index / geometry_.columns;
    const double x = geometry_.inset + column * (geometry_.side + geometry_.itemSpacing);
    const double y = kContentInset + row * (geometry_.side + kLineSpacing);
    return QRectF(x, y, geometry_.side, geometry_.side).toRect();
}

void FTTimerGridView::ensureItemVisible(int index) {
    const QRect r = itemRect(index);
    ensureVisible(r.center().x(), r.center().y(), r.width() / 2, r.height() / 2);
}

// The column is clamped to the existing columns, and a point in the spacing after a column counts
// as that column because of the truncation. The row has no upper bound here, so callers clamp the
// result to the item count.
int FTTimerGridView::slotAt(const QPoint& p) const {
    const int column =
        std::clamp(int((p.x() - geometry_.inset) / (geometry_.side + geometry_.itemSpacing)), 0,
                   geometry_.columns - 1);
    const int row = std::max(0, int((p.y() - kContentInset) / (geometry_.side + kLineSpacing)));
    return row * geometry_.columns + column;
}

void FTTimerGridView::relayout() {
    const int width = viewport()->width();
    // The grid's whole width decides the columns; the viewport's, the room they get.
    geometry_ = geometryForWidth(this->width(), width);
    // Rows round up: 5 items in 2 columns make 3 rows. With side 185 the content is 40 + 555 + 40
    // = 635 high, and it is never shorter than the viewport.
    const int rows =
        items_.isEmpty() ? 0 : int((items_.size() + geometry_.columns - 1) / geometry_.columns);
    const int height =
        int(2 * kContentInset + rows * geometry_.side + std::max(0, rows - 1) * kLineSpacing);
    widget()->resize(width, std::max(height, viewport()->height()));
    for (int i = 0; i < items_.size(); ++i) {
        // While a drag is in progress, the dragged item is left where the pointer put it rather
        // than snapped back to its slot.
        if (items_[i] == dragged_ && dragging_) continue;
        items_[i]->setGeometry(itemRect(i));
    }
}

void FTTimerGridView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

bool FTTimerGridView::viewportEvent(QEvent* event) {
    // The check on the content width stops a resize that changes nothing from laying the grid out
    // again.
    if (event->type() == QEvent::Resize && widget() && widget()->width() != viewport()->width())
        relayout();
    return QScrollArea::viewportEvent(event);
}

bool FTTimerGridView::eventFilter(QObject* watched, QEvent* event) {
    auto* item = qobject_cast<QWidget*>(watched);
    // Outside arranging, or for widgets not in the list, events pass through untouched.
    if (!arranging_ || !item || !items_.contains(item))
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            dragged_ = item;
            dragging_ = false;
            // pressOffset_ is the grab point inside the item, and pressPosition_ is the same point
            // in content coordinates. Consuming the press keeps the item's own click handling from
            // running while arranging.
            pressOffset_ = mouse->position().toPoint();
            pressPosition_ = item->mapTo(widget(), pressOffset_);
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragged_ || dragged_ != item) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = item->mapTo(widget(), mouse->position().toPoint());
            // Movement shorter than the platform's drag distance is swallowed, so a plain click
            // never starts a drag.
            if (!dragging_ &&
                (at - pressPosition_).manhattanLength() < QApplication::startDragDistance())
                return true;
            dragging_ = true;
            item->raise();
            // The item is moved so that the grab point stays under the pointer, and raise() draws
            // it above its neighbours.
            item->move(at - pressOffset_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!dragged_ || dragged_ != item) break;
            const bool moved = dragging_;
            const int from = int(items_.indexOf(item));
            // The target is the slot under the item's centre, clamped to the last index so a drop
            // below the final row means "last".
            const int to = std::clamp(slotAt(item->geometry().center()), 0, int(items_.size()) - 1);
            dragged_ = nullptr;
            dragging_ = false;
            // relayout runs after the drag state is cleared, so the item first snaps back to its
            // old slot. The owner then reorders in answer to the signal.
            relayout();
            // A click without a drag, or a drop on its own slot, emits nothing.
            if (moved && from >= 0 && to != from) emit moveRequested(from, to);
            return true;
        }
        default:
            break;
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace tarnwick
