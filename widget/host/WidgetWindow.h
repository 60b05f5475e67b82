#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

#include "widget/ShortcutViews.h"
#include "widget/host/WidgetStore.h"

namespace quendle {

class LinkOpener;

// One widget on the desktop: draws its WidgetView at the screen's scale, opens the link under a
// click, moves when dragged, and offers configure and remove in its context menu. Main thread.
class WidgetWindow : public QWidget {
    Q_OBJECT
public:
    WidgetWindow(PlacedWidget widget, LinkOpener& opener, ShortcutStrings strings, Appearance appearance);

    const PlacedWidget& widget() const { return widget_; }
    void setConfiguration(const WidgetConfiguration& configuration);

signals:
    // After a drag ended: the new top left corner.
    void moved(const QString& id, const QPoint& position);
    void configureRequested(const QString& id);
    void removeRequested(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    WidgetView view() const;

    PlacedWidget widget_;
    LinkOpener& opener_;
    ShortcutStrings strings_;
    Appearance appearance_;
    std::optional<QPoint> pressedAt_;  // widget coordinates of the press
    bool dragging_ = false;
};

}  // namespace quendle
