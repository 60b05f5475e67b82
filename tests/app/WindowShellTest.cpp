#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "FTAppDelegate.h"
#include "FTQuickTimer.h"
#include "FTSimpleTimerViewController.h"
#include "FTTimerSettingsViewController.h"
#include "MainWindow.h"
#include "NavigationStack.h"
#include "ShellServices.h"
#include "SingleInstance.h"
#include "Theme.h"

using namespace tarnwick;

namespace {

// One widget application for the process, offscreen, with its own data directory and no
// desktop services (no session or system bus, no sound server).
QApplication& application() {
    static QTemporaryDir dataDirectory;
    static int argc = 1;
    static char name[] = "window_shell_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TARNWICK_DATA_DIR", dataDirectory.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("TARNWICK_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs the event loop until `done` holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
    return true;
}

TEST(TabBar, SelectionBadgesAndIcons) {
    application();
    TabBarController tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    QSignalSpy changes(&tabs, &TabBarController::currentChanged);
    EXPECT_EQ(tabs.addTab(first, "Quick", QIcon(), QIcon(), "tab_a"), 0);
    EXPECT_EQ(tabs.addTab(second, "Other", QIcon(), QIcon(), "tab_b"), 1);
    // The first tab added is selected; later ones are not.
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_TRUE(tabs.button(0)->isChecked());
    tabs.button(1)->click();
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_FALSE(tabs.button(0)->isChecked());
    EXPECT_EQ(changes.count(), 2);
    tabs.setCurrentIndex(7);
    EXPECT_EQ(tabs.currentIndex(), 1);

    tabs.setBadge(0, "1");
    EXPECT_EQ(tabs.badge(0), "1");
    EXPECT_EQ(tabs.button(0)->accessibleDescription(), "1");
    tabs.setBadge(0, "");
    EXPECT_EQ(tabs.badge(0), "");
}

TEST(MainWindowSize, KeptBetweenRuns) {
    application();
    QTemporaryDir dir;
    const QString path = dir.filePath("window.ini");
    {
        MainWindow window(path);
        EXPECT_EQ(window.size(), QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight));
        window.show();
        window.resize(450, 820);
        QTest::qWait(10);
    }
    MainWindow again(path);
    EXPECT_EQ(again.size(), QSize(450, 820));
}

TEST(MainWindowClose, HidesWhileSomethingRunsElseAsksToQuit) {
    application();
    QTemporaryDir dir;
    MainWindow window(dir.filePath("window.ini"));
    bool running = true;
    window.setKeepsRunningOnClose([&] { return running; });
    QSignalSpy toBackground(&window, &MainWindow::closedToBackground);
    QSignalSpy quit(&window, &MainWindow::closeRequested);
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(toBackground.count(), 1);
    EXPECT_EQ(quit.count(), 0);
    running = false;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(quit.count(), 1);
}

// The whole shell over its real services (silent): launch, a link, badge, state, close.
TEST(WindowShell, LaunchLinkBadgeAndClose) {
    application();
    QString error;
    auto services = ShellServices::create(ShellServiceOptions{}, &error);
    ASSERT_TRUE(services) << error.toStdString();
    auto global = services->globalUserDefaults();
    global->setPreferredTabIndex(7);
    ApplicationBusObject bus;
    FTAppDelegate delegate(std::move(services), &bus);
    delegate.didFinishLaunching({});
    MainWindow* window = delegate.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->tabs()->count(), 1);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(window->tabs()->button(0)->text(), "Quick");
    EXPECT_EQ(global->launchCount(), 1);
    EXPECT_FALSE(global->firstColdLaunchBuild().isEmpty());

    // A screen pushed on the quick timer's stack is gone when the link is opened.
    auto* stack = NavigationStack::of(delegate.quickTimerViewController());
    ASSERT_TRUE(stack);
    stack->push(new QWidget);
    delegate.linkHandler().openURL("ovrintalvano://setseconds/90");
    EXPECT_EQ(stack->depth(), 1);

    // Half a second later the quick timer runs, and its tab shows the badge.
    ASSERT_TRUE(waitUntil([&] { return delegate.activeTimerCount() == 1; }, 3000));
    EXPECT_EQ(delegate.quickTimerViewController()->quickTimer()->state().snapshot.timeRemaining, 90);
    EXPECT_EQ(window->tabs()->badge(0), "1");
    // The badge follows the setting, also when it is changed from elsewhere.
    global->setShowsTimerCountAsBadge(false);
    EXPECT_TRUE(waitUntil([&] { return window->tabs()->badge(0).isEmpty(); }, 3000));
    global->setShowsTimerCountAsBadge(true);
    EXPECT_TRUE(waitUntil([&] { return window->tabs()->badge(0) == "1"; }, 3000));

    // The tray's tooltip tells the remaining time.
    EXPECT_TRUE(delegate.trayIcon()->toolTip().startsWith("Quick Timer: 01:")) << delegate.trayIcon()->toolTip().toStdString();

    // The theme setting is followed while the window is open: dark, then light.
    global->setTheme(1);
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(window) == Appearance::Dark; }, 3000));
    window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/window-running-dark.png"));
    global->setTheme(2);
    EXPECT_TRUE(waitUntil([&] { return Theme::appearanceOf(window) == Appearance::Light; }, 3000));
    window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/window-running.png"));

    // The dial's settings button opens the quick timer's settings over the shell's services:
    // the installed voices and language names of this desktop.
    delegate.quickTimerViewController()->timerDialView()->settingsButton()->click();
    auto* settings = qobject_cast<FTTimerSettingsViewController*>(stack->topPage());
    ASSERT_TRUE(settings);
    auto* language = settings->findChild<FTTableViewCell*>("language");
    ASSERT_TRUE(language);
    EXPECT_FALSE(language->detailText().isEmpty());
    EXPECT_NE(language->detailText(), global->resolveUserPreferredVoiceLanguage()) << "a name, not a code";
    window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/window-settings.png"));
    stack->pop();

    // Closing while the timer runs keeps the application: the window leaves the front
    // (no tray offscreen: minimized), the timer goes on.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(delegate.activeTimerCount(), 1);
    EXPECT_FALSE(global->storage()->objectForKey("expectedEndingTime").isNull());

    // Stopped: closing quits, and a stop clears the persisted ending time.
    delegate.stopAllActiveTimers();
    EXPECT_EQ(delegate.activeTimerCount(), 0);
    EXPECT_FALSE(global->expectedEndingTime().has_value());
    EXPECT_TRUE(window->close());
}

}  // namespace
