#pragma once

#include <QPointer>
#include <memory>

#include "app/IntentDispatcher.h"
#include "device/FTCommonDeps.h"

namespace tarnwick {

class FTChainRunner;
class FTCustomTimersViewController;
class FTSimpleTimerViewController;
class MainWindow;

// Where links and intents land in the window: its tabs, the quick timer's screen, the advanced
// timers' screen, and the chains. A screen gone (the window closed) is not called.
// Thread: the GUI thread.
class WindowIntentTarget final : public IntentTarget {
  public:
    WindowIntentTarget(MainWindow* window, FTSimpleTimerViewController* quickTimer,
                       FTCustomTimersViewController* advancedTimers, const FTCommonDeps& deps);
    ~WindowIntentTarget() override;

    // Also brings the window to the front.
    void selectTab(int index) override;
    void popTabToRoot(int index) override;
    void resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) override;
    void resetAndStartTimerByEndingTime(int hour, int minute, int second, bool fullscreen) override;
    void startAdvancedTimerByName(const QString& name, bool fullscreen) override;
    void startTimerChainByName(const QString& name, bool fullscreen) override;

  private:
    QPointer<MainWindow> window_;
    QPointer<FTSimpleTimerViewController> quickTimer_;
    QPointer<FTCustomTimersViewController> advancedTimers_;
    FTCommonDeps deps_;
    // Made at the first chain intent.
    std::shared_ptr<FTChainRunner> chainRunner_;
};

}  // namespace tarnwick
