/*
 * Runs the desktop side: loads the stored widgets, opens a window for each one, and saves the full
 * list again after every add, remove, move or accepted configuration. windows_ holds QPointers, so
 * a window deleted elsewhere reads as null and is skipped. The tray menu and each window's context
 * menu both offer the add actions. Without a tray, the context menu also offers Quit, and problems
 * go to a message box instead of a tray message.
 */
#include "widget/host/WidgetHost.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUuid>
#include <cstdio>

#include "widget/ShortcutWidgets.h"
#include "widget/host/ConfigurationDialog.h"
#include "widget/host/DesktopPlacement.h"
#include "widget/host/WidgetWindow.h"

namespace quendle {

namespace {

// The tray's icon: the hybrid widget's default buttons, drawn small.
QIcon trayIcon(const ShortcutStrings& strings) {
    // Rendered at ratio 1, one physical pixel per device-independent pixel of the circular family.
    const WidgetView view(newConfiguration(WidgetKind::Single), WidgetFamily::AccessoryCircular,
                          Appearance::Light, strings);
    return QIcon(QPixmap::fromImage(view.render(1)));
}

}  // namespace

WidgetHost::WidgetHost(WidgetStore store, LinkOpener& opener, DesktopPlacement& placement,
                       ShortcutStrings strings)
    : store_(std::move(store)),
      opener_(opener),
      placement_(placement),
      strings_(std::move(strings)) {}

// Deletes each window that is still alive; entries whose window is gone are null, and deleting
// null does nothing.
WidgetHost::~WidgetHost() {
    for (const QPointer<WidgetWindow>& window : windows_) delete window.data();
}

void WidgetHost::start() {
    // With a tray there is an icon and a menu; the menu has no parent, so trayMenu_ owns it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(trayIcon(strings_), this);
        trayMenu_ = std::make_unique<QMenu>();
        tray_->setContextMenu(trayMenu_.get());
        tray_->setToolTip(QStringLiteral("Quendle"));
        tray_->show();
    } else {
        std::fprintf(
            stderr,
            "quendle: no system tray here; a widget's right-click menu adds, removes and quits\n");
    }
    StoredWidgets stored = store_.load();
    // A load problem is reported, but the widgets that were read are still shown; a non-empty
    // movedAsideTo is appended to the message.
    if (!stored.problem.isEmpty()) {
        report(stored.problem + (stored.movedAsideTo.isEmpty()
                                     ? QString()
                                     : QStringLiteral("; kept as %1").arg(stored.movedAsideTo)));
    }
    for (const PlacedWidget& widget : stored.widgets) showWidget(widget);
    // Only when no store file existed, one hybrid medium widget is added, and addWidget saves the
    // list.
    if (!stored.fileExisted) addWidget(WidgetKind::Hybrid, WidgetFamily::SystemMedium);
    rebuildTrayMenu();
}

QString WidgetHost::addWidget(WidgetKind kind, WidgetFamily family) {
    PlacedWidget widget;
    // A new random id without braces, which removeWidget and configureWidget later match against.
    widget.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    widget.configuration = newConfiguration(kind);
    widget.family = family;
    // Without a primary screen, the area is 800 × 600 from the origin.
    const QRect area = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 800, 600);
    // New windows cascade 24 pixels apart, starting 40 in, and the pattern repeats after ten. With
    // 3 windows shown, the new one lands at 112, 112 from the area's top left.
    const int step = 24 * int(windows_.size() % 10);
    widget.position = area.topLeft() + QPoint(40 + step, 40 + step);
    showWidget(widget);
    save();
    rebuildTrayMenu();
    return widget.id;
}

void WidgetHost::removeWidget(const QString& id) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        // Null entries, whose window is already gone, are skipped.
        if (*it && (*it)->widget().id == id) {
            delete it->data();
            // erase invalidates it, so the loop stops at the first match.
            windows_.erase(it);
            break;
        }
    }
    // Saves and rebuilds the menu even when no window had the id.
    save();
    rebuildTrayMenu();
}

void WidgetHost::configureWidget(const QString& id) {
    for (const QPointer<WidgetWindow>& window : windows_) {
        if (!window || window->widget().id != id) continue;
        // Opened modally on the current configuration; Cancel changes nothing and saves nothing.
        ConfigurationDialog dialog(window->widget().configuration, window->widget().family,
                                   strings_, appearanceOf(*window));
        if (dialog.exec() == QDialog::Accepted) {
            window->setConfiguration(dialog.configuration());
            save();
        }
        return;
    }
}

std::vector<WidgetWindow*> WidgetHost::windows() const {
    std::vector<WidgetWindow*> result;
    for (const QPointer<WidgetWindow>& window : windows_)
        if (window) result.push_back(window.data());
    return result;
}

WidgetWindow* WidgetHost::showWidget(const PlacedWidget& widget) {
    auto* window = new WidgetWindow(widget, opener_, strings_);
    // The placement hints are set before show(), as DesktopPlacement requires.
    placement_.keepOnDesktop(*window);
    if (widget.position) window->move(*widget.position);
    // A move saves the whole list, because placedWidgets reads every window's position.
    connect(window, &WidgetWindow::moved, this, [this] { save(); });
    // Queued, so configuring and removing run after the window's own signal emission returns;
    // removeWidget deletes the window, which must not happen while that window is still emitting.
    connect(window, &WidgetWindow::configureRequested, this, &WidgetHost::configureWidget,
            Qt::QueuedConnection);
    connect(window, &WidgetWindow::removeRequested, this, &WidgetHost::removeWidget,
            Qt::QueuedConnection);
    // Each context menu gets the add actions, plus Quit only when there is no tray to carry it.
    connect(window, &WidgetWindow::contextMenuOpening, this, [this](QMenu* menu) {
        menu->addSeparator();
        addWidgetActions(*menu);
        if (!tray_) {
            menu->addSeparator();
            menu->addAction(strings_.text(QStringLiteral("QuendleQuit"), QStringLiteral("Quit")),
                            qApp, &QCoreApplication::quit);
        }
    });
    windows_.emplace_back(window);
    window->show();
    return window;
}

void WidgetHost::addWidgetActions(QMenu& menu) {
    for (const WidgetDeclaration& declaration : ShortcurtsWidgets()) {
        // One action per kind and family in declaration order. Here that makes three: the hybrid
        // in medium, the single in small, and the single in circular with the "(compact)" suffix.
        for (WidgetFamily family : declaration.supportedFamilies) {
            QString title =
                strings_.fill(QStringLiteral("QuendleAddWidgetTemplate"),
                              QStringLiteral("Add “%@”"), declaration.displayName(strings_));
            if (family == WidgetFamily::AccessoryCircular)
                title += QLatin1Char(' ') + strings_.text(QStringLiteral("QuendleCompactSuffix"),
                                                          QStringLiteral("(compact)"));
            QAction* action = menu.addAction(
                title, this, [this, kind = declaration.kind, family] { addWidget(kind, family); });
            action->setToolTip(declaration.description(strings_));
        }
    }
}

std::vector<PlacedWidget> WidgetHost::placedWidgets() const {
    std::vector<PlacedWidget> widgets;
    for (WidgetWindow* window : windows()) {
        PlacedWidget widget = window->widget();
        // The window's current position replaces the stored one, so saves follow drags.
        widget.position = window->pos();
        widgets.push_back(widget);
    }
    return widgets;
}

void WidgetHost::save() {
    if (const QString problem = store_.save(placedWidgets()); !problem.isEmpty()) report(problem);
}

void WidgetHost::report(const QString& problem) {
    // Kept in lastProblem_ as well as shown.
    lastProblem_ = problem;
    std::fprintf(stderr, "quendle: %s\n", qPrintable(problem));
    if (tray_) {
        tray_->showMessage(QStringLiteral("Quendle"), problem, QSystemTrayIcon::Warning);
    } else if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quendle"), problem);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
}

void WidgetHost::rebuildTrayMenu() {
    // Without a tray there is no menu to rebuild.
    if (!trayMenu_) return;
    trayMenu_->clear();
    addWidgetActions(*trayMenu_);
    trayMenu_->addSeparator();
    const std::vector<WidgetWindow*> shown = windows();
    // Windows are numbered from 1 in the order shown, e.g. "2. " followed by the second window's
    // title. The actions capture the id, not the window, and look the window up when chosen.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QString id = shown[i]->widget().id;
        QMenu* submenu =
            trayMenu_->addMenu(QStringLiteral("%1. %2").arg(i + 1).arg(shown[i]->windowTitle()));
        submenu->addAction(
            strings_.text(QStringLiteral("QuendleConfigureWidget"), QStringLiteral("Configure…")),
            this, [this, id] { configureWidget(id); });
        submenu->addAction(
            strings_.text(QStringLiteral("QuendleRemoveWidget"), QStringLiteral("Remove")), this,
            [this, id] { removeWidget(id); });
    }
    trayMenu_->addSeparator();
    trayMenu_->addAction(strings_.text(QStringLiteral("QuendleQuit"), QStringLiteral("Quit")), qApp,
                         &QCoreApplication::quit);
}

}  // namespace quendle
