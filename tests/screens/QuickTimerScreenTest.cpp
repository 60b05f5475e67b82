/*
 * Tests the quick timer screen's dial: the control row, the duration buttons and their long-press
 * editor, keypad entry and the mode switch, label colours, the traffic lights, the repeat label,
 * the notification promotion and the ways into full screen. Each test may change global settings
 * before calling open(), which builds the screen from them. It then drives the dial through
 * clicks, keypad events, hardware keys, theme changes and virtual time on the loop. The results
 * are read from the dial's widgets, the stored settings and snapshot().
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QMessageBox>
#include <QRawFont>
#include <QTest>

#include "screens/FTFullScreenViewController.h"
#include "screens/FTMultipleChoiceController.h"
#include "tests/support/WidgetTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

struct QuickTimerScreenTest : ::testing::Test, ScreenWorld {
    // Visibility is checked relative to the dial, so hidden controls read false even when the
    // top-level window is not on screen.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(dial()); }
    // Indexes allTimeButtons in the order the dial keeps them. In the default set, index 3 is the
    // one-minute button and index 7 the five-minute one.
    FTButton* durationButton(int index) const { return dial()->allTimeButtons().at(index); }
    QStringList titles() const {
        QStringList result;
        for (FTButton* button : dial()->allTimeButtons()) result.append(button->text());
        return result;
    }
};

// Control row ---------------------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, ControlRowFollowsTheTimer) {
    // open() is called per test, not in the constructor, so tests can change global settings
    // first.
    open();
    // Idle with an empty entry: start shows but cannot be pressed, and there is nothing to clear.
    EXPECT_TRUE(shown(dial()->startButton()));
    EXPECT_FALSE(dial()->startButton()->isEnabled());
    EXPECT_FALSE(dial()->clearButton()->isEnabled());
    EXPECT_FALSE(shown(dial()->pauseButton()));
    EXPECT_FALSE(shown(dial()->resumeButton()));

    // Sending 60 s starts the timer: pause replaces start, and clear becomes enabled.
    screen->quickTimer()->send(60);
    EXPECT_TRUE(shown(dial()->pauseButton()));
    EXPECT_FALSE(shown(dial()->startButton()));
    EXPECT_TRUE(dial()->clearButton()->isEnabled());

    dial()->pauseButton()->click();
    EXPECT_TRUE(shown(dial()->resumeButton()));
    EXPECT_FALSE(shown(dial()->pauseButton()));
    EXPECT_EQ(dial()->remainingLabel()->text(), "01:00");

    // Resuming right after pausing loses no time, so the snapshot still holds 60 s.
    dial()->resumeButton()->click();
    EXPECT_EQ(snapshot().timeRemaining, 60);
    EXPECT_TRUE(shown(dial()->pauseButton()));

    dial()->pauseButton()->click();
    // Clearing a paused timer returns to idle and drops the in-memory restorable state.
    dial()->clearButton()->click();
    EXPECT_TRUE(shown(dial()->startButton()));
    EXPECT_FALSE(global->inMemoryRestorableState.has_value()) << "clear forgets the paused timer";
    EXPECT_EQ(dial()->remainingLabel()->text(), "00:00");
}

// In keypad mode (1), the typed 4 and a running 30-second timer are both reset to 0 by clear.
TEST_F(QuickTimerScreenTest, ClearStopsARunningTimerAndEmptiesTheEntry) {
    global->setQuickTimerInputMode(1);
    open();
    dial()->keypadEventReceived(4);
    screen->quickTimer()->send(30);
    loop->advanceBy(5);
    dial()->clearButton()->click();
    EXPECT_EQ(snapshot().timeRemaining, 0);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0);
    EXPECT_FALSE(global->inMemoryRestorableState.has_value());
}

// Duration buttons ----------------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, RunningTimerShowsPlusAndATapAddsTime) {
    // The five-minute button starts 300 s. While running, the titles gain the small plus (U+FE62).
    // After 10 s, tapping the one-minute button gives 290 + 60 = 350 and logs the event labelled
    // button(60_sec). Stopping all timers restores the plain titles.
    open();
    dial()->allTimeButtons().at(7)->click();  // 5 min
    EXPECT_EQ(snapshot().timeRemaining, 300);
    EXPECT_EQ(durationButton(3)->text(), "\uFE621 min");
    loop->advanceBy(10);
    durationButton(3)->click();
    EXPECT_EQ(snapshot().timeRemaining, 350) << "a tap while running adds its seconds";
    EXPECT_TRUE(analyticsSink->labelledEvents().contains("button(60_sec)"));

    screen->stopAllActiveTimers();
    EXPECT_EQ(durationButton(3)->text(), "1 min");
}

// A font set without the small plus (one font, no substitution): the running timer's titles
// keep "﹢" but are drawn with "+", exactly as a plain plus would be, never as an empty box.
TEST_F(QuickTimerScreenTest, SmallPlusIsDrawnAsPlusWhereNoFontHasIt) {
    open();
    durationButton(7)->click();  // 5 min: the titles show the plus
    FTButton* minute = durationButton(3);
    QFont lacking(QStringLiteral("DejaVu Sans"));
    // NoFontMerging stops Qt from borrowing the glyph from other fonts, so this single font
    // decides whether U+FE62 can be drawn.
    lacking.setStyleStrategy(QFont::NoFontMerging);
    // The assertion is a precondition: the rest of the test needs a font set that really lacks the
    // glyph.
    ASSERT_FALSE(QRawFont::fromFont(lacking).supportsCharacter(0xFE62)) << "the font set must lack the glyph";
    minute->setFont(lacking);
    settle();
    EXPECT_EQ(minute->text(), "\uFE621 min");
    // text() keeps the small plus while shownText() swaps in "+".
    EXPECT_EQ(minute->shownText(), "+1 min");
    EXPECT_FALSE(fontDrawsCharacter(lacking, 0xFE62));

    const QImage drawn = minute->grab().toImage();
    // The image is grabbed before the plain plus is set, so pixel equality shows the substituted
    // title draws exactly like "+1 min".
    minute->setText(QStringLiteral("+1 min"));
    EXPECT_TRUE(drawn == minute->grab().toImage()) << "drawn as the plain plus";

    // Where a font of the machine has the glyph, it is drawn as it is.
    for (const QString& family : QFontDatabase::families()) {
        QFont having(family);
        having.setStyleStrategy(QFont::NoFontMerging);
        // Families without the glyph are skipped. The loop checks only the first family that has
        // it, then breaks.
        if (!QRawFont::fromFont(having).supportsCharacter(0xFE62)) continue;
        EXPECT_TRUE(fontDrawsCharacter(having, 0xFE62)) << family.toStdString();
        EXPECT_EQ(drawableText("\uFE621 min", having), "\uFE621 min") << family.toStdString();
        break;
    }
}

TEST_F(QuickTimerScreenTest, StoredOverrideTitlesAndSendsTheThirdButton) {
    // Override keys are button indexes as strings. Here button 2 becomes 45 seconds, which sets
    // its title, object name and accessible name. Clicking it while idle starts 45 s.
    global->setQuickTimerOverridingButtons({{"2", 45}});
    open();
    EXPECT_EQ(durationButton(2)->text(), "45 sec");
    EXPECT_EQ(durationButton(2)->objectName(), "45_seconds");
    EXPECT_EQ(durationButton(2)->accessibleName(), "Add 45 seconds");
    durationButton(2)->click();
    EXPECT_EQ(snapshot().timeRemaining, 45);
}

TEST_F(QuickTimerScreenTest, LongPressEditsTheButtonAndTheChoicePersists) {
    open();
    // A long press pushes a multiple-choice list of 32 durations. Row 7, 100 sec, carries the
    // checkmark for button 2's current value.
    durationButton(2)->didLongPress();
    auto* list = qobject_cast<FTMultipleChoiceController*>(stack->topPage());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "Edit Timer Duration");
    ASSERT_EQ(list->choiceValues().size(), 32);
    EXPECT_EQ(list->rowWidgets().at(7)->property("accessory").toInt(), int(FTCellAccessory::Checkmark)) << "100 sec";
    EXPECT_EQ(list->rowWidgets().at(5)->accessibleName(), "45 sec");
    EXPECT_EQ(list->rowWidgets().at(5)->accessibleDescription(), "Add 45 seconds");

    // Choosing row 5 pops the list and stores the override as {"2": 45} with a qlonglong value,
    // which then titles the button and sets what it sends.
    list->didSelectRowAt(5);
    settle();
    EXPECT_EQ(stack->depth(), 1) << "the list goes back after the choice";
    EXPECT_EQ(durationButton(2)->text(), "45 sec");
    EXPECT_EQ(global->quickTimerOverridingButtons(), (QVariantMap{{"2", qlonglong(45)}}));
    durationButton(2)->click();
    EXPECT_EQ(snapshot().timeRemaining, 45);

    // The next launch reads the override from the store.
    screen->stopAllActiveTimers();
    // Built from depsOfNextLaunch, so it reads only the stored settings, as a fresh launch would.
    FTSimpleTimerViewController nextLaunch(depsOfNextLaunch());
    EXPECT_EQ(nextLaunch.timerDialView()->allTimeButtons().at(2)->text(), "45 sec");
}

TEST_F(QuickTimerScreenTest, PauseAndResumeButtonsCannotBeEdited) {
    open();
    FTMultipleChoiceController list(FTMultipleChoiceController::Style::Grouped, "t", {qlonglong(45)}, {"45 sec"}, {},
                                    QVariant(), false, screen.data());
    // With the pause button as the list's object, mcc leaves its seconds at 0 and stores no
    // override.
    list.object = dial()->pauseButton();
    screen->mcc(&list, 0, qlonglong(45));
    EXPECT_EQ(dial()->pauseButton()->seconds(), 0);
    EXPECT_TRUE(global->quickTimerOverridingButtons().isEmpty());
}

// Keypad and mode switch ----------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, ModeSwitchStoresTheModeAndKeepsTheEntry) {
    open();
    EXPECT_FALSE(dial()->isInKeypadMode());
    // Outside keypad mode, keys are dropped, so the entry stays 0.
    dial()->keypadEventReceived(5);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0) << "keys are dropped outside keypad mode";

    // Segment 1 stores input mode 1 and swaps the duration buttons for the keypad. Segment 0
    // stores 0 and swaps them back.
    dial()->segmentedControl()->segment(1)->click();
    EXPECT_EQ(global->quickTimerInputMode(), 1u);
    EXPECT_TRUE(dial()->isInKeypadMode());
    EXPECT_FALSE(shown(durationButton(0)));
    EXPECT_TRUE(shown(dial()->allKeyPadButtons().first()));

    dial()->allKeyPadButtons().at(4)->click();  // "5"
    dial()->segmentedControl()->segment(0)->click();
    EXPECT_EQ(global->quickTimerInputMode(), 0u);
    EXPECT_TRUE(shown(durationButton(0)));
    // The 5 typed in keypad mode survives the switch back and reads 00:05.
    EXPECT_EQ(dial()->remainingLabel()->text(), "00:05") << "the entry survives the mode switch";
}

TEST_F(QuickTimerScreenTest, KeypadEditsTheEntryOnlyWhileKeysAreEnabled) {
    global->setQuickTimerInputMode(1);
    open();
    // The entry holds at most six digits, so 1–6 give 123456, shown as 12:34:56, and the seventh
    // key is ignored.
    for (int32_t key : {1, 2, 3, 4, 5, 6, 7}) dial()->keypadEventReceived(key);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 123456) << "a seventh digit changes nothing";
    EXPECT_EQ(dial()->remainingLabel()->text(), "12:34:56");

    screen->quickTimer()->setKeypadValue(0);
    dial()->keypadEventReceived(7);
    EXPECT_TRUE(dial()->startButton()->isEnabled());
    // Deleting the only digit returns the entry to 0 and disables start.
    dial()->keypadEventReceived(kKeypadDeleteLastDigit);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0);
    EXPECT_FALSE(dial()->startButton()->isEnabled()) << "deleting the only digit disables start";

    screen->quickTimer()->send(60);
    // While a timer runs, the keypad buttons are disabled and keypad events leave the entry at 0.
    EXPECT_FALSE(dial()->allKeyPadButtons().first()->isEnabled());
    dial()->keypadEventReceived(3);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0) << "keys are disabled while a timer runs";
}

TEST_F(QuickTimerScreenTest, HardwareKeysTypeAndStart) {
    global->setQuickTimerInputMode(1);
    open();
    // "1340" then Backspace leaves 134. Two more Backspaces leave 1, and "30" makes 130. Return
    // starts it as 1 min 30 s, that is 90 s, and empties the entry.
    QTest::keyClicks(screen, "1340");
    QTest::keyClick(screen, Qt::Key_Backspace);
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 134);
    QTest::keyClick(screen, Qt::Key_Backspace);
    QTest::keyClick(screen, Qt::Key_Backspace);
    QTest::keyClicks(screen, "30");
    QTest::keyClick(screen, Qt::Key_Return);
    EXPECT_EQ(snapshot().timeRemaining, 90) << "1, 3, 0 then Return start 90 seconds";
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0);

    // While running, Return starts nothing new and typed keys leave the entry at 0.
    QTest::keyClick(screen, Qt::Key_Return);
    EXPECT_EQ(snapshot().timeRemaining, 90) << "Return while running presses nothing";
    QTest::keyClicks(screen, "x5");
    EXPECT_EQ(screen->quickTimer()->keypadValue(), 0);
}

// Labels and colours --------------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, RemainingLabelIsRunningBlueInEitherAppearanceElseGray) {
    // Idle labels use the light theme's gray, and a running timer turns the remaining and repeat
    // labels blue.
    open();
    const QColor lightBlue = QColor::fromRgbF(0.1f, 0.3f, 0.8f);
    const QColor darkBlue = QColor::fromRgbF(0.3f, 0.6f, 1.0f);
    EXPECT_EQ(dial()->remainingLabel()->textColor(), Theme::colors(Appearance::Light).gray);
    screen->quickTimer()->send(60);
    EXPECT_EQ(dial()->remainingLabel()->textColor(), lightBlue);
    EXPECT_EQ(dial()->repeatLabel()->textColor(), lightBlue);

    // Applying theme 1 switches both running labels to the darker-theme blue. Stopping then gives
    // Appearance::Dark's gray.
    Theme::applyToApplication(1);
    settle();
    EXPECT_EQ(dial()->remainingLabel()->textColor(), darkBlue);
    EXPECT_EQ(dial()->repeatLabel()->textColor(), darkBlue);
    screen->stopAllActiveTimers();
    EXPECT_EQ(dial()->remainingLabel()->textColor(), Theme::colors(Appearance::Dark).gray);
}

TEST_F(QuickTimerScreenTest, TrafficLightReadsRedAmberGreenThenGoes) {
    global->setEnableInitialDelay(true);
    open();
    // Bundles the container's and the three lights' visibility into one tuple, so each step
    // compares in a single check.
    auto lights = [this] {
        const auto& l = dial()->trafficLights();
        return std::tuple(shown(dial()->trafficLabelContainer()), l[0]->isVisibleTo(dial()), l[1]->isVisibleTo(dial()),
                          l[2]->isVisibleTo(dial()));
    };
    EXPECT_EQ(lights(), std::tuple(false, false, false, false));
    // With the initial delay on, starting 10 s lights red, then amber after 1 s, then green. After
    // 3 s everything hides and 9 s remain.
    screen->quickTimer()->send(10);
    EXPECT_EQ(lights(), std::tuple(true, true, false, false));
    EXPECT_EQ(dial()->trafficLights()[0]->objectName(), "red_light");
    loop->advanceBy(1);
    EXPECT_EQ(lights(), std::tuple(true, false, true, false));
    loop->advanceBy(1);
    EXPECT_EQ(lights(), std::tuple(true, false, false, true));
    loop->advanceBy(1);
    EXPECT_EQ(lights(), std::tuple(false, false, false, false));
    EXPECT_EQ(snapshot().timeRemaining, 9);
}

TEST_F(QuickTimerScreenTest, RepeatLabelShowsOnlyWithRepeatsToCome) {
    global->setEnableAutoRepeat(true);
    global->setAutoRepeatTotalCycles(2);
    global->setSecondsBetweenAutoRepeats(3);
    open();
    EXPECT_FALSE(shown(dial()->repeatLabel()));
    // With 2 cycles, the first cycle has one repeat to come. The label shows the cycle length and
    // that count, 01:00 ✕ 1.
    screen->quickTimer()->send(60);
    EXPECT_TRUE(shown(dial()->repeatLabel()));
    EXPECT_EQ(dial()->repeatLabel()->text(), "01:00 ✕ 1");
    EXPECT_EQ(dial()->repeatLabel()->accessibleName(), "1 repeats remaining, each repeat is 1 minutes 0 seconds.");
    // After 64 s the second and last cycle has begun: no repeats remain, so the label hides while
    // the remaining label shows the new cycle's 01:00.
    loop->advanceBy(64);
    EXPECT_FALSE(shown(dial()->repeatLabel())) << "the last cycle has no repeats to come";
    EXPECT_EQ(dial()->remainingLabel()->text(), "01:00");
}

// Notification promotion -------------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, PromotionShowsWhileDeniedAndAsksOnce) {
    global->setNeedsToShowNotificationPromo(true);
    open();
    // Until an authorization query is set, the promotion stays hidden even though the stored flag
    // asks for it.
    EXPECT_FALSE(shown(dial()->notificationPromoButton())) << "nothing known about notifications: not shown";
    bool denied = false;
    // The query answers with the current value of denied. False keeps the button hidden. Once
    // denied is true, refreshNotificationPromo shows it.
    screen->setNotificationAuthorizationQuery([&denied](std::function<void(bool)> answer) { answer(denied); });
    EXPECT_FALSE(shown(dial()->notificationPromoButton()));
    denied = true;
    screen->refreshNotificationPromo();
    EXPECT_TRUE(shown(dial()->notificationPromoButton()));

    // Clicking clears the stored flag, hides the button and opens the alert named
    // notification_promotion. Its keep_off button logs notif_promo_button(ignore).
    dial()->notificationPromoButton()->click();
    EXPECT_FALSE(global->needsToShowNotificationPromo());
    EXPECT_FALSE(shown(dial()->notificationPromoButton()));
    auto* alert = screen->findChild<QMessageBox*>("notification_promotion");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Make Timer More Reliable");
    alert->findChild<QAbstractButton*>("keep_off")->click();
    EXPECT_TRUE(analyticsSink->labelledEvents().contains("notif_promo_button(ignore)"));
}

// Entry points and full screen ------------------------------------------------------------------

TEST_F(QuickTimerScreenTest, EntryPointWithFullScreenPresentsItAfterTheStart) {
    open();
    // Starting with full screen defers the presentation to the event loop, so nothing is presented
    // until settle(). Then the view shows 05:00.
    screen->resetAndStartTimerByDurationSeconds(300, true);
    EXPECT_EQ(FTFullScreenViewController::presentedBy(screen), nullptr) << "presented from the event loop";
    settle();
    FTFullScreenViewController* view = FTFullScreenViewController::presentedBy(screen);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->timeLabel()->text(), "05:00");

    // A second presentation replaces the first.
    QPointer<FTFullScreenViewController> first = view;
    // A second presentation deletes the first view, which the QPointer shows by going null.
    screen->didTapFullScreen();
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(FTFullScreenViewController::presentedBy(screen), nullptr);
    // Dismissing here leaves no presented view behind.
    FTFullScreenViewController::presentedBy(screen)->dismiss(false);
}

TEST_F(QuickTimerScreenTest, FullScreenButtonSitsInTheBar) {
    open();
    // The full-screen item is looked up by object name in the navigation bar. Clicking it presents
    // the view at once, without settling.
    auto* item = stack->navigationBar()->findChild<QAbstractButton*>("full_screen");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accessibleName(), "Show remaining time in full screen");
    item->click();
    ASSERT_NE(FTFullScreenViewController::presentedBy(screen), nullptr);
    FTFullScreenViewController::presentedBy(screen)->dismiss(false);
}

}  // namespace
