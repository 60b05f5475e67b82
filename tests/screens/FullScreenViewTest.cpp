/*
 * Tests the full-screen countdown view on the ScreenWorld fixture, whose open() builds the quick
 * timer screen and whose loop advances virtual time. makeView builds a view over a timer model and
 * a delegate, then sizes, shows and settles it. Each test drives the timer through the quick timer
 * screen, the loop, mouse and key events or the delegate. It then reads the view's time label,
 * paused label and timer model. The recording delegate stands in for the screen when a test must
 * see, or choose, which timer a tap switches to.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "screens/FTFullScreenViewController.h"
#include "voice/FTTalvanoModel.h"
#include "tests/support/WidgetTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Records the requests and answers with a pair when one is set.
struct RecordingFullScreenDelegate final : FTFullScreenViewControllerDelegate {
    // Appends every timer it is asked about and returns whatever answer holds, null unless a test
    // sets it. A test can then check both how often the view asked and which pair it got back.
    std::shared_ptr<FTTalvanoModel> fullscreenVC(FTFullScreenViewController*,
                                                 const std::shared_ptr<FTTimerModel>& timer) override {
        requests.append(timer);
        return answer;
    }
    QList<std::shared_ptr<FTTimerModel>> requests;
    std::shared_ptr<FTTalvanoModel> answer;
};

// The constructor calls open(), so screen, global and loop exist before any test calls makeView.
struct FullScreenViewTest : ::testing::Test, ScreenWorld {
    FullScreenViewTest() { open(); }
    std::unique_ptr<FTFullScreenViewController> makeView(std::shared_ptr<FTTimerModel> model,
                                                         FTFullScreenViewControllerDelegate* delegate) {
        auto view = std::make_unique<FTFullScreenViewController>(std::move(model), global, delegate);
        view->resize(1280, 720);
        view->show();
        // Settling before returning lets pending work run, so the labels already match the model
        // when a test first reads them.
        settle();
        return view;
    }
    // isVisibleTo(&view) checks visibility relative to the view itself, so the answer does not
    // depend on whether the top-level window is really on screen.
    bool pausedShown(const FTFullScreenViewController& view) const { return view.pausedLabel()->isVisibleTo(&view); }
};

// With 3600 s the label shows unpadded hours, "1:00:00". One second later, under an hour, it
// switches to two-digit minutes, "59:59". The expected 320 px is a quarter of the 1280 px width.
TEST_F(FullScreenViewTest, DigitsFollowTheTimer) {
    screen->quickTimer()->send(3600);
    auto view = makeView(screen->timerModel(), screen.data());
    EXPECT_EQ(view->timeLabel()->text(), "1:00:00");
    EXPECT_EQ(view->timeLabel()->accessibleName(), "1 hours 0 minutes 0 seconds remaining.");
    loop->advanceBy(1);
    EXPECT_EQ(view->timeLabel()->text(), "59:59");
    // Upright digits a quarter of the width high (shrunk to fit when wider than the view).
    EXPECT_EQ(view->timeLabel()->drawnFont().pixelSize(), 320);
    EXPECT_EQ(view->closeButton()->accessibleName(), "Close");
}

// Two 5-second cycles with a 3-second gap. Between cycles the label reads 00:00, and the next
// cycle first shows 00:05. Fifty seconds after that, the second cycle has been over for 45 s, so
// the label counts upward with a leading plus: +00:45.
TEST_F(FullScreenViewTest, OvertimeAndTheGapBetweenCycles) {
    global->setEnableAutoRepeat(true);
    global->setAutoRepeatTotalCycles(2);
    global->setSecondsBetweenAutoRepeats(3);
    global->setOvertimeReminderInterval(60);
    screen->quickTimer()->send(5);
    auto view = makeView(screen->timerModel(), screen.data());
    loop->advanceBy(6);
    EXPECT_EQ(view->timeLabel()->text(), "00:00") << "between cycles";
    loop->advanceBy(3);
    EXPECT_EQ(view->timeLabel()->text(), "00:05") << "the next cycle";
    loop->advanceBy(50);
    EXPECT_EQ(view->timeLabel()->text(), "+00:45");
}

// After 15 s the label shows 600 − 15 = 585 s, that is 09:45. Clicking the container or pressing
// Space pauses or resumes the screen's own timer model. While paused, 30 more seconds leave the
// label at 09:45. After resuming it counts on from there.
TEST_F(FullScreenViewTest, ClickAndSpacePauseAndResumeTheQuickTimer) {
    screen->quickTimer()->send(600);
    loop->advanceBy(15);
    auto view = makeView(screen->timerModel(), screen.data());
    EXPECT_FALSE(pausedShown(*view));

    QTest::mouseClick(view->containerView(), Qt::LeftButton);
    EXPECT_FALSE(screen->timerModel()->isCountingDown());
    EXPECT_TRUE(pausedShown(*view));
    EXPECT_EQ(view->timeLabel()->text(), "09:45") << "the paused time";
    loop->advanceBy(30);
    EXPECT_EQ(view->timeLabel()->text(), "09:45");

    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(screen->timerModel()->isCountingDown());
    EXPECT_FALSE(pausedShown(*view));
    EXPECT_EQ(view->timeLabel()->text(), "09:45");
    loop->advanceBy(1);
    EXPECT_EQ(view->timeLabel()->text(), "09:44");
}

// Pausing through the quick timer rather than the view still shows the paused label, because the
// view follows the model's state.
TEST_F(FullScreenViewTest, PauseFromTheWindowShowsPausedToo) {
    screen->quickTimer()->send(600);
    auto view = makeView(screen->timerModel(), screen.data());
    screen->quickTimer()->pauseOrResume();
    EXPECT_TRUE(pausedShown(*view));
    screen->quickTimer()->pauseOrResume();
    EXPECT_FALSE(pausedShown(*view));
}

// With a null model the view shows zero and an accessible name without hours. A click never
// reaches the delegate.
TEST_F(FullScreenViewTest, WithoutATimerShowsZeroAndIgnoresClicks) {
    RecordingFullScreenDelegate delegate;
    auto view = makeView(nullptr, &delegate);
    EXPECT_EQ(view->timeLabel()->text(), "00:00");
    EXPECT_EQ(view->timeLabel()->accessibleName(), "0 minutes 0 seconds remaining.");
    QTest::mouseClick(view->containerView(), Qt::LeftButton);
    EXPECT_TRUE(delegate.requests.isEmpty());
}

// The pair's profile disables the initial delay, so its 120 s count down straight away. A tap asks
// the delegate once, passing the current model. The view then adopts the returned pair's timer and
// shows 02:00, then 01:59. The hint label pointer stays the same, so switching timers does not
// rebuild it.
TEST_F(FullScreenViewTest, DelegateMaySwitchToAnotherTimerAndTheHintStaysOnce) {
    // The profile is fetched under the same UUID that initWithUUID receives, so the new pair reads
    // these settings.
    auto profile = global->timerUserDefaultsForUUID("5B2C7A1E-0C4B-4E38-9F6A-1D2E3F405162");
    profile->setEnableInitialDelay(false);
    auto pair = FTTalvanoModel::initWithUUID(
        "5B2C7A1E-0C4B-4E38-9F6A-1D2E3F405162", profile, QString(), synthesizer, wakeness,
        FTTalvanoEnvironment{FTTimerEnvironment{loop.get(), loop, nullptr, nullptr}, environment()});
    pair->timerModel()->updateTimeManuallyTo(120);

    screen->quickTimer()->send(600);
    RecordingFullScreenDelegate delegate;
    delegate.answer = pair;
    auto view = makeView(screen->timerModel(), &delegate);
    QLabel* hint = view->hintLabel();
    // didTapAnywhere is called directly here, reaching the delegate path without a synthetic mouse
    // event.
    view->didTapAnywhere();
    ASSERT_EQ(delegate.requests.size(), 1);
    EXPECT_EQ(delegate.requests.first(), screen->timerModel());
    EXPECT_EQ(view->timerModel(), pair->timerModel());
    EXPECT_EQ(view->timeLabel()->text(), "02:00");
    EXPECT_EQ(view->hintLabel(), hint) << "the hint is made once";
    loop->advanceBy(1);
    EXPECT_EQ(view->timeLabel()->text(), "01:59");
}

TEST_F(FullScreenViewTest, EscapeAndCloseDropTheTimerAndClose) {
    screen->quickTimer()->send(600);
    // presentFrom puts the view under the screen, where presentedBy can find it. The QPointer goes
    // null if the view is deleted.
    QPointer<FTFullScreenViewController> view =
        FTFullScreenViewController::presentFrom(screen, screen->timerModel(), global, screen.data(), false);
    settle();
    ASSERT_EQ(FTFullScreenViewController::presentedBy(screen), view.data());
    QTest::keyClick(view.data(), Qt::Key_Escape);
    settle();
    // After Escape the screen no longer reports a presented view, although the view may still
    // exist while it fades.
    EXPECT_EQ(FTFullScreenViewController::presentedBy(screen), nullptr) << "closing (it fades out)";
    // The check runs only if the fading view has not been deleted yet. While it lives, it must
    // have released its timer model.
    if (view) {
        EXPECT_EQ(view->timerModel(), nullptr);
    }
    EXPECT_TRUE(screen->timerModel()->isCountingDown()) << "closing does not stop the timer";
}

}  // namespace
