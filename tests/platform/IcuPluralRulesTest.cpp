/*
 * Checks the plural category that IcuPluralRules gives for whole counts in languages with many
 * categories, including a region-tagged code. An unknown, empty or malformed language gives Other.
 * A second test has four threads make their first queries for two languages at once, and every
 * answer must be the same as a single thread would get.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/linux/IcuPluralRules.h"

using namespace tarnwick;

namespace {

using C = PluralCategory;

TEST(IcuPluralRules, CategoriesOfTheCountsATimerSpeaks) {
    const IcuPluralRules rules;
    struct Case {
        const char* language;
        int64_t count;
        PluralCategory expected;
    } cases[] = {
        {"ru", 1, C::One},     {"ru", 21, C::One},    {"ru", 11, C::Many},  {"ru", 2, C::Few},
        {"ru", 22, C::Few},    {"ru", 12, C::Many},   {"ru", 0, C::Many},   {"ru", 25, C::Many},
        {"ru", 101, C::One},   {"ru", 596523, C::Few},  // past the worked-out counts
        {"ru-RU", 3, C::Few},  {"pl", 1, C::One},     {"pl", 21, C::Many},  {"pl", 24, C::Few},
        {"ar", 0, C::Zero},    {"ar", 2, C::Two},     {"ar", 10, C::Few},   {"ar", 11, C::Many},
        {"ar", 100, C::Other}, {"ro", 19, C::Few},    {"ro", 20, C::Other}, {"ro", 102, C::Few},
        {"cy", 6, C::Many},    {"ga", 7, C::Many},    {"en", 1, C::One},    {"en", 0, C::Other},
        {"ja", 1, C::Other},   {"xx", 1, C::Other},   {"", 1, C::Other},    {"not a tag", 1, C::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.pluralCategory(QString::fromUtf8(c.language), c.count), c.expected) << c.language << " " << c.count;
}

// Reminders are built on any thread; the first questions about a language may race.
TEST(IcuPluralRules, AnswersFromManyThreadsAtOnce) {
    const IcuPluralRules rules;
    std::vector<std::thread> threads;
    // Each thread counts wrong answers only in its own slot, so the vector needs no lock; it is
    // read only after every join.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The counts 22, 122, 222 and so on end in 2 but never in 12, so each one must be Few.
            // Even-numbered threads ask for ru, odd-numbered ones for uk, so both languages are
            // first loaded concurrently.
            for (int64_t n = 0; n < 2000; ++n)
                if (rules.pluralCategory(t % 2 ? QStringLiteral("uk") : QStringLiteral("ru"), 22 + 100 * n) != C::Few) ++wrong[t];
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
