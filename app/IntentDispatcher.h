#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/LinkHandler.h"
#include "core/RunLoop.h"

namespace tarnwick {

// One of the four start intents a voice assistant, a desktop launcher or the command line
// sends the running application.
struct Intent {
    enum class Kind {
        QuickTimerForDuration,     // `seconds`, on the quick timer's tab
        QuickTimerWithEndingTime,  // `hour` and `minute`, on the quick timer's tab
        AdvancedTimer,             // `name`, on the advanced timers' tab
        TimerChain,                // `name`, on the chains' tab
    };
    Kind kind = Kind::QuickTimerForDuration;
    // Read as the duration links read theirs: 0 leaves the quick timer stopped, a negative
    // value resumes the paused state the stop left, if any.
    int32_t seconds = 0;
    int hour = 0;
    int minute = 0;
    // Compared ignoring case with the timers' names; the first match in list order starts.
    QString name;
    bool fullscreen = false;

    static Intent quickTimerForDuration(int32_t seconds, bool fullscreen);
    static Intent quickTimerWithEndingTime(int hour, int minute, bool fullscreen);
    static Intent advancedTimer(const QString& name, bool fullscreen);
    static Intent timerChain(const QString& name, bool fullscreen);

    bool operator==(const Intent&) const = default;
};

// Why an intent's arguments are refused: the argument's name as the bus interface spells it
// ("hour", "minute", "name") and one line for a person that names it too.
struct IntentError {
    QString argument;
    QString message;

    bool operator==(const IntentError&) const = default;
};

// The arguments checked as the links check theirs: hour 0–23, minute 0–59, a name that is not
// empty or white space only. Any duration is accepted, as a duration link accepts any. None
// when the intent may be carried out.
std::optional<IntentError> validateIntent(const Intent& intent);

// The tabs the intents land on, in tab order.
inline constexpr int kQuickTimerTabIndex = 0;
inline constexpr int kAdvancedTimersTabIndex = 1;
inline constexpr int kTimerChainsTabIndex = 2;

// Where intents land: the application shell. The quick timer's entry points are those of
// links. Thread: the main thread.
class IntentTarget : public LinkTarget {
  public:
    // Selects the tab at `index` (a tab that does not exist selects nothing).
    virtual void selectTab(int index) = 0;
    // Removes every screen pushed on that tab's navigation stack, without animation.
    virtual void popTabToRoot(int index) = 0;
    // The first advanced timer named `name` (ignoring case) starts as a start tap starts it;
    // none of that name: nothing starts. With `fullscreen` its full-screen view follows.
    virtual void startAdvancedTimerByName(const QString& name, bool fullscreen) = 0;
    // The same for the first chain timer of that name, over the chains in order.
    virtual void startTimerChainByName(const QString& name, bool fullscreen) = 0;

    void selectQuickTimerTab() final { selectTab(kQuickTimerTabIndex); }
    void popQuickTimerToRoot() final { popTabToRoot(kQuickTimerTabIndex); }
};

// Carries out intents as the application does when it is opened with one: checks the
// arguments, selects the intent's tab and returns that tab's stack to its root at once, then
// calls the screen's entry point on the main loop after the entry delay (0.5 s), so that the
// tab switch has taken effect and a freshly started application has built its screens. A
// target gone by then is not called. Thread: the main thread (the loop's).
class IntentDispatcher {
  public:
    IntentDispatcher(RunLoop& mainLoop, std::weak_ptr<IntentTarget> target);

    // The error when validateIntent() refuses the intent (nothing happens then); else none,
    // and the intent is under way.
    std::optional<IntentError> dispatch(const Intent& intent);

    // The links, over the same target and delay.
    LinkHandler& links() { return links_; }

  private:
    RunLoop& mainLoop_;
    std::weak_ptr<IntentTarget> target_;
    LinkHandler links_;
};

}  // namespace tarnwick
