/*
 * Tests the reminder frequency screen, the interval picker and the custom ranges screen, all
 * pushed on a NavigationStack over an in-memory settings store. Each test puts a six-value
 * configuration into the settings and opens the frequency screen with open(). It then clicks named
 * rows with click() and checks row accessories, footers, the stored configuration and the changes
 * a recording delegate received. A click that pops a page flushes DeferredDelete events, so later
 * checks of the top page see the stack as it now stands.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <memory>

#include "screens/settings/FTCustomFrequenciesViewController.h"
#include "screens/settings/FTFrequencyConfigViewController.h"
#include "screens/settings/FTReminderFrequencyPicker.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "tests/support/QuickTimerTestSupport.h"
#include "settings/SettingsPresets.h"

using namespace tarnwick;

namespace {

// Builds a QVariantList of int variants from a brace list; for example, config({0, 0, 0, 0, 0, 0})
// gives six int zeros.
QVariantList config(std::initializer_list<int> values) {
    QVariantList list;
    for (int v : values) list.append(v);
    return list;
}

// Compares as integers, whatever number type a list was stored with.
QList<qlonglong> integers(const QVariantList& list) {
    QList<qlonglong> result;
    for (const QVariant& v : list) result.append(v.toLongLong());
    return result;
}

// A delegate that is a QObject, so that it is held weakly.
struct RecordingConfigDelegate final : QObject, FTFrequencyConfigDelegate {
    // Each report is kept as integers, so tests can compare it with QList<qlonglong> literals
    // whatever variant type the screen sent.
    void frequencyConfigDidChangeNumbersTo(const QVariantList& numbers) override { changes.append(integers(numbers)); }
    // One entry per call, in call order; tests check its size to prove there is exactly one report
    // per edit.
    QList<QList<qlonglong>> changes;
};

// The frequency screen of a timer's settings, pushed on a navigation stack as the timer
// settings screen pushes it.
struct FrequencyScreensTest : ::testing::Test {
    // English is fixed so that localized titles such as "Reminder Frequency" can be compared as
    // literals.
    FrequencyScreensTest() {
        Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
        stack->resize(390, 720);
        stack->show();
    }

    // The configuration is stored before the screen is created, so the new screen starts from it;
    // the QPointer turns null once the stack deletes the screen.
    FTFrequencyConfigViewController* open(const QVariantList& stored) {
        settings->setReminderFrequencyConfig(stored);
        screen = new FTFrequencyConfigViewController(FTTableViewController::Style::InsetGrouped, settings, &delegate);
        stack->push(screen);
        return screen;
    }
    // Clicks a row of the top page, then lets a popped page go.
    void click(const QString& rowName) {
        auto* row = stack->topPage()->findChild<QAbstractButton*>(rowName);
        ASSERT_NE(row, nullptr) << rowName.toStdString();
        row->click();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Reads the row's "accessory" property to compare with kCheckmark, kDisclosure and kNone; a
    // null row gives -1 instead of being dereferenced.
    static int accessory(const QWidget* row) { return row ? row->property("accessory").toInt() : -1; }
    template <class Page>
    Page* top() const {
        // Gives null when the top page is some other type, which callers catch with ASSERT_NE.
        return dynamic_cast<Page*>(stack->topPage());
    }
    QList<qlonglong> stored() const { return integers(settings->reminderFrequencyConfig()); }

    // Each test gets a fresh in-memory store, so no configuration carries over from one test to
    // the next.
    std::shared_ptr<FTUserDefaults> settings =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    RecordingConfigDelegate delegate;
    // Declared after the delegate, so it is destroyed before it, since members are destroyed in
    // reverse order.
    std::unique_ptr<NavigationStack> stack = std::make_unique<NavigationStack>(new QWidget);
    QPointer<FTFrequencyConfigViewController> screen;
};

constexpr int kCheckmark = int(FTCellAccessory::Checkmark);
constexpr int kDisclosure = int(FTCellAccessory::DisclosureIndicator);
constexpr int kNone = int(FTCellAccessory::None);

}  // namespace

// Each case lists which preset row is checked, the uniform and custom accessories, the custom
// row's title, and which section carries the summary footer. Six zeros match preset 3, so they
// count as a preset, not as uniform, and the summary goes under section 0. Thirty in every slot
// checks the uniform row and moves the summary to section 1.
TEST_F(FrequencyScreensTest, MarksAndSummaryFollowTheStoredConfiguration) {
    struct Case {
        const char* what;
        QVariantList stored;
        int checkedPreset;  // -1: none
        int uniform;
        int custom;
        const char* customTitle;
        int footerSection;
    } cases[] = {
        {"a preset", config({10, 30, 60, 300, 600, 1800}), 1, kDisclosure, kDisclosure, "Use Custom Configuration", 0},
        {"six zeros is a preset, not uniform", config({0, 0, 0, 0, 0, 0}), 3, kDisclosure, kDisclosure,
         "Use Custom Configuration", 0},
        {"uniform", config({30, 30, 30, 30, 30, 30}), -1, kCheckmark, kDisclosure, "Use Custom Configuration", 1},
        {"custom", config({5, 10, 30, 60, 300, 900}), -1, kDisclosure, kCheckmark, "Using Custom Configuration", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* page = open(c.stored);
        EXPECT_EQ(page->windowTitle(), "Reminder Frequency");
        EXPECT_EQ(page->headerTexts(), (QStringList{"Predefined Frequency", "Custom"}));
        ASSERT_EQ(page->sections().size(), 2);
        ASSERT_EQ(page->sections().at(0).cells.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(accessory(page->presetRow(i)), i == c.checkedPreset ? kCheckmark : kNone) << "preset " << i;
        EXPECT_EQ(accessory(page->findChild<QWidget*>("uniform")), c.uniform);
        EXPECT_EQ(accessory(page->findChild<QWidget*>("custom")), c.custom);
        EXPECT_EQ(page->customRow()->title(), c.customTitle);
        const QString summary = frequencyConfigSummary(c.stored);
        EXPECT_EQ(page->titleForFooterInSection(c.footerSection), summary);
        // 1 - footerSection picks the other of the two sections, which must have an empty footer.
        EXPECT_EQ(page->titleForFooterInSection(1 - c.footerSection), "");
        EXPECT_EQ(page->footerTexts(), QStringList{summary});
        // Returns the stack to its root, so the next case pushes a new screen over its own
        // configuration.
        stack->popToRoot();
    }
}

// The starting configuration matches no preset; choosing preset_2 stores {30, 60, 300, 600, 1800,
// 3600}, reports it exactly once and leaves the frequency screen on top.
TEST_F(FrequencyScreensTest, PresetRowsAreNamedAndAChoiceIsStoredAndReported) {
    auto* page = open(config({5, 10, 30, 60, 300, 900}));
    QStringList names;
    for (int i = 0; i < 4; ++i) names << page->presetRow(i)->accessibleName();
    EXPECT_EQ(names, (QStringList{"High", "Medium", "Low", "Do Not Remind"}));

    click("preset_2");
    EXPECT_EQ(stored(), (QList<qlonglong>{30, 60, 300, 600, 1800, 3600}));
    EXPECT_EQ(delegate.changes, (QList<QList<qlonglong>>{{30, 60, 300, 600, 1800, 3600}}));
    EXPECT_EQ(stack->topPage(), page) << "a preset is chosen in place";
    EXPECT_EQ(accessory(page->findChild<QWidget*>("preset_2")), kCheckmark);
    EXPECT_EQ(page->customRow()->title(), "Use Custom Configuration");
    EXPECT_EQ(page->titleForFooterInSection(0), frequencyConfigSummary(config({30, 60, 300, 600, 1800, 3600})));
}

// The uniform picker opens with index 0 and checks no interval while the six stored values differ.
// Picking 30 s pops back, stores six 30s and checks the uniform row. The configuration name
// becomes "Custom", because six equal values are not a preset.
TEST_F(FrequencyScreensTest, UniformThenThirtySecondsStoresSixThirties) {
    auto* page = open(config({5, 10, 30, 60, 300, 900}));
    click("uniform");
    auto* picker = top<FTReminderFrequencyPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->index(), 0);
    for (const int32_t seconds : FTReminderFrequencyPicker::intervals())
        EXPECT_EQ(accessory(picker->rowForInterval(seconds)), kNone) << "differing intervals check nothing: " << seconds;

    click("interval_30");
    EXPECT_EQ(stack->topPage(), page) << "the picker went back";
    EXPECT_EQ(stored(), (QList<qlonglong>{30, 30, 30, 30, 30, 30}));
    EXPECT_EQ(delegate.changes, (QList<QList<qlonglong>>{{30, 30, 30, 30, 30, 30}}));
    EXPECT_EQ(accessory(page->findChild<QWidget*>("uniform")), kCheckmark);
    EXPECT_EQ(settings->reminderFrequencyConfigName(), "Custom");
    EXPECT_EQ(page->titleForFooterInSection(1), frequencyConfigSummary(settings->reminderFrequencyConfig()));

    // Opened again, the picker checks the common interval.
    click("uniform");
    picker = top<FTReminderFrequencyPicker>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedSeconds(), 30);
    EXPECT_EQ(accessory(picker->findChild<QWidget*>("interval_30")), kCheckmark);
    EXPECT_EQ(accessory(picker->findChild<QWidget*>("interval_20")), kNone);
}

// Each pass opens range i, which has index i, checks its old interval, and picks interval_0; the
// picker then returns to the custom screen. Every pick stores and reports the whole six-value
// copy, not just range i.
TEST_F(FrequencyScreensTest, CustomScreenEditsAWorkingCopyRangeByRange) {
    auto* page = open(config({5, 10, 30, 60, 300, 600}));
    click("custom");
    auto* custom = top<FTCustomFrequenciesViewController>();
    ASSERT_NE(custom, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(custom->rangeRow(i)->title(), frequencyRangeName(i));
        EXPECT_EQ(accessory(custom->rangeRow(i)), kDisclosure);
    }
    EXPECT_EQ(custom->rangeRow(3)->detailText(), "Remind every minute");

    const int before[] = {5, 10, 30, 60, 300, 600};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        click(QStringLiteral("range_%1").arg(i));
        auto* picker = top<FTReminderFrequencyPicker>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->index(), i);
        EXPECT_EQ(accessory(picker->rowForInterval(before[i])), kCheckmark) << "the range's interval is checked";
        click("interval_0");
        ASSERT_EQ(stack->topPage(), custom) << "the picker goes back to the custom screen";
        EXPECT_EQ(custom->rangeRow(i)->detailText(), "Do Not Remind");
        // The whole working copy was stored through the frequency screen and reported on.
        QList<qlonglong> expected;
        // Ranges up to i are now zero; after i = 2 the expectation is {0, 0, 0, 60, 300, 600}.
        for (int k = 0; k < 6; ++k) expected.append(k <= i ? 0 : before[k]);
        EXPECT_EQ(stored(), expected);
        // One report per pick, so after pass i there are i + 1 changes.
        ASSERT_EQ(delegate.changes.size(), i + 1);
        EXPECT_EQ(delegate.changes.last(), expected);
    }

    // Six zeros are the "Do Not Remind" preset, which the frequency screen checks.
    EXPECT_EQ(settings->reminderFrequencyConfigName(), "Do Not Remind");
    EXPECT_EQ(accessory(page->presetRow(3)), kCheckmark);
    EXPECT_EQ(accessory(page->uniformRow()), kDisclosure);
    EXPECT_EQ(accessory(page->customRow()), kDisclosure);
    EXPECT_EQ(page->titleForFooterInSection(0), frequencyConfigSummary(config({0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(page->titleForFooterInSection(1), "");
}

// Built directly with index 4, 45 s selected and no delegate. The 25 intervals rise strictly to
// 3600. "interval_0" sits alone in section 0 and the other 24 fill section 1. A value not in the
// list, such as 50, has no row.
TEST_F(FrequencyScreensTest, PickerListsDoNotRemindAloneThenTheIntervals) {
    FTReminderFrequencyPicker picker(FTTableViewController::Style::InsetGrouped, 4, 45, nullptr);
    const QList<int32_t>& intervals = FTReminderFrequencyPicker::intervals();
    ASSERT_EQ(intervals.size(), 25);
    ASSERT_EQ(picker.sections().size(), 2);
    ASSERT_EQ(picker.sections().at(0).cells.size(), 1);
    EXPECT_EQ(picker.sections().at(0).cells.first()->objectName(), "interval_0");
    EXPECT_EQ(picker.sections().at(1).cells.size(), 24);
    for (int i = 1; i < intervals.size(); ++i) EXPECT_LT(intervals.at(i - 1), intervals.at(i));
    EXPECT_EQ(intervals.last(), 3600);
    for (const int32_t seconds : intervals)
        EXPECT_EQ(picker.rowForInterval(seconds)->title(), reminderIntervalText(seconds)) << seconds;
    EXPECT_EQ(accessory(picker.rowForInterval(45)), kCheckmark);
    EXPECT_EQ(picker.rowForInterval(50), nullptr);
}

// The delegate is deleted before the choice; preset 0 is still stored as {5, 10, 30, 60, 300,
// 600}, even though no one is left to tell.
TEST_F(FrequencyScreensTest, ADelegateThatIsGoneIsNotTold) {
    auto* owner = new RecordingConfigDelegate;
    FTFrequencyConfigViewController page(FTTableViewController::Style::InsetGrouped, settings, owner);
    delete owner;
    page.didSelectPreset(0);  // must not reach the deleted delegate
    EXPECT_EQ(stored(), (QList<qlonglong>{5, 10, 30, 60, 300, 600}));
}
