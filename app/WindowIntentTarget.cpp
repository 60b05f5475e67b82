/*
 * Turns intent and link requests into actions on the main window. The window and the quick timer
 * screen are held through QPointer, so they read as null once destroyed. The advanced timer and
 * chain screens are fetched through the given functions only when an intent needs them.
 */
#include "app/WindowIntentTarget.h"

#include "app/MainWindow.h"
#include "core/Log.h"
#include "screens/FTSimpleTimerViewController.h"
#include "screens/NavigationStack.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "screens/chains/FTTimerChainViewController.h"

namespace tarnwick {

WindowIntentTarget::WindowIntentTarget(MainWindow* window, FTSimpleTimerViewController* quickTimer,
                                       std::function<FTCustomTimersViewController*()> advancedTimers,
                                       std::function<FTTimerChainViewController*()> timerChains)
    : window_(window),
      quickTimer_(quickTimer),
      advancedTimers_(std::move(advancedTimers)),
      timerChains_(std::move(timerChains)) {}

WindowIntentTarget::~WindowIntentTarget() = default;

void WindowIntentTarget::selectTab(int index) {
    // A closed window leaves the pointer null, so the request is dropped rather than reaching a
    // deleted widget.
    if (!window_) return;
    window_->tabs()->setCurrentIndex(index);
    window_->bringToFront();
}

void WindowIntentTarget::popTabToRoot(int index) {
    if (!window_) return;
    QWidget* page = window_->tabs()->page(index);
    // The stack is the page, or the one child of a page that makes its content on first use.
    auto* stack = qobject_cast<NavigationStack*>(page);
    // Only direct children are searched, so a NavigationStack nested deeper inside the page's
    // content is not picked. A null page (none at that index) leaves nothing to pop.
    if (!stack && page) stack = page->findChild<NavigationStack*>(QString(), Qt::FindDirectChildrenOnly);
    if (stack) stack->popToRoot();
}

void WindowIntentTarget::resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) {
    if (quickTimer_) quickTimer_->resetAndStartTimerByDurationSeconds(seconds, fullscreen);
}

void WindowIntentTarget::resetAndStartTimerByEndingTime(int hour, int minute, int second,
                                                        bool fullscreen) {
    if (quickTimer_) quickTimer_->resetAndStartTimerByEndingTime(hour, minute, second, fullscreen);
}

void WindowIntentTarget::startAdvancedTimerByName(const QString& name, bool fullscreen) {
    // The window is checked first, so the screen functions are never called after the window has
    // closed, even though the screens are reached through them.
    if (!window_) return;
    FTCustomTimersViewController* screen = advancedTimers_ ? advancedTimers_() : nullptr;
    if (screen && !screen->startTimerByName(name, fullscreen))
        logLine(QStringLiteral("No advanced timer is named \"%1\"; nothing was started.")
                    .arg(name.left(80)));
}

void WindowIntentTarget::startTimerChainByName(const QString& name, bool fullscreen) {
    if (!window_) return;
    FTTimerChainViewController* screen = timerChains_ ? timerChains_() : nullptr;
    if (screen && !screen->startTimerByName(name, fullscreen))
        logLine(QStringLiteral("No chain timer is named \"%1\"; nothing was started.")
                    .arg(name.left(80)));
}

}  // namespace tarnwick
