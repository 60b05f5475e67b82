#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "collections/FTTimerChainsCollection.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/chains/FTTimerChainViewController.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Answers the file dialogs at once with what the test set, and records what was shared.
struct RecordingFileDesk final : FTChainFileDesk {
    std::optional<QString> chooseExportPath(QWidget*, const QString& proposed) override {
        proposedExportPaths << proposed;
        return exportAnswer;
    }
    std::optional<QString> chooseImportPath(QWidget*) override {
        ++importQuestions;
        return importAnswer;
    }
    QString exportDirectory() const override { return directory; }
    QString shareDirectory() const override { return directory + QStringLiteral("/shared"); }
    void share(QWidget*, const QString& path) override { sharedPaths << path; }

    QString directory;
    std::optional<QString> exportAnswer;
    std::optional<QString> importAnswer;
    QStringList proposedExportPaths;
    QStringList sharedPaths;
    int importQuestions = 0;
};

// The chains tab in its navigation stack at a window's size, offscreen, over the registries
// and the collection the shell builds, on virtual time with the speech double.
struct ChainsWorld : QuickTimerWorld {
    ChainsWorld() {
        Theme::applyToApplication(2);
        deps.createTimerRegistries();
        collection = FTTimerChainsCollection::initWithCommonDeps(deps);
        desk = std::make_shared<RecordingFileDesk>();
        desk->directory = files.path();
    }
    ~ChainsWorld() {
        closeDialogs();
        stack.reset();
        collection.reset();
    }

    FTTimerChainViewController* open(QSize size = {400, 700}) {
        screen = new FTTimerChainViewController(deps, collection, desk);
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(size);
        stack->show();
        settle();
        return screen;
    }
    void settle() {
        loop->runDueTasks();
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    // Runs virtual time in half-second steps, speech finishing at once.
    void runFor(double seconds) {
        const double end = loop->now() + seconds;
        while (loop->now() < end - 1e-9) {
            loop->advanceBy(0.5);
            for (const auto& synthesizer : platform->synthesizers()) synthesizer->finishSpeaking();
            settle();
        }
    }
    // Scrolls `widget` into view, then presses and releases at its centre, at its window's
    // coordinates: the window decides which widget is hit.
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QWidget* content = screen ? screen->scrollArea()->widget() : nullptr;
        if (content && content->isAncestorOf(widget)) {
            const QPoint inContent = widget->mapTo(content, widget->rect().center());
            screen->scrollArea()->ensureVisible(inContent.x(), inContent.y(), widget->width() / 2,
                                                widget->height() / 2);
        }
        settle();
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QWidget* window = widget->window();
        const QPoint at = widget->mapTo(window, widget->rect().center());
        ASSERT_TRUE(window->rect().contains(at))
            << "outside the window: " << widget->objectName().toStdString();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
    }
    QWidget* dialog(const char* name) const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(name)) return top;
        return nullptr;
    }
    QAbstractButton* dialogButton(const char* dialogName, const char* buttonName) const {
        QWidget* d = dialog(dialogName);
        return d ? d->findChild<QAbstractButton*>(QLatin1String(buttonName)) : nullptr;
    }
    void closeDialogs() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top)) top->close();
        settle();
    }
    QToolButton* barButton(const char* name) const {
        return stack->findChild<QToolButton*>(QLatin1String(name));
    }
    // Adds a timer to the chain at `section` as the user does: the tail's add button, then the
    // timing-mode answer; names it and gives it `seconds` through the store.
    QString addTimer(int section, const QString& name = QString(), int64_t seconds = 0) {
        click(screen->tailCellAt(section)->addButton());
        click(dialogButton("timing_mode_question", "by_duration"));
        const auto chain = collection->chainAtSection(section);
        if (!chain || chain->timerUUIDs.isEmpty()) return {};
        const QString uuid = chain->timerUUIDs.last();
        auto profile = collection->profileForUUID(uuid);
        if (!name.isEmpty()) profile->setTimerName(name);
        if (seconds > 0) profile->setTimerFaceValue(seconds);
        screen->cardForUUID(uuid)->reloadProfile();
        return uuid;
    }
    std::string layout() const {
        QStringList sections;
        for (const auto& chain : collection->chains()) {
            QStringList names;
            for (const QString& uuid : chain->timerUUIDs)
                names << collection->profileForUUID(uuid)->timerName();
            sections << names.join(u' ');
        }
        return sections.join(QStringLiteral(" | ")).toStdString();
    }
    QRect inContent(QWidget* widget) const {
        return QRect(widget->mapTo(screen->scrollArea()->widget(), QPoint(0, 0)), widget->size());
    }

    QTemporaryDir files;
    std::shared_ptr<FTTimerChainsCollection> collection;
    std::shared_ptr<RecordingFileDesk> desk;
    QPointer<FTTimerChainViewController> screen;
    std::unique_ptr<NavigationStack> stack;
};

struct TimerChainsScreenTest : ::testing::Test, ChainsWorld {};

// The default window and the smallest one the window allows.
const QSize kWindowSizes[] = {{400, 700}, {320, 500}};

// Links ------------------------------------------------------------------------------------------

TEST(ChainLinkGeometry, StraightInARowCurvedAtTheRowsEnd) {
    // Cards 180 wide, 20 apart, 3 per row: positions 2 and 5 end their rows.
    const QRect card(0, 0, 180, 180);
    const struct {
        int index;
        bool curved;
    } rows[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}, {5, true}};
    for (const auto& row : rows) {
        const QRect link = chainLinkRect(card, row.index, 3, 20, 20, false);
        EXPECT_EQ(link.height() > 3, row.curved) << row.index;
    }
    // Straight: from the panel's trailing edge across the gap to the next panel.
    const QRect straight = chainLinkRect(card, 0, 3, 20, 20, false);
    EXPECT_NEAR(straight.left(), 180 - 7.2, 1);
    EXPECT_NEAR(straight.width(), 20 + 14.4, 1);
    // Curved: ends 44 before the card's centre and reaches back two columns less 88.
    const QRect curved = chainLinkRect(card, 2, 3, 20, 20, false);
    EXPECT_NEAR(curved.right() + 1, 90 - 44, 1);
    EXPECT_NEAR(curved.width(), 200 * 2 - 88, 1);
    EXPECT_NEAR(curved.height(), 20 + 14.4, 1);
    // One column: straight down.
    EXPECT_LE(chainLinkRect(card, 0, 1, 0, 20, false).width(), 3);
}

// Building -----------------------------------------------------------------------------------------

TEST_F(TimerChainsScreenTest, BuildingAChainOfThreeAtEachWindowSize) {
    for (const QSize& size : kWindowSizes) {
        SCOPED_TRACE(size.width());
        deps.globalUserDefaults->setTimerChains({});
        collection->reloadAllChains();
        open(size);
        // A first launch: the empty slot with add, import and its counter.
        FTChainTailCell* slot = screen->tailCellAt(0);
        ASSERT_TRUE(slot);
        EXPECT_TRUE(slot->addButton()->isVisible());
        EXPECT_TRUE(slot->importButton()->isVisible());
        EXPECT_FALSE(slot->exportButton()->isVisible());
        EXPECT_EQ(slot->repeatButton()->text(), QStringLiteral("- / -"));
        EXPECT_TRUE(screen->footers().isEmpty());

        for (int i = 0; i < 3; ++i) addTimer(0);
        EXPECT_EQ(layout(), "Step 1 Step 2 Step 3 | ");
        // A new slot below, behind a divider; the chain's tail offers export and share.
        ASSERT_EQ(screen->footers().size(), 1);
        FTChainTailCell* tail = screen->tailCellAt(0);
        EXPECT_TRUE(tail->exportButton()->isVisible());
        EXPECT_TRUE(tail->shareButton()->isVisible());
        EXPECT_FALSE(tail->importButton()->isVisible());
        EXPECT_TRUE(screen->tailCellAt(1)->importButton()->isVisible());
        // Two per row in both windows: cards 0 and 1 side by side, the third below.
        const QRect first = inContent(screen->cardAt(0, 0));
        const QRect second = inContent(screen->cardAt(0, 1));
        const QRect third = inContent(screen->cardAt(0, 2));
        EXPECT_EQ(first.top(), second.top());
        EXPECT_GT(third.top(), first.bottom());
        EXPECT_LE(second.right(), screen->scrollArea()->viewport()->width());
        EXPECT_GE(first.width(), 150);  // 160 less the scroll bar's share
        // Every card has a link; the second ends its row, so its link curves down.
        for (int item = 0; item < 3; ++item) {
            FTChainLinkView* link =
                screen->linkViewForUUID(collection->chainAtSection(0)->timerUUIDs.at(item));
            ASSERT_TRUE(link);
            EXPECT_TRUE(link->isVisible());
            EXPECT_EQ(link->height() > 3, item == 1) << item;
        }
        // The divider sits between the chain's last row and the slot.
        const QRect divider = inContent(screen->footers().at(0));
        EXPECT_GE(divider.top(), inContent(tail).bottom());
        EXPECT_LE(divider.bottom(), inContent(screen->tailCellAt(1)).top());
        stack.reset();
    }
}

TEST_F(TimerChainsScreenTest, CancelledTimingQuestionAddsNothing) {
    open();
    click(screen->tailCellAt(0)->addButton());
    click(dialogButton("timing_mode_question", "cancel"));
    EXPECT_EQ(layout(), "");
    EXPECT_EQ(collection->chainCount(), 1);
}

// Running -------------------------------------------------------------------------------------------

TEST_F(TimerChainsScreenTest, StartingANodeRunsTheChainAndHandsOverWithTheLinkLit) {
    open();
    addTimer(0, QStringLiteral("A"), 3);
    addTimer(0, QStringLiteral("B"), 2);
    addTimer(0, QStringLiteral("C"), 2);
    const QStringList uuids = collection->chainAtSection(0)->timerUUIDs;
    // Repeat twice in all, through the repeat list.
    click(screen->tailCellAt(0)->repeatButton());
    auto* list = qobject_cast<FTMultipleChoiceController*>(stack->topPage());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Chain Repeating Options"));
    EXPECT_EQ(list->selectedValue().toInt(), 0);
    ASSERT_GT(list->rowWidgets().size(), 2);
    click(list->rowWidgets().at(2));  // "Repeat 2 Times"
    EXPECT_EQ(stack->topPage(), screen.data());
    EXPECT_EQ(collection->chainAtSection(0)->repeats(), 1);
    EXPECT_EQ(screen->tailCellAt(0)->repeatButton()->text(), QStringLiteral("0 / 2"));

    click(screen->cardAt(0, 0)->startOrStopButton());
    EXPECT_TRUE(screen->cardAt(0, 0)->activeTimer());
    runFor(3);
    // A ended with the ringing sound: B follows after 1 s; the link to it is lit meanwhile.
    EXPECT_TRUE(screen->linkViewForUUID(uuids.at(0))->isHighlighted());
    EXPECT_FALSE(screen->cardAt(0, 1)->activeTimer());
    runFor(1);
    EXPECT_TRUE(screen->cardAt(0, 1)->activeTimer());
    EXPECT_FALSE(screen->linkViewForUUID(uuids.at(0))->isHighlighted());
    runFor(6);  // B 4–6, C 7–9, A again from 10
    EXPECT_EQ(screen->tailCellAt(0)->repeatButton()->text(), QStringLiteral("1 / 2"));
    EXPECT_TRUE(screen->cardAt(0, 0)->activeTimer());
    runFor(20);
    EXPECT_EQ(screen->tailCellAt(0)->repeatButton()->text(), QStringLiteral("2 / 2"));
    for (int item = 0; item < 3; ++item) EXPECT_FALSE(screen->cardAt(0, item)->activeTimer());
    EXPECT_TRUE(deps.chainTimersController->activeUUIDs().isEmpty());
}

TEST_F(TimerChainsScreenTest, StartingByNameDrawsItsCardAndOpensFullScreen) {
    // A chain stored before the screen opened.
    const QString uuid = QStringLiteral("00000001-0000-4000-8000-000000000000");
    deps.globalUserDefaults->timerUserDefaultsForUUID(uuid)->setTimerName(QStringLiteral("Plank"));
    deps.globalUserDefaults->setTimerChains({QVariant(QVariantList{uuid})});
    collection->reloadAllChains();
    open();
    EXPECT_FALSE(screen->startTimerByName(QStringLiteral("Squat"), true));
    ASSERT_TRUE(screen->startTimerByName(QStringLiteral("plank"), true));
    settle();
    EXPECT_TRUE(screen->cardForUUID(uuid)->activeTimer());
    FTFullScreenViewController* full = FTFullScreenViewController::presentedBy(screen);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->timerModel()->UUID(), uuid);
    full->dismiss(false);
    settle();
}

TEST_F(TimerChainsScreenTest, FullScreenFollowsTheChainToItsNextTimer) {
    open();
    const QString a = addTimer(0, QStringLiteral("A"), 2);
    const QString b = addTimer(0, QStringLiteral("B"), 5);
    click(screen->cardAt(0, 0)->startOrStopButton());
    click(barButton("chains_full_screen"));
    FTFullScreenViewController* full = FTFullScreenViewController::presentedBy(screen);
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->timerModel());
    EXPECT_EQ(full->timerModel()->UUID(), a);
    runFor(3.5);  // A ends at 2, B starts after the 1 s gap
    ASSERT_TRUE(full->timerModel());
    EXPECT_EQ(full->timerModel()->UUID(), b);
    full->dismiss(false);
    settle();
}

TEST_F(TimerChainsScreenTest, StoppingAndStartingAnotherTimerOfTheChain) {
    open();
    addTimer(0, QStringLiteral("A"), 60);
    addTimer(0, QStringLiteral("B"), 60);
    addTimer(1, QStringLiteral("X"), 60);
    click(screen->cardAt(0, 0)->startOrStopButton());
    click(screen->cardAt(1, 0)->startOrStopButton());
    // Starting B by hand stops A; X of the other chain runs on.
    click(screen->cardAt(0, 1)->startOrStopButton());
    EXPECT_FALSE(screen->cardAt(0, 0)->activeTimer());
    EXPECT_TRUE(screen->cardAt(0, 1)->activeTimer());
    EXPECT_TRUE(screen->cardAt(1, 0)->activeTimer());
    click(screen->cardAt(0, 1)->startOrStopButton());
    EXPECT_FALSE(screen->cardAt(0, 1)->activeTimer());
    EXPECT_EQ(deps.chainTimersController->activeTimerCount(), 1);
}

// Editing mode ----------------------------------------------------------------------------------------

TEST_F(TimerChainsScreenTest, EditingMovesTimersWithinTheirChainAndChainsAround) {
    open();
    addTimer(0, QStringLiteral("A"));
    addTimer(0, QStringLiteral("B"));
    addTimer(1, QStringLiteral("X"));
    click(barButton("edit_chains"));
    ASSERT_TRUE(screen->isEditingChains());
    EXPECT_TRUE(screen->cardAt(0, 0)->moveButtons().at(0)->isVisible());
    // Tail cells: move and delete on real chains, nothing on the slot.
    EXPECT_TRUE(screen->tailCellAt(0)->moveToTopButton()->isVisible());
    EXPECT_FALSE(screen->tailCellAt(0)->addButton()->isVisible());
    EXPECT_FALSE(screen->tailCellAt(2)->moveToTopButton()->isVisible());
    EXPECT_FALSE(screen->tailCellAt(2)->addButton()->isVisible());

    click(screen->cardAt(0, 1)->moveButtons().at(1));  // B towards the front
    EXPECT_EQ(layout(), "B A | X | ");
    click(screen->cardAt(0, 1)->moveButtons().at(3));  // A to the back: it is there already
    EXPECT_EQ(layout(), "B A | X | ");
    click(screen->tailCellAt(1)->moveToTopButton());
    EXPECT_EQ(layout(), "X | B A | ");
    click(screen->tailCellAt(0)->moveToBottomButton());
    EXPECT_EQ(layout(), "B A | X | ");

    click(barButton("done_chains"));
    EXPECT_FALSE(screen->cardAt(0, 0)->moveButtons().at(0)->isVisible());
    EXPECT_TRUE(screen->tailCellAt(0)->exportButton()->isVisible());
}

TEST_F(TimerChainsScreenTest, DeletingATimerAndARunningChainAsksFirst) {
    open();
    addTimer(0, QStringLiteral("A"), 60);
    addTimer(0, QStringLiteral("B"), 60);
    addTimer(1, QStringLiteral("X"), 60);
    click(screen->cardAt(1, 0)->startOrStopButton());
    click(barButton("edit_chains"));

    click(screen->cardAt(0, 0)->deleteButton());
    auto* sheet = qobject_cast<QMessageBox*>(dialog("delete_confirmation"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->informativeText(),
              QStringLiteral("Delete the timer named \"A\"? The action can't be undone."));
    click(dialogButton("delete_confirmation", "cancel"));
    EXPECT_EQ(layout(), "A B | X | ");
    click(screen->cardAt(0, 0)->deleteButton());
    click(dialogButton("delete_confirmation", "confirm_delete"));
    EXPECT_EQ(layout(), "B | X | ");

    click(screen->tailCellAt(1)->deleteButton());
    click(dialogButton("delete_confirmation", "confirm_delete"));
    EXPECT_EQ(layout(), "B | ");
    EXPECT_EQ(deps.chainTimersController->activeTimerCount(), 0);
    EXPECT_EQ(screen->footers().size(), 1);
}

TEST_F(TimerChainsScreenTest, SettingsOpenForTheNodesProfileAsAChainTimer) {
    open();
    const QString uuid = addTimer(0, QStringLiteral("A"));
    click(screen->cardAt(0, 0)->settingsButton());
    auto* settings = qobject_cast<FTTimerSettingsViewController*>(stack->topPage());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->timerCategory(), FTTimerCategoryChained);
    EXPECT_EQ(settings->timerUserDefaults(), collection->profileForUUID(uuid));
}

// Sharing ----------------------------------------------------------------------------------------------

TEST_F(TimerChainsScreenTest, ExportShareAndImportThroughTheTailButtons) {
    open();
    addTimer(0, QStringLiteral("A"), 30);
    addTimer(0, QStringLiteral("B"), 20);

    // Export: a save dialog proposing the file name; cancelled, nothing is written.
    click(screen->tailCellAt(0)->exportButton());
    ASSERT_EQ(desk->proposedExportPaths.size(), 1);
    const QString proposed = desk->proposedExportPaths.first();
    EXPECT_TRUE(proposed.startsWith(files.path() + QStringLiteral("/Timer-Chain-")));
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".json")));
    EXPECT_FALSE(QFile::exists(proposed));
    const QString chosen = files.filePath(QStringLiteral("mine.json"));
    desk->exportAnswer = chosen;
    click(screen->tailCellAt(0)->exportButton());
    ASSERT_TRUE(QFile::exists(chosen));

    // Share: written to the share folder and handed on.
    click(screen->tailCellAt(0)->shareButton());
    ASSERT_EQ(desk->sharedPaths.size(), 1);
    EXPECT_TRUE(QFile::exists(desk->sharedPaths.first()));

    // Import twice from the slot's import button, then a file that is no chain document.
    desk->importAnswer = chosen;
    click(screen->tailCellAt(1)->importButton());
    click(screen->tailCellAt(2)->importButton());
    EXPECT_EQ(layout(), "A B | A B | A B | ");
    EXPECT_EQ(screen->footers().size(), 3);
    const QString bad = files.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"repeats": 0, "timers": [{"TimerName": "half"}, {"TimerFaceValue": "sixty"}]})");
    file.close();
    desk->importAnswer = bad;
    click(screen->tailCellAt(3)->importButton());
    EXPECT_EQ(layout(), "A B | A B | A B | ");
    // Cancelled: nothing asked of the collection.
    desk->importAnswer.reset();
    click(screen->tailCellAt(3)->importButton());
    EXPECT_EQ(desk->importQuestions, 4);
    EXPECT_EQ(layout(), "A B | A B | A B | ");
}

}  // namespace
