#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "collections/FTAdvancedTimersCollection.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The advanced timers tab in its navigation stack at a window's size, offscreen, over the
// registries and the collection the shell builds, on virtual time with the speech double.
struct AdvancedWorld : QuickTimerWorld {
    AdvancedWorld() {
        Theme::applyToApplication(2);
        deps.createTimerRegistries();
        collection = FTAdvancedTimersCollection::initWithCommonDeps(deps);
    }
    ~AdvancedWorld() {
        closeDialogs();
        stack.reset();
        collection.reset();
    }

    FTCustomTimersViewController* open(QSize size = {400, 700}) {
        screen = new FTCustomTimersViewController(deps, collection);
        screen->setEmojiPicker([this](QWidget*, const QString& current) -> std::optional<QString> {
            pickerAskedWith = current;
            return pickerAnswer;
        });
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(size);
        stack->show();
        settle();
        return screen;
    }
    // Puts the window in front, as a user's click on it does: shortcuts and focus need it.
    bool activate() {
        stack->activateWindow();
        return QTest::qWaitForWindowActive(stack.get());
    }
    void settle() {
        loop->runDueTasks();
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    // A press and release at the centre of `widget`, at its window's coordinates: the window
    // decides which widget is hit.
    void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QWidget* window = widget->window();
        const QPoint at = widget->mapTo(window, widget->rect().center());
        ASSERT_TRUE(window->rect().contains(at))
            << "outside the window: " << widget->objectName().toStdString();
        QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, at);
        settle();
    }
    void rightClick(QWidget* widget, QPoint local) {
        QWidget* window = widget->window();
        const QPoint at = widget->mapTo(window, local);
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        // Offscreen windows get no context-menu event from the platform for a right click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &event);
        settle();
    }
    template <class T = QWidget>
    T* dialog(const char* name) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(name))
                return qobject_cast<T*>(top);
        return nullptr;
    }
    QAbstractButton* dialogButton(const char* dialogName, const char* buttonName) const {
        QWidget* d = dialog(dialogName);
        return d ? d->findChild<QAbstractButton*>(QLatin1String(buttonName)) : nullptr;
    }
    void closeDialogs() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) || qobject_cast<QMenu*>(top)) top->close();
        settle();
    }
    QToolButton* barButton(const char* name) const {
        return stack->findChild<QToolButton*>(QLatin1String(name));
    }
    FTCustomTimerCellView* card(int index) { return screen->cardAt(index); }
    QString uuid(int index) const { return collection->timerUUIDs().at(index); }
    QStringList names() const {
        QStringList result;
        for (const QString& u : collection->timerUUIDs())
            result.append(collection->profileForUUID(u)->timerName());
        return result;
    }
    // Adds a timer as the user does: the add cell, then the timing-mode answer.
    void addTimer(const char* answer = "by_duration") {
        click(screen->addCell()->addButton());
        click(dialogButton("timing_mode_question", answer));
    }
    QRect onScreen(QWidget* widget) const {
        return QRect(widget->mapTo(stack.get(), QPoint(0, 0)), widget->size());
    }

    std::shared_ptr<FTAdvancedTimersCollection> collection;
    QPointer<FTCustomTimersViewController> screen;
    std::unique_ptr<NavigationStack> stack;
    std::optional<QString> pickerAnswer;
    QString pickerAskedWith;
};

struct AdvancedTimersScreenTest : ::testing::Test, AdvancedWorld {};

// The default window and the smallest one the window allows.
const QSize kWindowSizes[] = {{400, 700}, {320, 500}};

// Grid ------------------------------------------------------------------------------------------

TEST(TimerGridGeometry, ItemSideAndColumnsFollowTheWidth) {
    const struct {
        double width, visible;
        double inset, side;
        int columns;
    } rows[] = {
        {320, -1, 0, 160, 2},
        {374, -1, 0, 187, 2},
        {400, -1, 7.5, 192, 2},
        {414, -1, 11, 196, 2},
        {700, -1, 11, 220, 3},
        {1000, -1, 11, 220, 4},
        // A scroll bar takes 15 of the smallest window: still two columns, a little smaller.
        {320, 305, 0, 152, 2},
        {700, 685, 11, 220, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.width << " showing " << r.visible);
        const auto g = FTTimerGridView::geometryForWidth(r.width, r.visible);
        EXPECT_EQ(g.inset, r.inset);
        EXPECT_EQ(g.side, r.side);
        EXPECT_EQ(g.columns, r.columns);
        // A full row never leaves what shows.
        const double shown = r.visible < 0 ? r.width : r.visible;
        EXPECT_LE(2 * g.inset + g.columns * g.side + (g.columns - 1) * g.itemSpacing, shown + 0.01);
    }
}

// A new user at either window size: three timers through the add cell, by duration, each
// with its default name and the next emoji; the cards sit side by side inside the window.
TEST_F(AdvancedTimersScreenTest, AddingThreeTimersAtEachWindowSize) {
    for (const QSize& size : kWindowSizes) {
        SCOPED_TRACE(size.width());
        AdvancedWorld world;
        world.open(size);
        world.addTimer();
        world.addTimer();
        world.addTimer("by_target_time");
        ASSERT_EQ(world.collection->count(), 3);
        EXPECT_EQ(world.names(), QStringList({"Timer 1", "Timer 2", "Timer 3"}));
        EXPECT_EQ(world.card(2)->face().time.text, "9:00");
        EXPECT_EQ(world.card(2)->face().postfix, "AM");
        EXPECT_EQ(world.card(0)->face().time.text, "30:00");

        const QRect first = world.onScreen(world.card(0));
        const QRect second = world.onScreen(world.card(1));
        EXPECT_EQ(first.top(), second.top()) << "two cards per row";
        EXPECT_FALSE(first.intersects(second));
        EXPECT_LE(second.right(), size.width());
        EXPECT_GE(first.width(), 160);
        // The add cell follows the last timer.
        EXPECT_GT(world.onScreen(world.screen->addCell()).top(), first.bottom());
    }
}

// More timers than the smallest window holds: the scroll bar comes, the two columns stay
// (the cards shrink a little instead of falling to one column), and the newest card is
// scrolled into view, where its start button takes a click.
TEST_F(AdvancedTimersScreenTest, ScrollBarKeepsTwoColumnsInTheSmallestWindow) {
    open(kWindowSizes[1]);
    for (int i = 0; i < 6; ++i) addTimer();
    QScrollBar* bar = screen->grid()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QRect first = onScreen(card(0));
    const QRect second = onScreen(card(1));
    EXPECT_EQ(first.top(), second.top());
    EXPECT_LE(second.right(), screen->grid()->viewport()->mapTo(stack.get(), QPoint(0, 0)).x() +
                                  screen->grid()->viewport()->width());
    EXPECT_GT(bar->value(), 0) << "scrolled to the newest card";
    click(card(5)->startOrStopButton());
    EXPECT_TRUE(card(5)->activeTimer());
}

TEST_F(AdvancedTimersScreenTest, CancelledTimingQuestionAddsNothing) {
    open();
    click(screen->addCell()->addButton());
    click(dialogButton("timing_mode_question", "cancel"));
    EXPECT_EQ(collection->count(), 0);
    EXPECT_TRUE(global->customTimerUUIDs().isEmpty());
}

// A store whose list holds a timer with a damaged profile and one that is not even a string:
// the grid shows the damaged timer with the defaults and does not crash.
TEST_F(AdvancedTimersScreenTest, DamagedProfileShowsWithDefaults) {
    const QString damaged = QStringLiteral("0A8F4D3C-1111-4222-8333-944455556666");
    storage->setObject(QVariantMap{{"TimerName", QVariantList{1, 2}},
                                   {"TimerFaceValue", "ten"},
                                   {"TimingMode", "often"},
                                   {"TimerEmoji", QVariantMap{}},
                                   {"EnableInitialDelay", false}},
                       "Timer_" + damaged);
    global->setCustomTimerUUIDs({damaged, 42, QVariantMap{}});
    open();
    ASSERT_EQ(collection->count(), 1);
    FTCustomTimerCellView* shown = card(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->nameLabel()->text(), "Unnamed Timer");
    EXPECT_EQ(shown->faceTimeLabel()->text(), "01:00");
    EXPECT_TRUE(shown->isVisible());
    // It still starts and counts.
    click(shown->startOrStopButton());
    loop->advanceBy(3);
    settle();
    ASSERT_TRUE(shown->remainingTimeLabel());
    EXPECT_EQ(shown->remainingTimeLabel()->text(), "00:57");
}

// Card states -----------------------------------------------------------------------------------

// Idle → counting → paused → idle, by clicks on the card's start/stop and clear buttons; the
// remaining time follows the displayed seconds, and the button says what it will do.
TEST_F(AdvancedTimersScreenTest, CardFollowsItsTimerThroughItsStates) {
    open();
    addTimer();
    FTCustomTimerCellView* c = card(0);
    collection->profileForUUID(uuid(0))->setEnableInitialDelay(false);
    collection->profileForUUID(uuid(0))->setTimerFaceValue(90);
    c->reloadProfile();
    EXPECT_EQ(c->startOrStopButton()->accessibleName(), "Start the timer");
    EXPECT_FALSE(c->clearButton()->isVisible());

    click(c->startOrStopButton());
    ASSERT_TRUE(c->activeTimer());
    EXPECT_EQ(c->startOrStopButton()->accessibleName(), "Pause the timer");
    EXPECT_FALSE(c->faceTimeLabel()->isVisible());
    EXPECT_EQ(c->remainingTimeLabel()->text(), "01:30");
    loop->advanceBy(31);
    settle();
    EXPECT_EQ(c->remainingTimeLabel()->text(), "00:59");
    EXPECT_EQ(c->timeContainer()->accessibleName(), "0 minutes 59 seconds remaining.");

    click(c->startOrStopButton());
    EXPECT_FALSE(c->activeTimer());
    EXPECT_EQ(c->startOrStopButton()->accessibleName(), "Resume the timer");
    EXPECT_EQ(c->faceTimeLabel()->text(), "00:59");
    EXPECT_TRUE(c->clearButton()->isVisible());

    click(c->clearButton());
    EXPECT_EQ(c->startOrStopButton()->accessibleName(), "Start the timer");
    EXPECT_EQ(c->faceTimeLabel()->text(), "01:30");
    EXPECT_FALSE(c->clearButton()->isVisible());
}

// Overtime keeps the card counting with "+"; a target-time timer offers "End the timer".
TEST_F(AdvancedTimersScreenTest, OvertimeAndTargetTimeCards) {
    open();
    addTimer();
    addTimer("by_target_time");
    auto profile = collection->profileForUUID(uuid(0));
    profile->setEnableInitialDelay(false);
    profile->setTimerFaceValue(5);
    profile->setOvertimeReminderInterval(60);
    card(0)->reloadProfile();
    click(card(0)->startOrStopButton());
    loop->advanceBy(10);
    settle();
    ASSERT_TRUE(card(0)->activeTimer()) << "overtime still counts";
    EXPECT_EQ(card(0)->remainingTimeLabel()->text(), "+00:05");
    EXPECT_EQ(card(0)->timeContainer()->accessibleName(), "Timer ended 0 minutes 5 seconds ago.");

    click(card(1)->startOrStopButton());
    EXPECT_EQ(card(1)->startOrStopButton()->accessibleName(), "End the timer");
    click(card(1)->startOrStopButton());
    EXPECT_FALSE(card(1)->activeTimer());
}

// A timer that ends by itself leaves its card idle again.
TEST_F(AdvancedTimersScreenTest, CardDetachesWhenItsTimerEnds) {
    open();
    addTimer();
    auto profile = collection->profileForUUID(uuid(0));
    profile->setEnableInitialDelay(false);
    profile->setTimerFaceValue(3);
    click(card(0)->startOrStopButton());
    loop->advanceBy(5);
    settle();
    EXPECT_FALSE(card(0)->activeTimer());
    EXPECT_FALSE(card(0)->remainingTimeLabel());
    EXPECT_TRUE(card(0)->faceTimeLabel()->isVisible());
    EXPECT_EQ(card(0)->startOrStopButton()->accessibleName(), "Start the timer");
}

// Editors ---------------------------------------------------------------------------------------

TEST_F(AdvancedTimersScreenTest, RenameThroughTheNameEditor) {
    open();
    addTimer();
    click(card(0)->nameLabel());
    auto* editor = dialog<FTTextFieldAlert>("edit_name");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->field()->text(), "Timer 1");
    editor->field()->selectAll();
    QTest::keyClicks(editor->field(), "Tea");
    click(editor->updateButton());
    EXPECT_EQ(names(), QStringList({"Tea"}));
    EXPECT_EQ(card(0)->nameLabel()->text(), "Tea");
    EXPECT_EQ(card(0)->nameLabel()->accessibleName(), "Timer name: Tea");

    // Cancel keeps the name; an emptied name shows the default name.
    click(card(0)->nameLabel());
    dialog<FTTextFieldAlert>("edit_name")->field()->clear();
    click(dialog<FTTextFieldAlert>("edit_name")->cancelButton());
    EXPECT_EQ(names(), QStringList({"Tea"}));
    click(card(0)->nameLabel());
    dialog<FTTextFieldAlert>("edit_name")->field()->setText("   ");
    click(dialog<FTTextFieldAlert>("edit_name")->updateButton());
    EXPECT_EQ(card(0)->nameLabel()->text(), "Unnamed Timer");
}

// The face-value editor's masks, key by key, in both timing modes; the field never takes
// the desktop's own edit (letters are refused).
TEST_F(AdvancedTimersScreenTest, FaceValueEditorMasksKeysAndStores) {
    open();
    addTimer();
    addTimer("by_target_time");
    const struct {
        int card;
        const char* keys;
        QStringList shown;
        const char* face;
        int64_t stored;
    } rows[] = {
        {0, "1x300", {"1", "1", "13", "1:30", "13:00"}, "13:00", 780},
        {0,
         "99999999",
         {"9", "99", "9:99", "99:99", "9:99:99", "99:99:99", "999:99:99", "999:99:99"},
         "999:59:59",
         999 * 3600 + 59 * 60 + 59},
        {1, "2570", {"2-:--", "25:--", "25:7-", "25:70"}, "11:59", 86340},
        {1,
         "123456789",
         {"1-:--", "12:--", "12:3-", "12:34", "12:34:5-", "12:34:56", "12:34:56", "12:34:56",
          "12:34:56"},
         "12:34:56",
         45296},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.keys);
        click(card(r.card)->timeContainer());
        auto* editor = dialog<FTTextFieldAlert>("edit_time");
        ASSERT_TRUE(editor);
        QStringList shown;
        for (const char* key = r.keys; *key; ++key) {
            QTest::keyClick(editor->field(), *key);
            shown.append(editor->field()->text());
        }
        EXPECT_EQ(shown, r.shown);
        click(editor->updateButton());
        EXPECT_EQ(card(r.card)->faceTimeLabel()->text(), r.face);
        EXPECT_EQ(collection->profileForUUID(uuid(r.card))->timerFaceValue(), r.stored);
    }
    // Backspace in the target-time pattern steps back over the colon.
    click(card(1)->timeContainer());
    auto* editor = dialog<FTTextFieldAlert>("edit_time");
    EXPECT_EQ(editor->field()->text(), "--:--");
    QTest::keyClicks(editor->field(), "12");
    QTest::keyClick(editor->field(), Qt::Key_Backspace);
    EXPECT_EQ(editor->field()->text(), "1-:--");
    click(editor->cancelButton());
}

TEST_F(AdvancedTimersScreenTest, EmojiThroughThePicker) {
    open();
    addTimer();
    pickerAnswer = QStringLiteral("🍵");
    click(card(0)->emojiLabel());
    EXPECT_EQ(pickerAskedWith, "😊");
    EXPECT_EQ(collection->profileForUUID(uuid(0))->timerEmoji(), "🍵");
    EXPECT_EQ(card(0)->emojiLabel()->text(), "🍵");
    EXPECT_EQ(card(0)->emojiLabel()->accessibleName(), "Emoji: 🍵");
    // A cancelled picker changes nothing.
    pickerAnswer.reset();
    click(card(0)->emojiLabel());
    EXPECT_EQ(collection->profileForUUID(uuid(0))->timerEmoji(), "🍵");
}

// While a timer runs on the card, each of the three editors shows the alert instead.
TEST_F(AdvancedTimersScreenTest, EditorsRefusedWhileTheTimerRuns) {
    open();
    addTimer();
    click(card(0)->startOrStopButton());
    pickerAnswer = QStringLiteral("🍵");
    for (QAbstractButton* area :
         {card(0)->nameLabel(), card(0)->emojiLabel(), card(0)->timeContainer()}) {
        SCOPED_TRACE(area->objectName().toStdString());
        click(area);
        auto* alert = dialog<QMessageBox>("editing_unavailable");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "Editing Unavailable");
        EXPECT_EQ(alert->informativeText(), "Editing is unavailable while the timer is running.");
        EXPECT_FALSE(dialog("edit_name"));
        EXPECT_FALSE(dialog("edit_time"));
        click(dialogButton("editing_unavailable", "dismiss"));
    }
    EXPECT_TRUE(pickerAskedWith.isEmpty()) << "the picker never opened";
    EXPECT_EQ(collection->profileForUUID(uuid(0))->timerEmoji(), "😊");
}

// Arranging -------------------------------------------------------------------------------------

TEST_F(AdvancedTimersScreenTest, ArrangingHidesAddCellAndDragReorders) {
    open();
    for (int i = 0; i < 3; ++i) addTimer();
    click(barButton("edit_arranging"));
    EXPECT_TRUE(screen->isArranging());
    EXPECT_FALSE(screen->addCell()->isVisible());
    EXPECT_EQ(screen->grid()->items().size(), 3);
    EXPECT_TRUE(card(0)->deleteButton()->isVisible());
    EXPECT_FALSE(card(0)->duplicateButton()->isVisible());
    EXPECT_FALSE(card(0)->startOrStopButton()->isVisible());

    // Drag the first card by its name onto the third slot (below the first).
    const QString first = uuid(0);
    QWidget* window = stack.get();
    const QPoint from = card(0)->nameLabel()->mapTo(window, card(0)->nameLabel()->rect().center());
    const QPoint to = card(2)->mapTo(window, card(2)->rect().center());
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window->windowHandle(), from + QPoint(10, 10));
    QTest::mouseMove(window->windowHandle(), to);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
    settle();
    EXPECT_EQ(collection->indexOf(first), 2);
    EXPECT_EQ(global->customTimerUUIDs().at(2).toString(), first) << "the order is stored";
    EXPECT_EQ(onScreen(screen->cardForUUID(first)).topLeft(), onScreen(card(2)).topLeft());

    // A press without a drag moves nothing.
    click(card(1));
    EXPECT_EQ(collection->indexOf(first), 2);

    click(barButton("done_arranging"));
    EXPECT_TRUE(screen->addCell()->isVisible());
    EXPECT_EQ(screen->grid()->items().size(), 4);
}

// The keyboard's way: the move buttons by Tab and Space, and Alt+arrows on a focused card.
TEST_F(AdvancedTimersScreenTest, KeyboardMovesACard) {
    open();
    for (int i = 0; i < 3; ++i) addTimer();
    const QString first = uuid(0);
    click(barButton("edit_arranging"));
    ASSERT_TRUE(activate());
    QAbstractButton* moveBack = card(0)->moveButtons().at(2);
    EXPECT_EQ(moveBack->accessibleName(), "Move the timer towards back");
    EXPECT_EQ(moveBack->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    moveBack->setFocus();
    QTest::keyClick(moveBack, Qt::Key_Space);
    settle();
    EXPECT_EQ(collection->indexOf(first), 1);

    FTCustomTimerCellView* moved = screen->cardForUUID(first);
    moved->moveButtons().at(0)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), moved->moveButtons().at(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::AltModifier);
    settle();
    EXPECT_EQ(collection->indexOf(first), 2);
    // The last card cannot go further back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(collection->indexOf(first), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::AltModifier);
    settle();
    EXPECT_EQ(collection->indexOf(first), 0);
}

TEST_F(AdvancedTimersScreenTest, DeleteAsksFirst) {
    open();
    addTimer();
    addTimer();
    click(barButton("edit_arranging"));
    const QString second = uuid(1);
    click(card(0)->deleteButton());
    auto* sheet = dialog<QMessageBox>("delete_confirmation");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Delete Confirmation");
    EXPECT_EQ(sheet->informativeText(),
              "Delete the timer named \"Timer 1\"? The action can't be undone.");
    click(dialogButton("delete_confirmation", "cancel"));
    EXPECT_EQ(collection->count(), 2);

    click(card(0)->deleteButton());
    click(dialogButton("delete_confirmation", "confirm_delete"));
    EXPECT_EQ(collection->timerUUIDs(), QStringList({second}));
    EXPECT_EQ(screen->grid()->items().size(), 1);
}

// Context menu and actions ----------------------------------------------------------------------

TEST_F(AdvancedTimersScreenTest, RightClickOffersTheCardsActions) {
    open();
    addTimer();
    pickerAnswer = QStringLiteral("🥚");
    click(card(0)->emojiLabel());
    rightClick(card(0), card(0)->rect().center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts.append(action->text());
    EXPECT_EQ(texts, QStringList({"Start the timer", "Edit Timer Name", "Change Emoji",
                                  "Edit Timer Duration", "Timer settings", "Duplicate the timer",
                                  "Delete the timer"}));
    // Chosen with the mouse, on the menu itself.
    QAction* duplicate = menu->findChild<QAction*>("menu_duplicate");
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                      menu->actionGeometry(duplicate).center());
    settle();
    ASSERT_EQ(collection->count(), 2);
    EXPECT_EQ(names(), QStringList({"Timer 1", "Timer 2"}));
    EXPECT_EQ(collection->profileForUUID(uuid(1))->timerEmoji(), "🥚")
        << "a copy keeps the emoji";
    loop->advanceBy(0.6);
    settle();
    EXPECT_TRUE(card(1)->hintsShown()) << "a new card shows its hints";
    loop->advanceBy(3);
    settle();
    EXPECT_FALSE(card(1)->hintsShown());
}

TEST_F(AdvancedTimersScreenTest, SettingsOpenForTheCardsProfile) {
    open();
    addTimer();
    click(card(0)->settingsButton());
    auto* settings = qobject_cast<FTTimerSettingsViewController*>(stack->topPage());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->timerCategory(), FTTimerCategoryAdvanced);
    EXPECT_EQ(settings->timerUserDefaults(), collection->profileForUUID(uuid(0)));
}

// The bar's full-screen button shows the first timer of the list that counts down; a click on
// the full-screen view pauses it; with none running the view opens empty.
TEST_F(AdvancedTimersScreenTest, FullScreenShowsTheFirstRunningTimer) {
    open();
    addTimer();
    addTimer();
    click(barButton("advanced_full_screen"));
    FTFullScreenViewController* view = FTFullScreenViewController::presentedBy(screen);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->timerModel());
    view->dismiss(false);
    settle();

    click(card(1)->startOrStopButton());
    click(barButton("advanced_full_screen"));
    view = FTFullScreenViewController::presentedBy(screen);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->timerModel(), card(1)->activeTimer());
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, Qt::NoModifier, view->rect().center());
    settle();
    EXPECT_FALSE(card(1)->activeTimer()) << "paused from full screen";
    EXPECT_EQ(card(1)->startOrStopButton()->accessibleName(), "Resume the timer");
    view->dismiss(false);
    settle();
}

// Two timers side by side, started from their cards and ending in the same second: each
// speaks its own reminders through the one speech queue, and both announce their end.
TEST_F(AdvancedTimersScreenTest, TwoTimersSpeakSideBySide) {
    open();
    addTimer();
    addTimer();
    const QStringList chosen = {"Tea", "Egg"};
    for (int i = 0; i < 2; ++i) {
        auto profile = collection->profileForUUID(uuid(i));
        profile->setTimerName(chosen[i]);
        profile->setTimerFaceValue(20);
        // Reminders say the timer's name.
        profile->setReminderFormat(FTReminderFormatTimerName);
        card(i)->reloadProfile();
        click(card(i)->startOrStopButton());
    }
    EXPECT_TRUE(card(0)->activeTimer() && card(1)->activeTimer());
    for (int second = 0; second < 25; ++second) {
        loop->advanceBy(1);
        finishAllSpeech();
        settle();
    }
    const QStringList spoken = spokenTexts();
    EXPECT_TRUE(spoken.filter("Tea").size() >= 1) << spoken.join(" | ").toStdString();
    EXPECT_TRUE(spoken.filter("Egg").size() >= 1) << spoken.join(" | ").toStdString();
    EXPECT_EQ(spoken.filter("Time is up.").size(), 2) << spoken.join(" | ").toStdString();
    EXPECT_FALSE(card(0)->activeTimer());
    EXPECT_FALSE(card(1)->activeTimer());
}

}  // namespace
