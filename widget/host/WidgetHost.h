#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "widget/ShortcutStrings.h"
#include "widget/host/WidgetStore.h"

class QMenu;
class QSystemTrayIcon;

namespace quendle {

class DesktopPlacement;
class LinkOpener;
class WidgetWindow;

// The desktop host: one window per configured widget, a tray menu to add, configure and remove
// them, and the configuration file kept up to date after every change. Main thread.
class WidgetHost : public QObject {
    Q_OBJECT
  public:
    WidgetHost(WidgetStore store, LinkOpener& opener, DesktopPlacement& placement,
               ShortcutStrings strings);
    ~WidgetHost() override;

    // Reads the configuration file and shows its widgets. On the very first start (no file)
    // one hybrid widget is added. A damaged file is reported (stderr and the tray) and set aside.
    void start();

    QString addWidget(WidgetKind kind, WidgetFamily family);
    void removeWidget(const QString& id);
    // Opens the configuration dialog of a widget; the change is shown and saved when accepted.
    void configureWidget(const QString& id);

    std::vector<WidgetWindow*> windows() const;
    // The last problem reported (damaged file, failed save), for the tray and for tests.
    QString lastProblem() const { return lastProblem_; }

  private:
    WidgetWindow* showWidget(const PlacedWidget& widget);
    void save();
    void report(const QString& problem);
    void rebuildTrayMenu();
    // One "Add …" entry per kind and family; the tray and each widget's menu offer them.
    void addWidgetActions(QMenu& menu);
    std::vector<PlacedWidget> placedWidgets() const;

    WidgetStore store_;
    LinkOpener& opener_;
    DesktopPlacement& placement_;
    ShortcutStrings strings_;
    std::vector<QPointer<WidgetWindow>> windows_;
    std::unique_ptr<QMenu> trayMenu_;
    QSystemTrayIcon* tray_ = nullptr;
    QString lastProblem_;
};

}  // namespace quendle
