/*
 * Runs the desktop window application. runWindowApplication claims the single instance, creates
 * the shell services and an FTAppDelegate, then enters the Qt event loop. The delegate builds the
 * main window with quick, advanced, chains, settings and account tabs, a tray icon, and an
 * ApplicationLifecycle that it drives from changes in window visibility. It keeps one FTTimerOwner
 * per kind of timer in allTimerOwners_, so stopping, counting and the count signals cover every
 * kind at once. The screens of the advanced, chains and settings tabs are made only on first
 * selection, so their accessors return null until then; bus requests and intents reach them
 * through an IntentDispatcher and a WindowIntentTarget.
 */
#include "app/FTAppDelegate.h"
#include "account/BridgeUtils.h"
#include "app/AccountTab.h"
#include "backup/BackupModel.h"
#include "screens/account/AccountIcons.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/linux/DataDirectory.h"
#include "platform/linux/QtPositioningLocationProvider.h"
#include "screens/logic/FTQuickTimer.h"
#include "screens/FTSimpleTimerViewController.h"
#include "core/Localization.h"
#include "core/Log.h"
#include "app/DesktopLinkOpener.h"
#include "app/MainWindow.h"
#include "screens/NavigationStack.h"
#include "app/NotificationAuthorization.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "app/SettingsWatcher.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "app/StartingAreaGuard.h"
#include "app/LocationHistoryPage.h"
#include "app/WindowIntentTarget.h"
#include "core/TemplateFormat.h"
#include "platform/linux/TerminationSignals.h"
#include "screens/Theme.h"
#include "platform/linux/UnityLauncherBadge.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "collections/FTTimerChainsCollection.h"
#include "screens/chains/FTTimerChainViewController.h"
#include "screens/appsettings/FTAppSettingsViewController.h"
#include "settings/FTTargetDependantStuff.h"

namespace tarnwick {

namespace {

// Milliseconds since this process started, from the kernel's record of its start.
double millisecondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    // Returns -1 when the file cannot be read or has too few fields; the startup probe prints that
    // value as it is.
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces) start after the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the ')' and its following space, field 3 (state) is index 0, so field 22 is index 19;
    // fewer than 20 entries means it is missing.
    if (fields.size() < 20) return -1;
    const double startTicks = fields.at(19).toDouble();  // field 22: starttime
    timespec now{};
    // starttime counts clock ticks since boot, so CLOCK_BOOTTIME puts "now" on the same scale.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    // Example: starttime 500 at 100 ticks per second is 5000 ms after boot, so at 5250 ms since
    // boot the result is 250 ms.
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

namespace {

// The quick timer as a timer owner: its screen stops it (so the screen's own state follows).
class QuickTimerOwner final : public FTTimerOwner {
public:
    QuickTimerOwner(std::shared_ptr<FTQuickTimer> quickTimer, QPointer<FTSimpleTimerViewController> screen)
        : quickTimer_(std::move(quickTimer)), screen_(std::move(screen)) {}
    // Going through the screen while it exists keeps its displayed state in step. Once the screen
    // is destroyed, the QPointer reads null and the timer is stopped directly.
    void stopAllActiveTimers() override {
        if (screen_)
            screen_->stopAllActiveTimers();
        else
            quickTimer_->stopAllActiveTimers();
    }
    // The count comes from the timer itself, whether or not the screen still exists.
    int64_t activeTimerCount() const override { return quickTimer_->activeTimerCount(); }
    Signal<int64_t> activeTimerCountSignal() const override { return quickTimer_->activeTimerCountSignal(); }

private:
    std::shared_ptr<FTQuickTimer> quickTimer_;
    QPointer<FTSimpleTimerViewController> screen_;
};

}  // namespace

// Only the lifecycle is built here; the window, tray and tab screens wait for didFinishLaunching.
// bus may be null, and then no bus requests are wired.
FTAppDelegate::FTAppDelegate(std::unique_ptr<ShellServices> services, ApplicationBusObject* bus)
    : services_(std::move(services)), bus_(bus) {
    const FTCommonDeps& deps = services_->deps();
    lifecycle_ = std::make_unique<ApplicationLifecycle>(ApplicationLifecycle::Environment{
        deps.globalUserDefaults, deps.analytics, deps.mainLoop, deps.notificationCenter, services_->badge(),
        services_->applicationState(), deps.speechPlatform, services_->deviceOwnerAuthentication()});
}

// Tears down in a fixed order. Subscriptions go first, so no callback runs into members that are
// already destroyed; services go last, since the other members use them.
FTAppDelegate::~FTAppDelegate() {
    subscriptions_.clear();
    startingAreaGuard_.reset();
    if (bus_) {
        // Cuts the bus's connections to this object and clears the intent handler, whose lambda
        // captures this.
        QObject::disconnect(bus_, nullptr, this, nullptr);
        bus_->setIntentHandler({});
    }
    intentDispatcher_.reset();
    intentTarget_.reset();
    // The tray is deleted before its context menu is reset, so it never points at a freed menu.
    delete tray_;
    trayMenu_.reset();
    delete windows_;
    windows_ = nullptr;
    // window_ is a QPointer, so if the window is already gone, data() is null and the delete does
    // nothing.
    delete window_.data();
    accountTab_.reset();
    allTimerOwners_.clear();
    advancedTimers_.reset();
    timerChains_.reset();
    quickTimer_.reset();
    services_.reset();
}

// Must run once, after construction and before the event loop: links given at launch are opened
// last, once the window and all handlers exist.
void FTAppDelegate::didFinishLaunching(const QStringList& links) {
    lifecycle_->willFinishLaunching(QStringLiteral(TARNWICK_BUILD_NUMBER));
    // buildWindow must come before buildTray, because buildTray's applyTheme sets tab icons on
    // window_ and subscribes to quickTimer_, both made in buildWindow.
    buildWindow();
    buildTray();

    // The target reaches the lazily made screens through callbacks rather than stored pointers,
    // because those screens may not exist yet; they are looked up at dispatch time.
    intentTarget_ = std::make_shared<WindowIntentTarget>(
        window_, quickTimerViewController_, [this] { return advancedTimersViewController(); },
        [this] { return timerChainViewController(); });
    intentDispatcher_ = std::make_unique<IntentDispatcher>(*services_->deps().mainLoop, intentTarget_);
    if (bus_) {
        connect(bus_, &ApplicationBusObject::activateRequested, this, [this] { window_->bringToFront(); });
        connect(bus_, &ApplicationBusObject::openRequested, this, [this](const QStringList& uris) {
            for (const QString& uri : uris) linkHandler().openURL(uri);
        });
        bus_->setIntentHandler([this](const Intent& intent) {
            intentDispatcher_->dispatch(intent);
            return QString();
        });
    }
    // Every notification response is logged with its action key and brings the window forward; the
    // notification identifier is ignored.
    services_->setNotificationResponseHandler([this](const QString&, const QString& actionKey) {
        services_->deps().analytics->logEventWithID(AnalyticsEvent::NotifResponse, actionKey, false);
        window_->bringToFront();
    });

    // The guard's stop callback stops timers of every kind. Its initial state is whether the
    // location switch reports that the starting area has already been left.
    startingAreaGuard_ = std::make_unique<StartingAreaGuard>(
        StartingAreaGuard::Environment{services_->globalUserDefaults(), services_->deps().mainLoop,
                                       services_->deps().speechSynthesizer, [this] { stopAllActiveTimers(); }},
        services_->locationSwitch()->hasLeftStartingArea());

    // The lifecycle picks the starting tab from the number of tabs just added.
    window_->tabs()->setCurrentIndex(lifecycle_->initialTabIndex(window_->tabs()->count()));
    LazyTabPage::makeContentOnSelection(window_->tabs());
    window_->bringToFront();
    lifecycle_->didFinishLaunching(QAccessible::isActive());
    loadPersistedActiveTimers();
    // The callback holds a QPointer to the screen rather than this, so an answer that arrives
    // after the screen is gone does nothing.
    QPointer<FTSimpleTimerViewController> screen = quickTimerViewController_;
    NotificationAuthorization::request(QDBusConnection::sessionBus(), *services_->deps().analytics, [screen](bool) {
        if (screen) screen->refreshNotificationPromo();
    });
    for (const QString& link : links) linkHandler().openURL(link);
}

// The first three tabs are later addressed by kQuickTimerTabIndex, kAdvancedTimersTabIndex and
// kTimerChainsTabIndex rather than by addTab's returned index, so the order they are added in must
// match those constants.
void FTAppDelegate::buildWindow() {
    const FTCommonDeps& deps = services_->deps();
    window_ = new MainWindow(dataDirectory() + QStringLiteral("/window.ini"));
    // With TARNWICK_STARTUP_PROBE set, the first painted frame logs the wall time since the
    // process started and the CPU time used so far.
    if (qEnvironmentVariableIsSet("TARNWICK_STARTUP_PROBE")) {
        connect(window_, &MainWindow::firstFramePainted, this, [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // User plus system CPU time in ms: for example, 0 s and 150000 µs of user time plus 0
            // s and 50000 µs of system time gives 200 ms.
            const double cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
            logLine(QStringLiteral("first frame: %1 ms after process start (%2 ms of CPU)")
                        .arg(millisecondsSinceProcessStart(), 0, 'f', 0)
                        .arg(cpuMs, 0, 'f', 0));
        });
    }

    auto state = services_->applicationState();
    // The application state is captured by value, so the quick timer can ask whether the app is
    // active without going through this.
    quickTimer_ = FTQuickTimer::initWithCommonDeps(deps, [state] { return state->isActive(); });
    quickTimerViewController_ = new FTSimpleTimerViewController(quickTimer_);
    quickTimerViewController_->setNotificationAuthorizationQuery([](std::function<void(bool)> answer) {
        // The answer is true exactly when notifications are denied, not when they are allowed.
        answer(NotificationAuthorization::status() == NotificationAuthorizationDenied);
    });
    quickTimerStack_ = new NavigationStack(quickTimerViewController_);
    window_->tabs()->addTab(quickTimerStack_,
                            localizedString(QStringLiteral("SimpleTimerShortTitle"), QStringLiteral("Quick")), QIcon(),
                            QIcon(), QStringLiteral("tab_quick_timer"));

    // The timer owners in tab order; the advanced timers' list is shared with its tab.
    advancedTimers_ = FTAdvancedTimersCollection::initWithCommonDeps(deps);
    // deps supplies the advanced and chain controllers as owners directly, while the quick timer
    // is wrapped so that stopping goes through its screen. Stopping, counting and the count
    // signals all walk this list in this order.
    allTimerOwners_ = {std::make_shared<QuickTimerOwner>(quickTimer_, quickTimerViewController_),
                       deps.customTimersController, deps.chainTimersController};
    // The advanced timers' tab: the grid of cards over that list, made on first use. The
    // timers the last process left running resume now, whether or not the tab is opened.
    advancedTimers_->loadPersistedActiveTimers();
    // The factory runs when the tab is first selected and records the screen in
    // advancedTimersViewController_, which stays null until then.
    advancedTimersPage_ = new LazyTabPage([this](QWidget* parent) {
        advancedTimersViewController_ = new FTCustomTimersViewController(services_->deps(), advancedTimers_);
        return new NavigationStack(advancedTimersViewController_, parent);
    });
    window_->tabs()->addTab(advancedTimersPage_,
                            localizedString(QStringLiteral("AdvancedTimersShortTitle"), QStringLiteral("Advanced")), QIcon(),
                            QIcon(), QStringLiteral("tab_advanced"));
    // The chains' tab: its collection runs the chains and resumes now, once, the chain timers
    // the last process left running; the screen is made on first use.
    timerChains_ = FTTimerChainsCollection::initWithCommonDeps(deps);
    timerChains_->loadPersistedActiveTimers();
    timerChainPage_ = new LazyTabPage([this](QWidget* parent) {
        timerChainViewController_ = new FTTimerChainViewController(services_->deps(), timerChains_);
        return new NavigationStack(timerChainViewController_, parent);
    });
    window_->tabs()->addTab(timerChainPage_,
                            localizedString(QStringLiteral("ChainedTimersShortTitle"), QStringLiteral("Chains")), QIcon(),
                            QIcon(), QStringLiteral("tab_chains"));
    // The watcher tells the current format first: the cards drawn with it stay.
    subscriptions_.add(services_->settingsWatcher().use24HourTimeFormat().subscribe(
        [this, current = deps.globalUserDefaults->use24HourTimeFormat()](const bool& use24Hour) mutable {
            // current starts as the stored format, so a value equal to it changes nothing.
            // Example: stored false, watcher sends false then true; only the second reaches the
            // screens.
            if (use24Hour == current) return;
            current = use24Hour;
            // A screen not made yet draws with the format of the moment it is made.
            if (advancedTimersViewController_) advancedTimersViewController_->didChangeTimeFormat(use24Hour);
            if (timerChainViewController_) timerChainViewController_->didChangeTimeFormat(use24Hour);
        }));

    // The settings tab.
    FTAppSettingsEnvironment settingsEnvironment;
    settingsEnvironment.authentication = services_->deviceOwnerAuthentication();
    // A successful authentication on the settings screen marks the lifecycle as authenticated
    // since entering the foreground.
    settingsEnvironment.onAuthenticated = [this] { lifecycle_->setAuthenticatedSinceEnteringForeground(true); };
    // The tracks are those of the location service, made when a timer first asks for tracking.
    settingsEnvironment.makeLocationHistoryPage = locationHistoryPageFactory(
        deps.globalUserDefaults, [locationSwitch = services_->locationSwitch()]() -> std::shared_ptr<FTLocationService> {
            // Without a location switch, the history page gets no service.
            return locationSwitch ? locationSwitch->service() : nullptr;
        });
    // The settings screen opens links through openDesktopUrl, which refuses schemes that have no
    // registered handler.
    settingsEnvironment.openUrl = &openDesktopUrl;
    settingsEnvironment.makeLocationManager = []() -> std::shared_ptr<LocationProvider> {
        return QtPositioningLocationProvider::createDefault(QStringLiteral("tarnwick"));
    };
    settingsEnvironment.totalActiveTimerCount = totalActiveTimerCountSignal();
    settingsEnvironment.stopAllActiveTimers = [this] { stopAllActiveTimers(); };
    settingsEnvironment.allowsLocationServiceUsage =
        FTTargetDependantStuff(deps.globalUserDefaults).allowsLocationServiceUsage();
    settingsEnvironment.shortVersion = QStringLiteral(TARNWICK_VERSION);
    settingsEnvironment.buildNumber = QStringLiteral(TARNWICK_BUILD_NUMBER);
    // The lambda holds the environment behind a shared_ptr and moves it into the screen when the
    // page is first made, so it relies on the page being made only once.
    appSettingsPage_ = new LazyTabPage(
        [this, environment = std::make_shared<FTAppSettingsEnvironment>(std::move(settingsEnvironment))](QWidget* parent) {
            appSettingsViewController_ = new FTAppSettingsViewController(services_->deps(), std::move(*environment));
            return new NavigationStack(appSettingsViewController_, parent);
        });
    // The returned index is kept; applyTheme sets this tab's icons only when the index is
    // non-negative.
    appSettingsTab_ = window_->tabs()->addTab(appSettingsPage_,
                                              localizedString(QStringLiteral("SettingsTabShortTitle"), QStringLiteral("Settings")),
                                              QIcon(), QIcon(), QStringLiteral("tab_settings"));

    // The account tab, built when first shown. A restore of a backup stops every timer before
    // and reloads the timers' lists after.
    accountTab_ = std::make_unique<AccountTab>(*services_);
    accountTabIndex_ = window_->tabs()->addTab(accountTab_->makePage(), BridgeUtils::cloudBackupTabItem().title, QIcon(),
                                               QIcon(), QStringLiteral("tab_account"));
    subscriptions_.add(accountTab_->restoreNotifications().subscribe([this](const QString& name) {
        // Other notification names are ignored. After a restore, the chains reload before the
        // advanced timers.
        if (name == QLatin1String(kWillRestoreBackupNotification)) stopAllActiveTimers();
        if (name == QLatin1String(kDidRestoreBackupNotification)) {
            timerChains_->reloadAllChains();
            advancedTimers_->reloadAllTimers();
        }
    }));

    // Each theme change reaches applyTheme, which also recolours the tray icon once the tray
    // exists.
    subscriptions_.add(services_->settingsWatcher().theme().subscribe([this](const uint64_t& theme) { applyTheme(theme); }));
    // The quick timer's and the advanced timers' counts on their tabs (a tab not built yet
    // shows none); the chains' count goes on its tab when that tab exists.
    bindTabBadge(kQuickTimerTabIndex, quickTimer_->activeTimerCountSignal());
    bindTabBadge(kAdvancedTimersTabIndex, deps.customTimersController->activeTimerCountSignal());
    bindTabBadge(kTimerChainsTabIndex, deps.chainTimersController->activeTimerCountSignal());

    // Closing the window keeps the process running only while a timer of any kind is running.
    window_->setKeepsRunningOnClose([this] { return activeTimerCount() > 0; });
    // The application states follow all of the application's windows (ApplicationLifecycle.h).
    windows_ = new ApplicationWindows(window_, this);
    connect(windows_, &ApplicationWindows::anyShownChanged, this, [this](bool shown) {
        // window_ is a QPointer, so a visibility change after the window is destroyed does
        // nothing.
        if (!window_) return;
        if (shown) {
            // enteredBackground_ makes the very first showing skip applicationWillEnterForeground.
            // Example: at launch only DidBecomeActive is sent; after a hide and a show, the
            // sequence is WillResignActive, DidEnterBackground, WillEnterForeground,
            // DidBecomeActive.
            if (enteredBackground_) lifecycle_->applicationWillEnterForeground();
            lifecycle_->applicationDidBecomeActive();
        } else {
            lifecycle_->applicationWillResignActive(window_->tabs()->currentIndex());
            lifecycle_->applicationDidEnterBackground();
            enteredBackground_ = true;
        }
    });
    connect(window_, &MainWindow::enteredForeground, this, [this] {
        // The tray icon stands in only while the window is in the background; hideToBackground
        // shows it again.
        if (tray_) tray_->hide();
    });
    connect(window_, &MainWindow::closedToBackground, this, &FTAppDelegate::hideToBackground);
    // Queued, so quit runs after the close signal's handlers have returned.
    connect(window_, &MainWindow::closeRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Unselected icons use the theme's gray and selected ones its blue. The settings tab's icons are
// set only once its index is known, and the tray's only once the tray exists.
void FTAppDelegate::applyTheme(uint64_t theme) {
    Theme::applyToApplication(theme);
    const ThemeColors& colors = Theme::colors(Theme::appearanceForTheme(theme));
    window_->tabs()->setIcons(kQuickTimerTabIndex, boltCircleIcon(false, colors.gray), boltCircleIcon(true, colors.blue));
    window_->tabs()->setIcons(kAdvancedTimersTabIndex, cardGridIcon(false, colors.gray), cardGridIcon(true, colors.blue));
    window_->tabs()->setIcons(kTimerChainsTabIndex, linkCircleIcon(false, colors.gray), linkCircleIcon(true, colors.blue));
    if (appSettingsTab_ >= 0)
        window_->tabs()->setIcons(appSettingsTab_, FTAppSettingsViewController::tabIcon(false, colors.gray),
                                  FTAppSettingsViewController::tabIcon(true, colors.blue));
    window_->tabs()->setIcons(accountTabIndex_, accountTabIcon(false, colors.gray), accountTabIcon(true, colors.blue));
    if (tray_) tray_->setIcon(boltCircleIcon(true, colors.blue));
}

void FTAppDelegate::buildTray() {
    trayMenu_ = std::make_unique<QMenu>();
    QAction* show = trayMenu_->addAction(localizedString(QStringLiteral("TrayShowWindow"), QStringLiteral("Show Tarnwick")));
    QAction* quit = trayMenu_->addAction(localizedString(QStringLiteral("TrayQuit"), QStringLiteral("Quit Tarnwick")));
    connect(show, &QAction::triggered, this, [this] { window_->bringToFront(); });
    // Quitting stops nothing: a running quick timer resumes from its persisted ending time.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    // Parented to this, yet the destructor deletes it explicitly before the menu it uses.
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(trayMenu_.get());
    // Called now that tray_ exists, so the tray gets its icon from the stored theme straight away.
    applyTheme(services_->globalUserDefaults()->theme());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a single or double click raises the window; the context click opens the menu
        // instead.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) window_->bringToFront();
    });
    const QString name = localizedString(QStringLiteral("SimpleTimerFullTitle"), QStringLiteral("Quick Timer"));
    const QString tooltip = localizedString(QStringLiteral("TrayToolTipTemplate"), QStringLiteral("%1$@: %2$@"));
    subscriptions_.add(quickTimer_->remainingLabelSignal().subscribe([this, name, tooltip](const FTLabelText& label) {
        // The template's %1$@ and %2$@ are filled with the title and the current remaining label;
        // with the default template, a label of "5:00" gives "Quick Timer: 5:00".
        tray_->setToolTip(formatTemplate(tooltip, {FormatArgument(name), FormatArgument(label.text)}));
    }));
}

// With a tray, the window is hidden and the tray icon stands in for it; without one, the window is
// minimized instead.
void FTAppDelegate::hideToBackground() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_->show();
        window_->hide();
        return;
    }
    // The flag is static, so the notice is logged once per process, not once per delegate.
    static bool logged = false;
    if (!logged) {
        logged = true;
        logLine(QStringLiteral("No system tray: the window is minimized instead while the timer runs."));
    }
    window_->showMinimized();
}

// Each badge follows the latest pair of the show-count-as-badge setting and the count, and
// badgeText turns the pair into text. The window_ check covers values that arrive after the window
// is gone.
void FTAppDelegate::bindTabBadge(int tabIndex, Signal<int64_t> count) {
    subscriptions_.add(combineLatest(services_->settingsWatcher().showsTimerCountAsBadge(), std::move(count))
                           .subscribe([this, tabIndex](const std::pair<bool, int64_t>& value) {
                               if (window_)
                                   window_->tabs()->setBadge(tabIndex,
                                                             ApplicationLifecycle::badgeText(value.first, value.second));
                           }));
}

// Returns null until the lazy page exists and has built its content, so callers never act on a
// screen that has not been made.
FTCustomTimersViewController* FTAppDelegate::advancedTimersViewController() const {
    return advancedTimersPage_ && advancedTimersPage_->content() ? advancedTimersViewController_ : nullptr;
}

FTTimerChainViewController* FTAppDelegate::timerChainViewController() const {
    return timerChainPage_ && timerChainPage_->content() ? timerChainViewController_ : nullptr;
}

FTAppSettingsViewController* FTAppDelegate::appSettingsViewController() const {
    return appSettingsPage_ && appSettingsPage_->content() ? appSettingsViewController_ : nullptr;
}

// Stops the owners in list order: quick, advanced, then chains.
void FTAppDelegate::stopAllActiveTimers() {
    for (const auto& owner : allTimerOwners_) owner->stopAllActiveTimers();
}

int64_t FTAppDelegate::activeTimerCount() const {
    int64_t total = 0;
    // Sums each owner's current count; the result is 0 when no timer is running.
    for (const auto& owner : allTimerOwners_) total += owner->activeTimerCount();
    return total;
}

std::vector<Signal<int64_t>> FTAppDelegate::allActiveTimerCountSignals() const {
    std::vector<Signal<int64_t>> countSignals;
    for (const auto& owner : allTimerOwners_) countSignals.push_back(owner->activeTimerCountSignal());
    return countSignals;
}

Signal<int64_t> FTAppDelegate::totalActiveTimerCountSignal() const {
    // The owners' latest counts are summed on each change; for example, counts 1, 2 and 0 give 3.
    return combineLatest(allActiveTimerCountSignals()).map([](const std::vector<int64_t>& counts) {
        int64_t total = 0;
        for (int64_t count : counts) total += count;
        return total;
    });
}

// Resumes a collection only when its controller reports a persisted timer that has not expired.
void FTAppDelegate::loadPersistedActiveTimers() {
    if (services_->deps().customTimersController->hasPersistedUnexpiredTimer()) advancedTimers_->loadPersistedActiveTimers();
    if (services_->deps().chainTimersController->hasPersistedUnexpiredTimer()) timerChains_->loadPersistedActiveTimers();
}

// Returns 0 when the launch is forwarded to a running instance, 1 when the instance claim or the
// services fail, and otherwise the event loop's result.
int runWindowApplication(int argc, char* argv[], const QStringList& links, const std::optional<Intent>& intent) {
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    // The application keeps running with no window open, so it can stay in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    auto bus = std::make_unique<ApplicationBusObject>();
    QString message;
    // Forwarded ends at once with 0; Failed and Refused log the message and exit 1; Standalone
    // logs its message but goes on launching.
    switch (SingleInstance::claimOrForward(bus.get(), links, &message, kStartCallTimeoutMs,
                                           intent ? &*intent : nullptr)) {
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Failed:
        case SingleInstance::Role::Refused:
            logLine(message);
            return 1;
        case SingleInstance::Role::Standalone:
            logLine(message);
            break;
        case SingleInstance::Role::Primary:
            break;
    }
    // The shared QPointer lets the alert callback, made before the window exists, find it later.
    // It stays null until set after launch, and the alert runs through qApp's thread.
    auto window = std::make_shared<QPointer<MainWindow>>();
    ShellServiceOptions options;
    options.alertMainWindow = [window] {
        QMetaObject::invokeMethod(qApp, [window] {
            if (*window) QApplication::alert(window->data());
        });
    };
    QString error;
    auto services = ShellServices::create(options, &error);
    if (!services) {
        logLine(error);
        return 1;
    }
    // After the services: the cleanups they register exist before the exit handler does.
    TerminationSignals::install();
    int status;
    {
        FTAppDelegate delegate(std::move(services), bus.get());
        delegate.didFinishLaunching(links);
        // The launch intent is dispatched after didFinishLaunching, once the window and the
        // dispatcher exist.
        if (intent) delegate.intentDispatcher().dispatch(*intent);
        *window = delegate.window();
        status = QApplication::exec();
    }
    // Unregistered while the bus object is still alive; the unique_ptr frees it only when the
    // function returns.
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
    return status;
}

}  // namespace tarnwick
