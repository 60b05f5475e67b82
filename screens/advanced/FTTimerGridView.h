#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

namespace tarnwick {

// Square items in rows, as many per row as the width holds: side s = max(160, min(220,
// floor((w − 2i) / 2))) with the side inset i = 0 below a width of 375, 7.5 below 414, else 11;
// the room left in a row is shared out between its items; 20 between rows and 20 above and
// below the content. Scrolls vertically. While arranging, an item dragged with the mouse is
// dropped at the slot under its centre (moveRequested). Thread: the GUI thread.
class FTTimerGridView final : public QScrollArea {
    Q_OBJECT
  public:
    struct Geometry {
        double inset = 0;
        double side = 0;
        int columns = 1;
        double itemSpacing = 0;
    };
    // The rows for a grid `width` wide of which `visibleWidth` shows (less when a vertical
    // scroll bar takes its part; negative: all of it). The scroll bar changes neither the
    // columns nor the insets: the items shrink to fit instead, so that a window keeps its
    // columns when its list grows past its height.
    static Geometry geometryForWidth(double width, double visibleWidth = -1);

    explicit FTTimerGridView(QWidget* parent = nullptr);

    // The items in order; the grid takes ownership of new ones and deletes none it is not told
    // to (items removed from the list are hidden, their owner deletes them).
    void setItems(const QList<QWidget*>& items);
    const QList<QWidget*>& items() const { return items_; }
    // Items that can be dragged while arranging (cards; not the add cell).
    void setArranging(bool arranging);
    bool isArranging() const { return arranging_; }
    // Where item `index` sits in the content, and that content.
    QRect itemRect(int index) const;
    QWidget* content() const { return widget(); }
    // Scrolls so that item `index` is visible.
    void ensureItemVisible(int index);

  Q_SIGNALS:
    void moveRequested(int from, int to);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // The viewport narrows when the scroll bar appears: the rows follow.
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void relayout();
    int slotAt(const QPoint& contentPoint) const;

    QList<QWidget*> items_;
    Geometry geometry_;
    bool arranging_ = false;
    QPointer<QWidget> dragged_;
    QPoint pressOffset_;
    QPoint pressPosition_;
    bool dragging_ = false;
};

}  // namespace tarnwick
