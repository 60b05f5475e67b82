#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QSystemTrayIcon>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/ShellWindowTestSupport.h"
#include "app/FTAppDelegate.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/logic/FTQuickTimer.h"
#include "screens/FTSimpleTimerViewController.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "collections/FTTimerChainsCollection.h"
#include "screens/chains/FTTimerChainViewController.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "screens/appsettings/FTAppSettingsViewController.h"
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include "app/MainWindow.h"
#include "screens/NavigationStack.h"
#include "tests/support/RecordingWakeServices.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "screens/Theme.h"

using namespace tarnwick;
using tarnwick::testing::clickCentre;
using tarnwick::testing::eventually;
using tarnwick::testing::settle;

namespace {

QApplication& application() { return tarnwick::testing::offscreenApplicationWithoutDesktop("window_shell_tests"); }



// Makes `window` the one with the keyboard focus.
bool focus(QWidget* window) {
    window->activateWindow();
    return eventually([&] { return QApplication::activeWindow() == window; }, std::chrono::seconds(3));
}

// The application as launched: its real (silent) services, the window shown, an idle
// inhibitor that records what the desktop's screen saver would be told.
struct LaunchedShell {
    LaunchedShell() {
        application();
        ShellServiceOptions options;
        options.idleInhibitor = idleInhibitor;
        QString error;
        auto services = ShellServices::create(options, &error);
        EXPECT_TRUE(services) << error.toStdString();
        if (!services) return;
        global = services->globalUserDefaults();
        state = services->applicationState();
        delegate = std::make_unique<FTAppDelegate>(std::move(services), &bus);
        delegate->didFinishLaunching({});
        window = delegate->window();
        window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        settle();
    }
    ~LaunchedShell() {
        if (delegate) delegate->stopAllActiveTimers();
        delegate.reset();
        settle();
    }
    FTSimpleTimerViewController* screen() const { return delegate->quickTimerViewController(); }
    FTDialView* dial() const { return screen()->timerDialView(); }
    NavigationStack* stack() const { return NavigationStack::of(screen()); }
    QAbstractButton* fullScreenBarButton() const { return window->findChild<QToolButton*>("full_screen"); }
    FTFullScreenViewController* fullScreen() const { return FTFullScreenViewController::presentedBy(screen()); }
    bool setTheme(uint64_t theme) {
        global->setTheme(theme);
        const Appearance wanted = theme == 1 ? Appearance::Dark : Appearance::Light;
        return eventually([&] { return Theme::appearanceOf(window) == wanted; }, std::chrono::seconds(3));
    }

    std::shared_ptr<RecordingIdleInhibitor> idleInhibitor = std::make_shared<RecordingIdleInhibitor>();
    ApplicationBusObject bus;
    std::shared_ptr<FTUserDefaults> global;
    std::shared_ptr<SettableApplicationState> state;
    std::unique_ptr<FTAppDelegate> delegate;
    MainWindow* window = nullptr;
};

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
    EXPECT_EQ(window->tabs()->count(), 5);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(window->tabs()->button(0)->text(), "Quick");
    EXPECT_EQ(window->tabs()->button(1)->text(), "Advanced");
    EXPECT_EQ(window->tabs()->button(2)->text(), "Chains");
    EXPECT_EQ(window->tabs()->button(3)->text(), "Settings");
    EXPECT_EQ(window->tabs()->button(4)->text(), "Account");
    EXPECT_EQ(global->launchCount(), 1);
    EXPECT_FALSE(global->firstColdLaunchBuild().isEmpty());

    // A screen pushed on the quick timer's stack is gone when the link is opened.
    auto* stack = NavigationStack::of(delegate.quickTimerViewController());
    ASSERT_TRUE(stack);
    stack->push(new QWidget);
    delegate.linkHandler().openURL("ovrintalvano://setseconds/90");
    EXPECT_EQ(stack->depth(), 1);

    // Half a second later the quick timer runs, and its tab shows the badge.
    ASSERT_TRUE(eventually([&] { return delegate.activeTimerCount() == 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(delegate.quickTimerViewController()->quickTimer()->state().snapshot.timeRemaining, 90);
    EXPECT_EQ(window->tabs()->badge(0), "1");
    // The badge follows the setting, also when it is changed from elsewhere.
    global->setShowsTimerCountAsBadge(false);
    EXPECT_TRUE(eventually([&] { return window->tabs()->badge(0).isEmpty(); }, std::chrono::seconds(3)));
    global->setShowsTimerCountAsBadge(true);
    EXPECT_TRUE(eventually([&] { return window->tabs()->badge(0) == "1"; }, std::chrono::seconds(3)));

    // The tray's tooltip tells the remaining time.
    EXPECT_TRUE(delegate.trayIcon()->toolTip().startsWith("Quick Timer: 01:")) << delegate.trayIcon()->toolTip().toStdString();

    // The theme setting is followed while the window is open: dark, then light.
    global->setTheme(1);
    EXPECT_TRUE(eventually([&] { return Theme::appearanceOf(window) == Appearance::Dark; }, std::chrono::seconds(3)));
    window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/window-running-dark.png"));
    global->setTheme(2);
    EXPECT_TRUE(eventually([&] { return Theme::appearanceOf(window) == Appearance::Light; }, std::chrono::seconds(3)));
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

// Advanced timers that the last process left running come back at launch, without their tab
// being opened, and count with the quick timer: a close keeps the application while one runs,
// and stopping all stops them too.
TEST(WindowShell, AdvancedTimersLeftRunningResumeAtLaunch) {
    application();
    {
        LaunchedShell earlier;
        ASSERT_TRUE(earlier.delegate);
        earlier.global->setCustomTimerUUIDs({"A", "B"});
        auto tea = earlier.global->timerUserDefaultsForUUID("A");
        tea->setTimerName("Tea");
        tea->setTimerFaceValue(300);
        tea->setExpectedEndingTime(QDateTime::currentDateTimeUtc().addSecs(120));
        earlier.global->timerUserDefaultsForUUID("B")->setExpectedEndingTime(QDateTime::currentDateTimeUtc().addSecs(-5));
    }
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    const auto& owners = shell.delegate->allTimerOwners();
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[0]->activeTimerCount(), 0) << "the quick timer";
    EXPECT_EQ(owners[1]->activeTimerCount(), 1) << "the advanced timers";
    EXPECT_EQ(owners[2]->activeTimerCount(), 0) << "the chains";
    auto tea = shell.delegate->advancedTimers()->activeTimerForUUID("A");
    ASSERT_TRUE(tea);
    EXPECT_NEAR(tea->snapshot().timeRemaining, 120, 2);
    EXPECT_EQ(tea->snapshot().cause, 3);
    EXPECT_FALSE(shell.delegate->advancedTimers()->activeTimerForUUID("B")) << "its ending time has passed";
    EXPECT_EQ(shell.delegate->activeTimerCount(), 1);
    int64_t total = -1;
    auto subscription = shell.delegate->totalActiveTimerCountSignal().subscribe([&](const int64_t& n) { total = n; });
    EXPECT_EQ(total, 1);

    EXPECT_FALSE(shell.window->close()) << "a running advanced timer keeps the application";
    shell.delegate->stopAllActiveTimers();
    EXPECT_EQ(total, 0);
    EXPECT_FALSE(shell.global->timerUserDefaultsForUUID("A")->hasPersistedUnexpiredTimer());
}

// The dial at the window's default and minimum sizes, light and dark, idle and running: every
// control that shows lies inside the dial (and the dial inside the window), a click at a
// button's centre lands on that button, and a click at the gear's centre opens the timer
// settings. Grabs go to the build's test folder for looking at.
TEST(WindowShellDial, EveryControlInsideTheDialAndTheGearOpensTheSettings) {
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    struct Case {
        QSize windowSize;
        uint64_t theme;
        const char* name;
    };
    const Case cases[] = {
        {{MainWindow::kDefaultWidth, MainWindow::kDefaultHeight}, 2, "default-light"},
        {{MainWindow::kDefaultWidth, MainWindow::kDefaultHeight}, 1, "default-dark"},
        {{MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, 2, "minimum-light"},
        {{MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, 1, "minimum-dark"},
        {{1200, MainWindow::kMinimumHeight}, 2, "wide-light"},
        {{MainWindow::kMinimumWidth, 1100}, 2, "tall-light"},
    };
    MainWindow* window = shell.window;
    FTDialView* dial = shell.dial();

    auto checkControls = [&](const std::string& where) {
        const QRect dialInWindow(dial->mapTo(window, QPoint(0, 0)), dial->size());
        EXPECT_TRUE(window->rect().contains(dialInWindow)) << where;
        int checked = 0;
        for (QWidget* control : dial->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible()) continue;
            const std::string name = where + " " + control->objectName().toStdString();
            EXPECT_TRUE(dial->rect().contains(control->geometry())) << name;
            if (qobject_cast<QAbstractButton*>(control)) {
                const QPoint centre = control->mapTo(window, control->rect().center());
                QWidget* hit = window->childAt(centre);
                EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << name;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0) << where;
    };

    for (const Case& c : cases) {
        ASSERT_TRUE(shell.setTheme(c.theme)) << c.name;
        window->resize(c.windowSize);
        settle();
        ASSERT_EQ(window->size(), c.windowSize) << c.name;

        checkControls(std::string(c.name) + " idle");
        window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/dial-%1.png").arg(c.name));

        // The gear opens the quick timer's settings; back leaves them.
        ASSERT_TRUE(shell.dial()->settingsButton()->isVisible()) << c.name;
        clickCentre(shell.dial()->settingsButton());
        EXPECT_TRUE(qobject_cast<FTTimerSettingsViewController*>(shell.stack()->topPage())) << c.name;
        shell.stack()->pop();
        settle();
        ASSERT_EQ(shell.stack()->depth(), 1) << c.name;

        // A timer started from its button shows pause (and the initial delay's light).
        clickCentre(dial->allTimeButtons().at(7));
        ASSERT_EQ(shell.delegate->activeTimerCount(), 1) << c.name;
        checkControls(std::string(c.name) + " running");
        window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/dial-%1-running.png").arg(c.name));
        clickCentre(dial->clearButton());
        EXPECT_EQ(shell.delegate->activeTimerCount(), 0) << c.name;
    }
}

// While a timer runs, the screen is kept on as long as a window of the application shows,
// whichever window has the focus: the full-screen view, another window of ours, or another
// application's. It is let go when no window of ours shows (minimized, hidden to the tray).
TEST(WindowShellStates, TheScreenStaysOnWhileAWindowOfOursShows) {
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    shell.global->setKeepScreenOnDuringCountdown(true);
    ASSERT_TRUE(eventually([&] { return shell.state->isActive(); }, std::chrono::seconds(3)));
    clickCentre(shell.dial()->allTimeButtons().at(9));  // 15 min
    ASSERT_EQ(shell.delegate->activeTimerCount(), 1);
    ASSERT_TRUE(eventually([&] { return shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3)));

    // The full-screen view opens from the bar's button and takes the focus.
    ASSERT_TRUE(shell.fullScreenBarButton());
    clickCentre(shell.fullScreenBarButton());
    FTFullScreenViewController* fullScreen = shell.fullScreen();
    ASSERT_TRUE(fullScreen);
    ASSERT_TRUE(focus(fullScreen));
    settle();
    EXPECT_TRUE(shell.state->isActive()) << "full-screen view focused";
    EXPECT_TRUE(shell.idleInhibitor->inhibited()) << "full-screen view focused";

    {
        QDialog ours(shell.window);
        ours.show();
        ASSERT_TRUE(focus(&ours));
        settle();
        EXPECT_TRUE(shell.idleInhibitor->inhibited()) << "another window of ours focused";
    }
    {
        QWidget theirs;
        theirs.resize(200, 100);
        theirs.show();
        ASSERT_TRUE(focus(&theirs));
        settle();
        EXPECT_TRUE(shell.idleInhibitor->inhibited()) << "another application's window focused";
        // The full-screen view alone still counts once the main window is minimized.
        shell.window->showMinimized();
        settle();
        EXPECT_TRUE(shell.idleInhibitor->inhibited()) << "full-screen view shown, main window minimized";
    }

    // Closed, with the main window minimized: nothing of ours shows.
    clickCentre(fullScreen->closeButton());
    ASSERT_TRUE(eventually([&] { return !shell.fullScreen(); }, std::chrono::seconds(3)));
    ASSERT_TRUE(eventually([&] { return !shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3))) << "all minimized";
    EXPECT_FALSE(shell.state->isActive());

    shell.window->bringToFront();
    ASSERT_TRUE(eventually([&] { return shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3))) << "shown again";
    shell.window->hide();
    ASSERT_TRUE(eventually([&] { return !shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3))) << "hidden to the tray";
    shell.window->bringToFront();
    ASSERT_TRUE(eventually([&] { return shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3))) << "back from the tray";

    // Closing while the timer runs sends the window to the background.
    EXPECT_FALSE(shell.window->close());
    ASSERT_TRUE(eventually([&] { return !shell.idleInhibitor->inhibited(); }, std::chrono::seconds(3))) << "closed to the background";
    EXPECT_EQ(shell.delegate->activeTimerCount(), 1);
}

// A link that arrives while the full-screen view is open brings the window forward without
// covering the digits: the full-screen view stays in front and keeps the focus.
TEST(WindowShellStates, ALinkLeavesTheFullScreenViewInFront) {
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    ASSERT_TRUE(shell.fullScreenBarButton());
    clickCentre(shell.fullScreenBarButton());
    FTFullScreenViewController* fullScreen = shell.fullScreen();
    ASSERT_TRUE(fullScreen);
    ASSERT_TRUE(focus(fullScreen));

    shell.delegate->linkHandler().openURL("ovrintalvano://setseconds/90");
    ASSERT_TRUE(eventually([&] { return shell.delegate->activeTimerCount() == 1; }, std::chrono::seconds(3)));
    settle();
    EXPECT_EQ(shell.fullScreen(), fullScreen);
    EXPECT_EQ(QApplication::activeWindow(), fullScreen);
    EXPECT_EQ(fullScreen->timeLabel()->text().left(2), "01") << fullScreen->timeLabel()->text().toStdString();
}

// A launch makes the screen of the tab it shows only; each other tab's screen is made when its
// tab is first clicked, fills its page and is the same screen on the next visit.
TEST(WindowShellTabs, EachTabAfterTheFirstIsMadeOnItsFirstClick) {
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    ASSERT_EQ(shell.window->tabs()->currentIndex(), 0);
    struct Case {
        int tab;
        const char* name;
        std::function<QWidget*()> findScreen;
    };
    const std::vector<Case> cases = {
        {1, "advanced", [&] { return shell.window->findChild<FTCustomTimersViewController*>(); }},
        {2, "chains", [&] { return shell.window->findChild<FTTimerChainViewController*>(); }},
        {3, "settings", [&] { return shell.window->findChild<FTAppSettingsViewController*>(); }},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.findScreen()) << c.name << " made at launch";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickCentre(shell.window->tabs()->button(c.tab));
        ASSERT_EQ(shell.window->tabs()->currentIndex(), c.tab);
        QWidget* screen = c.findScreen();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->isVisible());
        // The screen fills the page above the tab bar: its middle is hit by a click there.
        const QWidget* page = shell.window->tabs()->page(c.tab);
        const QPoint middle = page->mapTo(shell.window, page->rect().center());
        QWidget* hit = shell.window->childAt(middle);
        EXPECT_TRUE(hit && (hit == screen || screen->isAncestorOf(hit)));
        clickCentre(shell.window->tabs()->button(0));
        clickCentre(shell.window->tabs()->button(c.tab));
        EXPECT_EQ(c.findScreen(), screen);
    }
}

// The advanced tab in the launched window, by clicks at coordinates at the default and the
// smallest window size: a timer added through the add cell and the timing question, started
// from its card; the tab's badge counts it and the window keeps running on close.
TEST(WindowShellAdvanced, AddAndStartATimerFromTheTab) {
    for (const QSize size : {QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight),
                             QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight)}) {
        SCOPED_TRACE(size.width());
        LaunchedShell shell;
        ASSERT_TRUE(shell.delegate);
        shell.window->resize(size);
        settle();
        clickCentre(shell.window->tabs()->button(1));
        ASSERT_EQ(shell.window->tabs()->currentIndex(), 1);
        FTCustomTimersViewController* screen = shell.delegate->advancedTimersViewController();
        ASSERT_TRUE(screen && screen->isVisible());
        const int before = screen->collection()->count();
        clickCentre(screen->addCell()->addButton());
        QAbstractButton* byDuration = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == "timing_mode_question")
                byDuration = top->findChild<QAbstractButton*>("by_duration");
        ASSERT_TRUE(byDuration);
        clickCentre(byDuration);
        ASSERT_EQ(screen->collection()->count(), before + 1);
        FTCustomTimerCellView* card = screen->cardAt(before);
        ASSERT_TRUE(card && card->isVisible());
        // The whole card lies inside the window's width.
        const QRect inWindow(card->mapTo(shell.window, QPoint(0, 0)), card->size());
        EXPECT_LE(inWindow.right(), shell.window->width());
        clickCentre(card->startOrStopButton());
        EXPECT_TRUE(card->activeTimer());
        EXPECT_EQ(shell.window->tabs()->badge(1), "1");
        EXPECT_GE(shell.delegate->activeTimerCount(), 1);
        shell.delegate->stopAllActiveTimers();
        settle();
        EXPECT_EQ(shell.window->tabs()->badge(1), "");
    }
}

// A chain whose second timer was running when the last process was killed: at launch that
// timer runs on from its stored ending time, without the tab being opened, and the tab's
// badge counts it; the tab shows it running on its card.
TEST(WindowShellChains, AChainTimerLeftRunningResumesAtLaunch) {
    application();
    {
        LaunchedShell earlier;
        ASSERT_TRUE(earlier.delegate);
        earlier.global->setTimerChains({QVariant(QVariantList{"CA", "CB", "CC"})});
        for (const char* uuid : {"CA", "CB", "CC"}) {
            auto profile = earlier.global->timerUserDefaultsForUUID(uuid);
            profile->setTimerName(QStringLiteral("Step ") + QLatin1String(uuid));
            profile->setTimerFaceValue(300);
        }
        earlier.global->timerUserDefaultsForUUID("CB")->setExpectedEndingTime(
            QDateTime::currentDateTimeUtc().addSecs(90));
    }
    LaunchedShell shell;
    ASSERT_TRUE(shell.delegate);
    const auto& owners = shell.delegate->allTimerOwners();
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[2]->activeTimerCount(), 1) << "the chains";
    auto running = shell.delegate->timerChains()->activeTimerForUUID("CB");
    ASSERT_TRUE(running);
    EXPECT_NEAR(running->snapshot().timeRemaining, 90, 2);
    EXPECT_EQ(running->snapshot().cause, 3);
    EXPECT_EQ(shell.window->tabs()->badge(2), "1");

    clickCentre(shell.window->tabs()->button(2));
    ASSERT_EQ(shell.window->tabs()->currentIndex(), 2);
    FTTimerChainViewController* screen = shell.delegate->timerChainViewController();
    ASSERT_TRUE(screen && screen->isVisible());
    EXPECT_EQ(screen->windowTitle(), "Timer Chains");
    EXPECT_EQ(screen->cardAt(0, 1)->activeTimer(), running);
    EXPECT_FALSE(screen->cardAt(0, 0)->activeTimer());

    shell.delegate->stopAllActiveTimers();
    settle();
    EXPECT_EQ(shell.window->tabs()->badge(2), "");
}

// The settings tab in the launched window, by clicks at coordinates at the default and the
// smallest window size, with a quick timer running: badges off and on again, the pause row's
// count, and pausing every timer after the confirmation.
TEST(WindowShellSettings, BadgesAndPausingEveryTimerFromTheTab) {
    for (const QSize size : {QSize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight),
                             QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight)}) {
        SCOPED_TRACE(size.width());
        LaunchedShell shell;
        ASSERT_TRUE(shell.delegate);
        shell.window->resize(size);
        settle();
        shell.delegate->linkHandler().openURL("ovrintalvano://setseconds/90");
        ASSERT_TRUE(eventually([&] { return shell.delegate->activeTimerCount() == 1; }, std::chrono::seconds(3)));
        settle();
        ASSERT_EQ(shell.window->tabs()->badge(0), "1");

        const int settingsTab = 3;
        EXPECT_EQ(shell.window->tabs()->button(settingsTab)->text(), "Settings");
        clickCentre(shell.window->tabs()->button(settingsTab));
        FTAppSettingsViewController* screen = shell.delegate->appSettingsViewController();
        ASSERT_TRUE(screen && screen->isVisible());
        // The rows lie in a scrolled table: each is scrolled into view before its click.
        const auto clickRow = [&](QWidget* widget) {
            ASSERT_TRUE(widget);
            screen->findChild<QScrollArea*>()->ensureWidgetVisible(widget, 0, 0);
            settle();
            const QPoint centre = widget->mapTo(shell.window, widget->rect().center());
            QWidget* hit = shell.window->childAt(centre);
            ASSERT_TRUE(hit == widget || widget->isAncestorOf(hit)) << widget->objectName().toStdString();
            clickCentre(widget);
        };

        clickRow(screen->findChild<QAbstractButton*>("show_active_timer_count_switch"));
        EXPECT_FALSE(shell.global->showsTimerCountAsBadge());
        EXPECT_TRUE(eventually([&] { return shell.window->tabs()->badge(0).isEmpty(); }, std::chrono::seconds(3)));
        clickRow(screen->findChild<QAbstractButton*>("show_active_timer_count_switch"));
        EXPECT_TRUE(eventually([&] { return shell.window->tabs()->badge(0) == "1"; }, std::chrono::seconds(3)));

        auto* pause = screen->findChild<FTTableViewCell*>("pause_all_timers");
        ASSERT_TRUE(pause);
        EXPECT_EQ(pause->detailText(), "(1)");
        shell.window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/settings-tab-%1.png").arg(size.width()));
        clickRow(pause);
        QMessageBox* confirmation = screen->window()->findChild<QMessageBox*>("pause_confirmation");
        ASSERT_TRUE(confirmation);
        clickCentre(confirmation->findChild<QPushButton*>("pause"));
        EXPECT_EQ(shell.delegate->activeTimerCount(), 0);
        EXPECT_EQ(pause->detailText(), "");
        EXPECT_TRUE(eventually([&] { return shell.window->tabs()->badge(0).isEmpty(); }, std::chrono::seconds(3)));
    }
}

}  // namespace
