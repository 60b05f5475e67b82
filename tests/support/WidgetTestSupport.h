#pragma once

#include <QApplication>
#include <QPointer>
#include <memory>

#include "screens/FTSimpleTimerViewController.h"
#include "screens/NavigationStack.h"
#include "tests/support/QuickTimerTestSupport.h"
#include "screens/Theme.h"

namespace tarnwick::testing {

// The quick timer screen in its navigation stack, shown offscreen over a quick timer world.
// Settings are made before open(), which builds the screen as the shell would.
struct ScreenWorld : QuickTimerWorld {
    explicit ScreenWorld(FTUserDefaultsEnvironment environment = {}) : QuickTimerWorld(std::move(environment)) {
        global->setEnableInitialDelay(false);
        Theme::applyToApplication(2);
    }
    ~ScreenWorld() { stack.reset(); }

    FTSimpleTimerViewController* open(const FTCommonDeps& bundle) {
        screen = new FTSimpleTimerViewController(bundle);
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(390, 720);
        stack->show();
        settle();
        return screen;
    }
    FTSimpleTimerViewController* open() { return open(deps); }
    // Runs what is due on virtual time and the Qt events it caused (deferred deletes too).
    void settle() {
        loop->runDueTasks();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    FTDialView* dial() const { return screen->timerDialView(); }
    FTTimerSnapshot snapshot() const { return screen->timerModel()->snapshot(); }

    QPointer<FTSimpleTimerViewController> screen;
    std::unique_ptr<NavigationStack> stack;
};

}  // namespace tarnwick::testing
