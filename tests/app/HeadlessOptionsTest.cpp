/*
 * Tests the argument handling of headless mode as plain functions, without starting the program.
 * `parseDuration` turns text into seconds or a one-line error, and `startableDurations` gives the
 * duration range that fits once auto-repeat multiplies it. That range is checked against
 * `FTRemainingTimeInterpreter`'s own total. `parseHeadlessArguments` returns either
 * `HeadlessOptions` or an error string in a variant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/FTRemainingTimeInterpreter.h"
#include "app/HeadlessOptions.h"

using namespace tarnwick;

namespace {

// Accepted forms: bare seconds with surrounding spaces, h/m/s suffixes in that order and in either
// case, and M:SS or H:MM:SS. The first part of a colon form has no bound, so "90:00" gives 5400.
// For example, 596523h14m7s is 2147482800 + 840 + 7 = 2147483647.
TEST(DurationParsing, AcceptedForms) {
    struct Row {
        const char* text;
        int32_t seconds;
    };
    const Row rows[] = {
        {"90", 90},
        {"1", 1},
        {" 45 ", 45},
        {"90s", 90},
        {"5m", 300},
        {"1h", 3600},
        {"1h30m", 5400},
        {"1h30m15s", 5415},
        {"2h5s", 7205},
        {"90m", 5400},
        {"1H30M", 5400},
        {"1:30", 90},
        {"0:05", 5},
        {"90:00", 5400},
        {"1:00:00", 3600},
        {"0:00:01", 1},
        {"100:59:59", 363599},
        {"2147483647", 2147483647},
        {"596523h14m7s", 2147483647},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        QString error;
        const auto seconds = parseDuration(row.text, &error);
        ASSERT_TRUE(seconds.has_value()) << error.toStdString();
        EXPECT_EQ(*seconds, row.seconds);
    }
}

// Every refusal names its reason on one line. Values past int32 get the range message:
// 596523h14m8s is 2147483648, and 35791395:00 is 2147483700.
TEST(DurationParsing, RejectedFormsSayWhy) {
    struct Row {
        const char* text;
        const char* errorContains;
    };
    const Row rows[] = {
        {"", "not a duration"},
        {"abc", "not a duration"},
        {"5 m", "not a duration"},
        {"5x", "not a duration"},
        {"30s5m", "not a duration"},  // units out of order
        {"5m5m", "not a duration"},
        {"m", "not a duration"},
        {"-5", "not a duration"},
        {"1.5", "not a duration"},
        {"1:3", "not a duration"},  // later parts take two digits
        {"1:60", "not a duration"},
        {"1:00:60", "not a duration"},
        {"1:60:00", "not a duration"},
        {"1:00:00:00", "not a duration"},
        {":30", "not a duration"},
        // Beyond the signed 32-bit range: refused with the range named.
        {"2147483648", "a duration is 1 to 2147483647 seconds"},
        {"596523h14m8s", "a duration is 1 to 2147483647 seconds"},
        {"99999999999999999999", "a duration is 1 to 2147483647 seconds"},
        {"35791395:00", "a duration is 1 to 2147483647 seconds"},
        {"99999999999h", "a duration is 1 to 2147483647 seconds"},
        {"0", "at least one second"},
        {"0s", "at least one second"},
        {"0:00", "at least one second"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        QString error;
        EXPECT_FALSE(parseDuration(row.text, &error).has_value());
        EXPECT_TRUE(error.contains(row.errorContains)) << error.toStdString();
        EXPECT_FALSE(error.contains('\n'));
    }
}

// The durations said to fit start the engine at their exact total, and one second more would
// not fit: the timer model's own cycle arithmetic is the judge.
TEST(DurationRangeWithAutoRepeat, TheLongestFitsTheEngineAndOneMoreWouldWrap) {
    struct Row {
        int64_t cycles;
        int64_t gap;
        int32_t longest;
    };
    // With 10 cycles and a gap of 3, the total is d + 9(d+4) = 10d + 36. That allows d =
    // 214748361, for a total of 2147483646, and one second more gives 2147483656. With 3 cycles
    // and a gap of -5, 3d − 8 ≤ 2147483647, so d ≤ 715827885.
    const Row rows[] = {
        {10, 3, 214748361},    // the defaults: 2147483647 once started a 26-second timer
        {1, 0, 2147483647},    // one cycle: the whole range
        {0, 500, 2147483647},  // fewer than one cycle count as one
        {999, 999, 2148634},  {2, 0, 1073741823},
        {3, -5, 715827885},  // a negative gap shortens the total
    };
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.cycles << " cycles, gap " << row.gap);
        const DurationRange range = startableDurations(true, row.cycles, row.gap);
        EXPECT_EQ(range.longest, row.longest);
        // Cycle counts below 1 are treated as one cycle, matching the row with 0 cycles.
        const int64_t n = std::max<int64_t>(row.cycles, 1);
        // The first cycle is d. Each later cycle adds d, the gap and one more second, the same
        // total the interpreter is expected to return.
        auto exactTotal = [&](int64_t d) { return d + (n - 1) * (d + row.gap + 1); };
        FTRemainingTimeInterpreter interpreter(nullptr);
        interpreter.resetWithSecondsPerCycle(range.longest, int32_t(row.gap));
        EXPECT_EQ(interpreter.calculateTotalRemainingTimeForNumberOfCycles(int32_t(n)),
                  exactTotal(range.longest));
        EXPECT_LE(exactTotal(range.longest), kMax);
        // When the longest is already the int32 maximum, there is no "one more" to test.
        if (range.longest < kMax) {
            EXPECT_GT(exactTotal(int64_t(range.longest) + 1), kMax);
        }
        // The shortest duration must give a total of at least one second. With a negative gap a
        // smaller d would not, as shown just below.
        interpreter.resetWithSecondsPerCycle(range.shortest, int32_t(row.gap));
        EXPECT_GE(interpreter.calculateTotalRemainingTimeForNumberOfCycles(int32_t(n)), 1);
        if (range.shortest > 1) {
            EXPECT_LT(exactTotal(range.shortest - 1), 1);
        }
    }
    // Without auto-repeat every duration fits; a gap that alone passes the range leaves none.
    EXPECT_TRUE(startableDurations(false, 10, 2147483647).contains(2147483647));
    // With 2 cycles and a maximal gap, d + d + 2147483647 + 1 exceeds the range for every d ≥ 1,
    // so no duration fits.
    EXPECT_FALSE(startableDurations(true, 2, 2147483647).contains(1));
}

TEST(HeadlessArguments, OptionsInAnyOrder) {
    // Options and the duration may be mixed in any order.
    auto parsed = parseHeadlessArguments({"--lang", "fr", "5m", "--no-audio"});
    ASSERT_TRUE(std::holds_alternative<HeadlessOptions>(parsed)) << std::get<QString>(parsed).toStdString();
    const auto& options = std::get<HeadlessOptions>(parsed);
    EXPECT_TRUE(options.noAudio);
    EXPECT_EQ(options.languageCode, "fr");
    EXPECT_EQ(options.seconds, 300);
    EXPECT_FALSE(options.link.has_value());

    // A link is kept verbatim, and `noAudio` stays false unless given.
    parsed = parseHeadlessArguments({"ovrintalvano://setminutes/5"});
    ASSERT_TRUE(std::holds_alternative<HeadlessOptions>(parsed));
    EXPECT_EQ(std::get<HeadlessOptions>(parsed).link, QString("ovrintalvano://setminutes/5"));
    EXPECT_FALSE(std::get<HeadlessOptions>(parsed).noAudio);

    // No arguments still parse, with neither `seconds` nor `link` set.
    parsed = parseHeadlessArguments({});
    ASSERT_TRUE(std::holds_alternative<HeadlessOptions>(parsed));
    EXPECT_FALSE(std::get<HeadlessOptions>(parsed).seconds || std::get<HeadlessOptions>(parsed).link);
}

TEST(HeadlessArguments, Errors) {
    struct Row {
        QStringList arguments;
        const char* errorContains;
    };
    // An option after `--lang` is not taken as the language code.
    const Row rows[] = {
        {{"--loud"}, "unknown option --loud"},
        {{"-x"}, "unknown option -x"},
        {{"--lang"}, "--lang takes a language code"},
        {{"--lang", "--no-audio"}, "--lang takes a language code"},
        {{"5", "6"}, "one link or duration only"},
        {{"5", "ovrintalvano://setseconds/5"}, "one link or duration only"},
        {{"five"}, "not a duration"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const auto parsed = parseHeadlessArguments(row.arguments);
        ASSERT_TRUE(std::holds_alternative<QString>(parsed));
        EXPECT_TRUE(std::get<QString>(parsed).contains(row.errorContains)) << std::get<QString>(parsed).toStdString();
    }
}

}  // namespace
