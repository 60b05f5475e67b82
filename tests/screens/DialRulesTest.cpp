/*
 * Table-driven checks of the dial helpers from FTDialRules: duration button titles and
 * accessibility text, shortcut durations with overrides, keypad editing, the control row, the
 * traffic light, the settings badge window and the dial layout. Each test walks an array of cases
 * and prints the inputs when one fails. The fixture forces the English interface language, so the
 * expected strings stay fixed.
 */
#include <gtest/gtest.h>

#include <QRectF>

#include "screens/logic/FTDialRules.h"
#include "core/Localization.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;

namespace {

struct DialRulesTest : ::testing::Test {
    // Set in the constructor so it is in place before every test body runs.
    DialRulesTest() { Localization::setInterfaceLanguageOverride(QStringLiteral("en")); }
};

TEST_F(DialRulesTest, DurationButtonTitles) {
    struct Case {
        int32_t seconds;
        bool plus;
        QString title;
    } cases[] = {
        {10, false, "10 sec"},   {100, false, "100 sec"},  {90, false, "90 sec"},   {119, false, "119 sec"},
        {60, false, "1 min"},    {120, false, "2 min"},    {150, false, "2 min"},   // seconds are dropped
        {3599, false, "59 min"}, {3600, false, "1 hr"},    {5400, false, "1.5 hr"}, {7200, false, "2 hr"},
        {36000, false, "10 hr"}, {3630, false, "1 hr"},    // half a minute does not show in hours
        {60, true, "\uFE621 min"},  {45, true, "\uFE6245 sec"}, {5400, true, "\uFE621.5 hr"},
        {0, false, ""},          {-1, true, ""},
    };
    // Titles stay in seconds below 120 except an exact 60, which gives "1 min". From 120 they show
    // whole minutes rounded down (150 → 2 min, 3599 → 59 min). From 3600 they show hours, with one
    // decimal only for a half (5400 → 1.5 hr, 3630 → 1 hr). 0 and -1 give no title, and the plus
    // flag adds a fixed prefix.
    for (const Case& c : cases)
        EXPECT_EQ(durationButtonTitle(c.seconds, c.plus), c.title) << c.seconds << (c.plus ? " with plus" : "");
}

TEST_F(DialRulesTest, ButtonAccessibility) {
    struct Case {
        int32_t seconds;
        QString identifier;
        QString label;
    } cases[] = {
        {0, "pause", "Pause the timer"},
        {-1, "resume", "Resume the timer"},
        {100, "100_seconds", "Add 100 seconds"},
        {60, "60_seconds", "Add 1 minutes"},
        {150, "150_seconds", "Add 2 minutes"},
        {3600, "3600_seconds", "Add 1 hours"},
        {5400, "5400_seconds", "Add 1.5 hours"},
    };
    for (const Case& c : cases) {
        // 0 means pause and -1 means resume. Positive values get a "<seconds>_seconds" identifier
        // and a label in the same units and rounding as the titles (150 → "Add 2 minutes"), always
        // with a plural unit.
        const FTButtonAccessibility a11y = buttonAccessibility(c.seconds);
        EXPECT_EQ(a11y.identifier, c.identifier) << c.seconds;
        EXPECT_EQ(a11y.label, c.label) << c.seconds;
    }
}

TEST_F(DialRulesTest, OverridesReplaceOnlyEntriesInRange) {
    std::vector<int32_t> expected(kShortcutDurations.begin(), kShortcutDurations.end());
    // With no overrides the list equals kShortcutDurations unchanged.
    EXPECT_EQ(shortcutDurationsWithOverrides({}), expected);

    expected[2] = 45;
    expected[11] = 7200;
    // Keys are decimal index strings, and both int and qlonglong values are taken. Index 12 lies
    // past the end, -1 is negative and "x" is no number, so all three are ignored.
    const QVariantMap overrides = {{"2", 45}, {"11", qlonglong(7200)}, {"12", 5}, {"-1", 5}, {"x", 5}};
    EXPECT_EQ(shortcutDurationsWithOverrides(overrides), expected);
}

TEST_F(DialRulesTest, KeypadEditing) {
    struct Case {
        int32_t value;
        int32_t code;
        std::optional<int32_t> result;
    } cases[] = {
        {0, 7, 7},
        {12345, 6, 123456},
        {123456, 7, std::nullopt},  // a seventh digit
        {1234, kKeypadDoubleZero, 123400},
        {12345, kKeypadDoubleZero, std::nullopt},  // "00" on five digits
        {0, kKeypadDoubleZero, 0},
        {1234, kKeypadDeleteLastDigit, 123},
        {5, kKeypadDeleteLastDigit, 0},
        {0, kKeypadDeleteLastDigit, 0},
        {1234, kKeypadDeleteFirstDigit, 234},
        {1034, kKeypadDeleteFirstDigit, 34},  // leading zeros vanish with the number
        {5, kKeypadDeleteFirstDigit, 0},
        {0, kKeypadDeleteFirstDigit, 0},
        {12, -9, std::nullopt},
    };
    // A digit is appended (12345, 6 → 123456). A result past six digits gives nullopt, and "00" on
    // 0 stays 0. Deleting the last digit divides by ten, deleting the first drops the zeros behind
    // it (1034 → 34), and an unknown code gives nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(keypadValueAfterKey(c.value, c.code), c.result) << "value " << c.value << " key " << c.code;
}

TEST_F(DialRulesTest, ControlRowTable) {
    struct Case {
        bool restorable, countingDown;
        int32_t keypad;
        FTControlRow row;  // pause, resume, start shown; clear, start, keypad enabled
    } cases[] = {
        {false, true, 0, {true, false, false, true, false, false}},
        {false, true, 42, {true, false, false, true, true, false}},
        {true, true, 0, {true, false, false, true, false, false}},
        {true, false, 0, {false, true, false, true, false, false}},
        {true, false, 5, {false, true, false, true, true, false}},
        {false, false, 0, {false, false, true, false, false, true}},
        {false, false, 5, {false, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Pause shows while counting down, resume when restorable and not counting, and start
        // otherwise. In these cases start is enabled whenever the keypad value is nonzero, the
        // keypad only when nothing is counting or restorable, and clear whenever something runs or
        // is typed.
        const FTControlRow row = controlRowFor(c.restorable, c.countingDown, c.keypad);
        EXPECT_EQ(row, c.row) << "restorable " << c.restorable << " counting " << c.countingDown << " keypad " << c.keypad;
        // The three buttons share one place, so exactly one may be visible.
        EXPECT_EQ(int(row.pauseVisible) + int(row.resumeVisible) + int(row.startVisible), 1) << "one shared place";
    }
}

TEST_F(DialRulesTest, TrafficLight) {
    struct Case {
        FTTimerSnapshot snapshot;
        FTTrafficLight light;
    } cases[] = {
        {{60, 3, 2}, {true, false, false}},
        {{60, 2, 1}, {false, true, false}},
        {{60, 1, 1}, {false, false, true}},
        {{0, 1, 2}, {false, false, false}},  // stopped during the last delay second
        {{59, 0, 1}, {false, false, false}},
    };
    for (const Case& c : cases) {
        // The middle value counting 3, 2, 1 lights red, amber and green in turn, while a zero
        // first or middle value lights nothing.
        EXPECT_EQ(trafficLightFor(c.snapshot), c.light) << "delay " << c.snapshot.delayState;
        // The container hides exactly when no lamp is lit.
        EXPECT_EQ(trafficLightFor(c.snapshot).containerHidden(), !c.light.red && !c.light.amber && !c.light.green);
    }
}

TEST_F(DialRulesTest, SettingsBadgeShowsOnlyInItsWindowForUnseenPromotions) {
    const double start = 597704463.0;
    const double end = start + 5184000.0;
    // The window includes its end second and excludes the one after. Flags 8 and 16 together hide
    // the badge while flag 8 alone does not.
    EXPECT_TRUE(settingsBadgeVisible(start + 10, 0));
    EXPECT_TRUE(settingsBadgeVisible(end, 8));
    EXPECT_FALSE(settingsBadgeVisible(start + 10, 8 | 16));
    EXPECT_FALSE(settingsBadgeVisible(end + 1, 0));
}

// The frames of a phone-sized dial and of a wide, short one keep their arrangement: the
// remaining label above the control row above the grid above the mode switch, all inside.
TEST_F(DialRulesTest, LayoutArrangement) {
    // A tall phone size, a wide short one and the smallest window size.
    for (const QSizeF size : {QSizeF(358, 676), QSizeF(672, 420), QSizeF(320, 480)}) {
        const FTDialLayout l = dialLayoutFor(size.width(), size.height(), 12);
        const QRectF view(QPointF(0, 0), size);
        const QString where = QStringLiteral("%1×%2").arg(size.width()).arg(size.height());
        EXPECT_DOUBLE_EQ(l.cellHeight, l.cellWidth / 2) << where.toStdString();
        // The cell is capped at a third of the width and a fifth of the height, rounded, and is
        // half as tall as it is wide.
        EXPECT_LE(l.cellWidth, std::round(0.333 * size.width())) << where.toStdString();
        EXPECT_LE(l.cellWidth, std::round(0.2 * size.height())) << where.toStdString();
        EXPECT_TRUE(view.contains(l.buttonFrame(0)) && view.contains(l.buttonFrame(11))) << where.toStdString();
        // Left of column 0 plus right of column 2 equals the width when the grid is centred: at
        // width 358, a left edge of 20 needs a right edge of 338.
        EXPECT_NEAR(l.buttonFrame(0).left() + l.buttonFrame(2).right(), size.width(), 1e-9) << "centered";
        // The control row keeps to the grid's three columns: pause, clear, settings.
        EXPECT_NEAR(l.pauseFrame.center().x(), l.buttonFrame(0).center().x(), 1e-9) << where.toStdString();
        EXPECT_NEAR(l.clearFrame.center().x(), l.buttonFrame(1).center().x(), 1e-9) << where.toStdString();
        EXPECT_NEAR(l.settingsFrame.center().x(), l.buttonFrame(2).center().x(), 1e-9) << where.toStdString();
        EXPECT_TRUE(view.contains(l.settingsFrame)) << where.toStdString();
        EXPECT_LE(l.remainingLabelFrame.bottom(), l.pauseFrame.top()) << where.toStdString();
        EXPECT_LE(l.pauseFrame.bottom(), l.buttonFrame(0).top()) << where.toStdString();
        EXPECT_GE(l.repeatLabelFrame.top(), 0) << where.toStdString();
        // The repeat label sits directly on top of the remaining label, and the traffic container
        // is centred on it.
        EXPECT_NEAR(l.repeatLabelFrame.bottom(), l.remainingLabelFrame.top(), 1e-9);
        EXPECT_EQ(l.trafficContainerFrame.center(), l.repeatLabelFrame.center());
        EXPECT_GT(l.modeSwitchCenter(12).y(), l.buttonFrame(11).bottom()) << where.toStdString();
        EXPECT_LT(l.modeSwitchCenter(12).y(), size.height()) << where.toStdString();
        // The lights are circles in a row inside their container: red left, green right.
        EXPECT_LT(l.lightFrames[0].center().x(), l.lightFrames[1].center().x());
        EXPECT_LT(l.lightFrames[1].center().x(), l.lightFrames[2].center().x());
        // Light frames are in container-local coordinates, hence the rectangle at the origin with
        // the container's size.
        EXPECT_TRUE(QRectF(QPointF(0, 0), l.trafficContainerFrame.size()).contains(l.lightFrames[0]));
    }
}

}  // namespace
