/*
 * Checks the two kinds of duration text. clockText formats signed seconds as MM:SS, or H:MM:SS
 * from one hour on, and puts "+" before negative values. spokenDuration and
 * spokenRemainingTimeText give the English spoken strings, which switch to "Timer ended … ago."
 * for negative values. A global test environment sets LANGUAGE before any test runs, so that the
 * interface table resolves to English.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Localization.h"
#include "core/TimeText.h"

using namespace tarnwick;

namespace {

// The interface language is chosen once per process; the texts below are the English ones,
// so make English the system's first language before any test runs.
class EnglishInterface : public ::testing::Environment {
  public:
    void SetUp() override { qputenv("LANGUAGE", "en"); }
};
// Registering at namespace scope runs during static initialisation, so gtest owns the environment
// and calls its SetUp before the first test.
const auto* const kEnglishInterface = ::testing::AddGlobalTestEnvironment(new EnglishInterface);

TEST(TimeTextTest, ClockText) {
    struct Case {
        int32_t seconds;
        const char* expected;
    };
    // Minutes get two digits and hours none: 3600 gives 1:00:00 and 360000 gives 100:00:00. The
    // INT32_MIN row shows its magnitude 2147483648 formatted without overflow as 596523:14:08, one
    // second more than the max row.
    const Case cases[] = {
        {0, "00:00"},
        {5, "00:05"},
        {59, "00:59"},
        {60, "01:00"},
        {754, "12:34"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3661, "1:01:01"},
        {36000, "10:00:00"},
        {360000, "100:00:00"},
        {-5, "+00:05"},
        {-59, "+00:59"},
        {-3599, "+59:59"},
        {-3600, "+1:00:00"},
        {-3725, "+1:02:05"},
        {std::numeric_limits<int32_t>::max(), "596523:14:07"},
        {std::numeric_limits<int32_t>::min(), "+596523:14:08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(clockText(c.seconds), QString::fromLatin1(c.expected));
    }
}

TEST(TimeTextTest, SpokenDurationAndRemainingTime) {
    // Stops the test with one clear message if another language was chosen, instead of failing row
    // by row.
    ASSERT_EQ(Localization::interfaceTable()->code(), QStringLiteral("en"));
    struct Case {
        int32_t seconds;
        const char* duration;   // of |seconds|
        const char* remaining;  // the accessibility text of `seconds`
    };
    const Case cases[] = {
        {0, "0 minutes 0 seconds", "0 minutes 0 seconds remaining."},
        {1, "0 minutes 1 seconds", "0 minutes 1 seconds remaining."},
        {75, "1 minutes 15 seconds", "1 minutes 15 seconds remaining."},
        {3599, "59 minutes 59 seconds", "59 minutes 59 seconds remaining."},
        {3600, "1 hours 0 minutes 0 seconds", "1 hours 0 minutes 0 seconds remaining."},
        {3725, "1 hours 2 minutes 5 seconds", "1 hours 2 minutes 5 seconds remaining."},
        {90061, "25 hours 1 minutes 1 seconds", "25 hours 1 minutes 1 seconds remaining."},
        {-1, "0 minutes 1 seconds", "Timer ended 0 minutes 1 seconds ago."},
        {-120, "2 minutes 0 seconds", "Timer ended 2 minutes 0 seconds ago."},
        {-3600, "1 hours 0 minutes 0 seconds", "Timer ended 1 hours 0 minutes 0 seconds ago."},
        {std::numeric_limits<int32_t>::min(), "596523 hours 14 minutes 8 seconds",
         "Timer ended 596523 hours 14 minutes 8 seconds ago."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The magnitude is taken in int64_t because negating INT32_MIN in int32_t overflows:
        // 2147483648 = 596523·3600 + 14·60 + 8.
        EXPECT_EQ(spokenDuration(c.seconds < 0 ? -int64_t(c.seconds) : c.seconds),
                  QString::fromLatin1(c.duration));
        EXPECT_EQ(spokenRemainingTimeText(c.seconds), QString::fromLatin1(c.remaining));
    }
}

}  // namespace
