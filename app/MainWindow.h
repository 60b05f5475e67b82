#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;
class QAbstractButton;
class QHBoxLayout;

namespace tarnwick {

// A tab bar at the bottom of the window with the tabs' pages above it, as a phone shows its
// application's sections: each tab is an icon over a title, the selected one tinted with its
// selected icon, and an optional badge (a short text in a red capsule) over its icon.
// Thread: the GUI thread.
class TabBarController final : public QWidget {
    Q_OBJECT
public:
    explicit TabBarController(QWidget* parent = nullptr);

    // Adds a page; the first one added is selected. Returns its index.
    int addTab(QWidget* page, const QString& title, const QIcon& icon, const QIcon& selectedIcon,
               const QString& objectName);
    int count() const { return int(tabs_.size()); }
    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    QWidget* page(int index) const;
    QAbstractButton* button(int index) const;

    // Replaces a tab's icons (after a change of appearance).
    void setIcons(int index, const QIcon& icon, const QIcon& selectedIcon);
    // Empty removes the badge.
    void setBadge(int index, const QString& text);
    QString badge(int index) const;

Q_SIGNALS:
    void currentChanged(int index);

private:
    class TabButton;
    struct Tab {
        TabButton* button;
        QIcon icon;
        QIcon selectedIcon;
    };
    void refresh();

    QStackedWidget* pages_;
    QWidget* bar_;
    QHBoxLayout* barLayout_;
    QList<Tab> tabs_;
    int current_ = -1;
};

// The tab icon of the quick timer: a lightning bolt in a circle, outlined or (selected) filled.
QIcon boltCircleIcon(bool filled, const QColor& tint);
// The tab icon of the advanced timers: four rounded squares, outlined or (selected) filled.
QIcon cardGridIcon(bool filled, const QColor& tint);
// The timer chains' tab: two chain links in a circle, outlined or filled.
QIcon linkCircleIcon(bool filled, const QColor& tint);

// The main window: phone-like proportions, resizable, its size kept in `sizeSettingsPath` (an
// INI file) from one run to the next. It reports whether it went to the background (hidden or
// minimized) or came back. Closing it asks `keepsRunningOnClose`: when true (a timer runs) the
// window hides instead and `closedToBackground` is sent; otherwise `closeRequested` is sent and
// the owner quits. The application's state follows all of its windows (ApplicationWindows).
// Thread: the GUI thread.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 760;
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 560;

    explicit MainWindow(const QString& sizeSettingsPath, QWidget* parent = nullptr);

    TabBarController* tabs() const { return tabs_; }
    void setKeepsRunningOnClose(std::function<bool()> keepsRunning) { keepsRunningOnClose_ = std::move(keepsRunning); }
    // Shows, raises and activates the window, from the tray or minimized. A window presented
    // over it (the full-screen view) that is shown stays over it: the newest is raised last.
    void bringToFront();
    // The newest window presented over this one that is shown and not minimized, or none.
    QWidget* presentedWindow() const;

Q_SIGNALS:
    // Hidden (to the tray) or minimized; and back.
    void enteredBackground();
    void enteredForeground();
    void closedToBackground();
    void closeRequested();
    // The first frame of the window was drawn.
    void firstFramePainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setInBackground(bool background);

    TabBarController* tabs_;
    QSettings sizeSettings_;
    std::function<bool()> keepsRunningOnClose_;
    bool inBackground_ = false;
    bool painted_ = false;
};

// Whether the user has a window of the application in front of them: the main window or a
// window it owns (the full-screen view, a dialog) is shown and not minimized, whichever window
// of the desktop has the keyboard focus. Menus, tool tips and other pop-ups do not count. The
// change is sent once the window events that caused it have been handled, so a window that
// replaces another in one go (one full-screen view closed for the next) sends nothing.
// Thread: the GUI thread.
class ApplicationWindows final : public QObject {
    Q_OBJECT
public:
    explicit ApplicationWindows(QWidget* mainWindow, QObject* parent = nullptr);
    ~ApplicationWindows() override;

    bool anyShown() const { return anyShown_; }
    // Whether `window` is the main window or one it owns.
    bool owns(const QWidget* window) const;

Q_SIGNALS:
    void anyShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recount();
    bool countAnyShown() const;

    QPointer<QWidget> mainWindow_;
    bool anyShown_ = false;
    bool recountPosted_ = false;
};

}  // namespace tarnwick
