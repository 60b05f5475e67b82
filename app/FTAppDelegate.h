#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/ApplicationLifecycle.h"
#include "app/IntentDispatcher.h"
#include "app/LazyTabPage.h"
#include "app/LinkHandler.h"
#include "app/MainWindow.h"
#include "core/Signal.h"
#include "engine/FTTimerOwner.h"

class QSystemTrayIcon;
class QMenu;

namespace tarnwick {

class AccountTab;
class ApplicationBusObject;
class FTAdvancedTimersCollection;
class FTTimerChainsCollection;
class FTTimerChainViewController;
class FTAppSettingsViewController;
class FTCustomTimersViewController;
class FTQuickTimer;
class FTSimpleTimerViewController;
class NavigationStack;
class ShellServices;
class StartingAreaGuard;
class WindowIntentTarget;

// The application with its window: builds the window and its one tab (the quick timer) over
// the shared services, follows its windows through the application states, hides to the tray
// while a timer runs, and takes links and intents from the command line and the bus.
// Thread: the GUI thread.
class FTAppDelegate final : public QObject {
    Q_OBJECT
public:
    FTAppDelegate(std::unique_ptr<ShellServices> services, ApplicationBusObject* bus);
    ~FTAppDelegate() override;

    // The launch sequence; shows the window, then opens `links`.
    void didFinishLaunching(const QStringList& links);

    // Timer owner: every running timer of the application, through `allTimerOwners` (the quick
    // timer, the advanced timers' registry, the chains' registry, in tab order).
    void stopAllActiveTimers();
    int64_t activeTimerCount() const;
    const std::vector<std::shared_ptr<FTTimerOwner>>& allTimerOwners() const { return allTimerOwners_; }
    // The owners' active-count signals, in the same order.
    std::vector<Signal<int64_t>> allActiveTimerCountSignals() const;
    // The sum of the owners' counts: current value first, then every change.
    Signal<int64_t> totalActiveTimerCountSignal() const;
    // Resumes at launch what the last process left running: the advanced timers when their
    // registry has a persisted unexpired timer, then the chains likewise (the quick timer
    // resumes with its screen).
    void loadPersistedActiveTimers();
    // The advanced timers' list and actions, shared with their tab.
    const std::shared_ptr<FTAdvancedTimersCollection>& advancedTimers() const { return advancedTimers_; }
    // The timer chains and their runner, shared with their tab.
    const std::shared_ptr<FTTimerChainsCollection>& timerChains() const { return timerChains_; }

    // Launch and state bookkeeping; the app settings set its authentication flag.
    ApplicationLifecycle& lifecycle() const { return *lifecycle_; }
    MainWindow* window() const { return window_; }
    FTSimpleTimerViewController* quickTimerViewController() const { return quickTimerViewController_; }
    // The screens of the tabs after the first: each is made when its tab is first selected or
    // when it is first asked for here; none once the window is gone.
    FTCustomTimersViewController* advancedTimersViewController() const;
    FTTimerChainViewController* timerChainViewController() const;
    FTAppSettingsViewController* appSettingsViewController() const;
    LinkHandler& linkHandler() { return intentDispatcher_->links(); }
    // The start intents (from the bus or the command line).
    IntentDispatcher& intentDispatcher() { return *intentDispatcher_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }

private:
    void buildWindow();
    void buildTray();
    void applyTheme(uint64_t theme);
    void hideToBackground();
    // Shows the count as the tab's badge while counts are shown and it is above 0.
    void bindTabBadge(int tabIndex, Signal<int64_t> count);

    std::unique_ptr<ShellServices> services_;
    ApplicationBusObject* bus_;
    std::unique_ptr<ApplicationLifecycle> lifecycle_;
    std::shared_ptr<FTQuickTimer> quickTimer_;
    std::shared_ptr<FTAdvancedTimersCollection> advancedTimers_;
    FTCustomTimersViewController* advancedTimersViewController_ = nullptr;
    std::shared_ptr<FTTimerChainsCollection> timerChains_;
    FTTimerChainViewController* timerChainViewController_ = nullptr;
    FTAppSettingsViewController* appSettingsViewController_ = nullptr;
    int appSettingsTab_ = -1;
    QPointer<LazyTabPage> advancedTimersPage_;
    QPointer<LazyTabPage> timerChainPage_;
    QPointer<LazyTabPage> appSettingsPage_;
    std::vector<std::shared_ptr<FTTimerOwner>> allTimerOwners_;
    QPointer<MainWindow> window_;
    ApplicationWindows* windows_ = nullptr;
    // Once in the background, a return to the front is announced as entering the foreground.
    bool enteredBackground_ = false;
    FTSimpleTimerViewController* quickTimerViewController_ = nullptr;
    NavigationStack* quickTimerStack_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    std::shared_ptr<WindowIntentTarget> intentTarget_;
    std::unique_ptr<IntentDispatcher> intentDispatcher_;
    std::unique_ptr<StartingAreaGuard> startingAreaGuard_;
    std::unique_ptr<AccountTab> accountTab_;
    int accountTabIndex_ = -1;
    SubscriptionBag subscriptions_;
};

// Runs the application with its window for the command line's links (at most one) or start
// intent: hands them to the Tarnwick already running when there is one. Returns the exit
// status.
int runWindowApplication(int argc, char* argv[], const QStringList& links,
                         const std::optional<Intent>& intent = std::nullopt);

}  // namespace tarnwick
