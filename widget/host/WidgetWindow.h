#pragma once

#include <QPoint>
#include <QWidget>

class QMenu;
#include <optional>

#include "widget/ShortcutViews.h"
#include "widget/host/WidgetStore.h"

namespace quendle {

class LinkOpener;

// The light or dark appearance of the desktop, from the palette of `widget`.
Appearance appearanceOf(const QWidget& widget);

// One widget on the desktop: draws its WidgetView at the screen's scale in the desktop's light or
// dark appearance, opens the link under a click, moves when dragged, and offers configure and
// remove in its context menu. Main thread.
class WidgetWindow : public QWidget {
    Q_OBJECT
  public:
    WidgetWindow(PlacedWidget widget, LinkOpener& opener, ShortcutStrings strings);

    const PlacedWidget& widget() const { return widget_; }
    void setConfiguration(const WidgetConfiguration& configuration);

  signals:
    // After a drag ended: the new top left corner.
    void moved(const QString& id, const QPoint& position);
    void configureRequested(const QString& id);
    void removeRequested(const QString& id);
    // While the context menu is being built, after configure and remove: the host adds its own
    // entries (connect directly).
    void contextMenuOpening(QMenu* menu);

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
    std::optional<QPoint> pressedAt_;  // widget coordinates of the press
    bool dragging_ = false;
};

}  // namespace quendle
