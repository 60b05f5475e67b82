/*
 * Checks FTMultipleChoiceController, a list of choices pushed on a NavigationStack, and then the
 * stack itself. The fixture holds five values with their texts and details and pushes a list.
 * Tests change its selection, section split or footers, call reloadData, and read the result back
 * through footerTexts, rowWidgets and each row's accessory property. A row click reports to a
 * delegate held weakly, then pops the list unless it is sticky. The popped page is deleted through
 * a deferred delete, so tests flush DeferredDelete events before they look.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include "screens/FTMultipleChoiceController.h"
#include "screens/NavigationStack.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;

namespace {

// A delegate that is a QObject, so that it is held weakly.
struct RecordingChoiceDelegate final : QObject, FTMultipleChoiceControllerDelegate {
    void mcc(FTMultipleChoiceController*, int64_t identifier, const QVariant& value) override {
        // Choices are kept in order, so tests can check both how many arrived and which identifier
        // and value came with each.
        choices.append({identifier, value});
    }
    QList<std::pair<int64_t, QVariant>> choices;
};

struct ChoiceListTest : ::testing::Test {
    // Row indexes follow this order: value 5 is row 2 and value 10 is row 3.
    const QVariantList values = {0, 3, 5, 10, 15};
    const QStringList texts = {"Disabled", "Last 3", "Last 5", "Last 10", "Last 15"};
    const QStringList details = {"d0", "d3", "d5", "d10", "d15"};
    RecordingChoiceDelegate delegate;
    QWidget root;
    std::unique_ptr<NavigationStack> stack = std::make_unique<NavigationStack>(new QWidget);

    // The returned pointer stays usable only while the list stays pushed; a plain list is deleted
    // once a choice pops it.
    FTMultipleChoiceController* push(const QVariant& selected, bool onePerSection = false) {
        auto* list = new FTMultipleChoiceController(FTMultipleChoiceController::Style::InsetGrouped, "Per-Second",
                                                    values, texts, details, selected, onePerSection, &delegate);
        stack->push(list);
        return list;
    }
    // The accessory is read as an int, and 0 stands for a row without one.
    static int accessory(QWidget* row) { return row->property("accessory").toInt(); }
};

TEST_F(ChoiceListTest, SectionsAndFooters) {
    auto* list = push(5);
    list->footerTextForFirstSection = "first";
    list->footerTextForSecondSection = "second";
    struct Case {
        int firstSectionSize;
        QStringList footers;
    } cases[] = {{0, {"first"}}, {3, {"first", "second"}}, {5, {"first"}}, {7, {"first"}}};
    // A first-section size of 3 splits the five rows into 3 and 2, so both footers show. Sizes 0,
    // 5 and 7 leave a single section, so only the first footer shows, and 7 even exceeds the row
    // count. The row count stays 5 in every case.
    for (const Case& c : cases) {
        list->firstSectionSize = c.firstSectionSize;
        list->reloadData();
        EXPECT_EQ(list->footerTexts(), c.footers) << "first section size " << c.firstSectionSize;
        EXPECT_EQ(list->rowWidgets().size(), 5);
    }
}

TEST_F(ChoiceListTest, OneItemPerSectionPutsTheDetailInTheFooter) {
    auto* list = push(5, true);
    // With one item per section, every detail becomes that section's footer. Row 1 then has no
    // description, because its detail has moved.
    EXPECT_EQ(list->footerTexts(), details);
    EXPECT_EQ(list->rowWidgets().at(1)->accessibleDescription(), "");
}

TEST_F(ChoiceListTest, CheckmarkFollowsTheSelectedValueWhateverItsNumberType) {
    // The selection is a qlonglong while the values are ints, yet only row 3 gets the checkmark.
    // valuesEqual treats numbers of different types as equal, a number and a string as unequal,
    // and an empty string and a null QString as equal.
    auto* list = push(qlonglong(10));
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(accessory(list->rowWidgets().at(i)), i == 3 ? int(FTCellAccessory::Checkmark) : 0) << "row " << i;
    EXPECT_TRUE(FTMultipleChoiceController::valuesEqual(QVariant(10), QVariant(10.0)));
    EXPECT_FALSE(FTMultipleChoiceController::valuesEqual(QVariant(10), QVariant("10")));
    EXPECT_TRUE(FTMultipleChoiceController::valuesEqual(QVariant(""), QVariant(QString())));
}

TEST_F(ChoiceListTest, OverrideBlockGivesDetailsAndAccessories) {
    auto* list = push(0);
    list->valueToDetailedTextOverrideBlock = [](const QVariant& value, FTCellAccessory& accessory) -> QString {
        // Returning the row's own text gives no description, returning an empty string falls back
        // to the item's detail ("d10" on row 3), and the accessory reference can be changed.
        if (value.toInt() == 3) return "Last 3";  // the row's own text: no detail
        if (value.toInt() == 5) {
            accessory = FTCellAccessory::DisclosureIndicator;
            return "custom";
        }
        return QString();  // the item's own detail
    };
    list->reloadData();
    EXPECT_EQ(list->rowWidgets().at(1)->accessibleDescription(), "");
    EXPECT_EQ(list->rowWidgets().at(2)->accessibleDescription(), "custom");
    EXPECT_EQ(accessory(list->rowWidgets().at(2)), int(FTCellAccessory::DisclosureIndicator));
    EXPECT_EQ(list->rowWidgets().at(3)->accessibleDescription(), "d10");
}

TEST_F(ChoiceListTest, AChoiceTellsTheDelegateThenGoesBackUnlessSticky) {
    auto* sticky = push(0);
    sticky->identifier = 4;
    sticky->sticky = true;
    // Row 2 carries value 5, which the delegate receives together with the list's identifier 4.
    qobject_cast<QAbstractButton*>(sticky->rowWidgets().at(2))->click();
    ASSERT_EQ(delegate.choices.size(), 1);
    EXPECT_EQ(delegate.choices.first().first, 4);
    EXPECT_EQ(delegate.choices.first().second, QVariant(5));
    EXPECT_EQ(stack->topPage(), sticky) << "a sticky list stays";
    EXPECT_EQ(accessory(sticky->rowWidgets().at(2)), int(FTCellAccessory::Checkmark)) << "the checkmark moved";
    EXPECT_EQ(accessory(sticky->rowWidgets().at(0)), 0);

    QPointer<FTMultipleChoiceController> plain = push(0);
    qobject_cast<QAbstractButton*>(plain->rowWidgets().at(1))->click();
    // Deletion is deferred, so the QPointer becomes null only after DeferredDelete events are
    // handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stack->topPage(), sticky) << "a plain list goes back";
    EXPECT_TRUE(plain.isNull()) << "and is deleted";
    EXPECT_EQ(delegate.choices.size(), 2);
}

TEST_F(ChoiceListTest, DelegateIsHeldWeakly) {
    auto* owner = new RecordingChoiceDelegate;
    FTMultipleChoiceController list(FTMultipleChoiceController::Style::Grouped, "t", values, texts, {}, 0, false, owner);
    // Deleting the delegate before the selection checks that the list does not use it afterwards,
    // while the selection still moves to row 1's value, 3.
    delete owner;
    list.didSelectRowAt(1);  // nobody to tell; must not touch the deleted delegate
    EXPECT_EQ(list.selectedValue(), QVariant(3));
}

// The navigation stack ------------------------------------------------------------------------------

struct PageWithActions final : QWidget, NavigationPage {
    // A root page that exposes one left bar action and counts how often it appears.
    PageWithActions() {
        setWindowTitle("Root");
        action = new QAction("Full screen", this);
        action->setObjectName("full_screen");
    }
    QList<QAction*> leftBarActions() const override { return {action}; }
    void pageDidAppear() override { ++appearances; }
    QAction* action;
    int appearances = 0;
};

TEST(NavigationStackTest, PushPopTitlesBackAndBarItems) {
    auto* root = new PageWithActions;
    NavigationStack stack(root);
    stack.resize(390, 600);
    stack.show();
    NavigationBar* bar = stack.navigationBar();
    EXPECT_EQ(bar->title(), "Root");
    // Showing the stack counts as the first appearance.
    EXPECT_EQ(root->appearances, 1);
    auto* item = bar->findChild<QAbstractButton*>("full_screen");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->accessibleName(), "Full screen");
    EXPECT_FALSE(bar->backButton()->isVisibleTo(bar));
    // Hiding the action hides its bar button at once, with no push or pop.
    root->action->setVisible(false);
    EXPECT_FALSE(item->isVisibleTo(bar)) << "items follow their action's visibility";

    auto* child = new QWidget;
    child->setWindowTitle("Child");
    stack.push(child);
    EXPECT_EQ(NavigationStack::of(child), &stack);
    EXPECT_EQ(bar->title(), "Child");
    EXPECT_TRUE(bar->backButton()->isVisibleTo(bar));
    // The back button shows the title of the page underneath.
    EXPECT_EQ(bar->backButton()->text(), "Root");
    EXPECT_EQ(bar->findChild<QAbstractButton*>("full_screen"), nullptr) << "root items leave with the root";
    // The bar title follows windowTitle changes on the top page.
    child->setWindowTitle("Renamed");
    EXPECT_EQ(bar->title(), "Renamed");

    QPointer<QWidget> popped = child;
    bar->backButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popped.isNull());
    EXPECT_EQ(stack.topPage(), root);
    // Becoming the top page again after the pop counts as a second appearance.
    EXPECT_EQ(root->appearances, 2);
    // pop at depth 1 does nothing; the root is never removed.
    stack.pop();
    EXPECT_EQ(stack.depth(), 1) << "the root stays";
}

}  // namespace
