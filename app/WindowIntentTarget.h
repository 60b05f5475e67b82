#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "app/IntentDispatcher.h"

namespace tarnwick {

class FTCustomTimersViewController;
class FTSimpleTimerViewController;
class FTTimerChainViewController;
class MainWindow;

// Where links and intents land in the window: its tabs, the quick timer's screen, the advanced
// timers' screen and the chains' screen. The last two are asked for when an intent needs them
// (their tabs make them on first use); a screen gone (the window closed) is not called.
// Thread: the GUI thread.
class WindowIntentTarget final : public IntentTarget {
  public:
    WindowIntentTarget(MainWindow* window, FTSimpleTimerViewController* quickTimer,
                       std::function<FTCustomTimersViewController*()> advancedTimers,
                       std::function<FTTimerChainViewController*()> timerChains);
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
    std::function<FTCustomTimersViewController*()> advancedTimers_;
    std::function<FTTimerChainViewController*()> timerChains_;
};

}  // namespace tarnwick
