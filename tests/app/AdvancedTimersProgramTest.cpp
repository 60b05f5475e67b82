/*
 * Tests drive the tarnwick command line as a separate process against one shared data directory:
 * `run()` and `listed()` from ProgramCommandTest add and list timers, and the ProgramRunner
 * fixture member runs them headless. Listed rows are tab-separated as name, emoji, duration or
 * ending time, state and a last column. Headless runs print each timer's countdown and speech on
 * lines prefixed with its name and ": ". Later tests rely on that ordering: timers are stored
 * first, then run, killed or read back.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/linux/SqlitePreferenceStore.h"
#include "tests/support/ProgramCommandTest.h"

using namespace tarnwick::testing;

namespace {

// Joins with '|' so a failing command or a run's whole output fits on one line of the failure
// message.
QString joined(const QStringList& lines) {
    return lines.join(u'|');
}

class AdvancedTimersProgram : public ProgramCommandTest {
  protected:
    // The lines of one timer's speech and status in a headless run.
    static QStringList linesOf(const QStringList& lines, const QString& prefix) {
        // Strips the prefix from each kept line, so with prefix "Tea: " the line "Tea: 00:03"
        // gives "00:03" and "Tea: say: 1" gives "say: 1"; lines of other timers are dropped.
        QStringList result;
        for (const QString& line : lines)
            if (line.startsWith(prefix)) result << line.mid(prefix.size());
        return result;
    }

    // Points at the same data directory as `run()`, so timers added through `run()` are the ones
    // this process sees.
    ProgramRunner program{dataDirectory.path(), kNoBus};
};

TEST_F(AdvancedTimersProgram, AddedTimersAreListedWithTheirDefaults) {
    ASSERT_EQ(run({"--add-timer", "Tea", "3"}), 0) << lastError.toStdString();
    // A bare "3" is read as three seconds, shown 00:03 with the default emoji, idle and "-" in the
    // last column.
    EXPECT_EQ(lastLines, QStringList({"Tea\t😊\t00:03\tidle\t-"}));
    // "1h30m" is shown as 1:30:00 with the given emoji.
    ASSERT_EQ(run({"--add-timer", "Egg", "1h30m", "--emoji", "🥚"}), 0)
        << lastError.toStdString();
    // A name of only spaces is stored as "Timer 3", matching this timer's place as the third in
    // the list.
    ASSERT_EQ(run({"--add-timer", "  ", "1:30"}), 0) << lastError.toStdString();
    // With --ending-time, "16:05" is a time of day, listed as "at 16:05" rather than as a
    // duration.
    ASSERT_EQ(run({"--add-timer", "Alarm", "16:05", "--ending-time"}), 0)
        << lastError.toStdString();
    // Rows come back in the order the timers were added.
    EXPECT_EQ(listed(), QStringList({"Tea\t😊\t00:03\tidle\t-", "Egg\t🥚\t1:30:00\tidle\t-",
                                     "Timer 3\t😊\t01:30\tidle\t-", "Alarm\t😊\tat 16:05\tidle\t-"}));
}

TEST_F(AdvancedTimersProgram, BadInputIsOneLineAndExitTwoWithNothingStored) {
    ASSERT_EQ(run({"--add-timer", "Tea", "3"}), 0);
    const QStringList before = listed();
    // Each row must be rejected: missing, zero, too long or unreadable durations, an emoji that is
    // not exactly one, a missing option value, ending times 24:00 and 90, an unknown option, a
    // stray argument, and --advanced with no name, extra words or an unknown name.
    const QList<QStringList> commands = {
        {"--add-timer", "Tea"},
        {"--add-timer", "Tea", "0"},
        {"--add-timer", "Tea", "1000:00:00"},
        {"--add-timer", "Tea", "soon"},
        {"--add-timer", "Tea", "5", "--emoji", "x"},
        {"--add-timer", "Tea", "5", "--emoji", "🍵🍵"},
        {"--add-timer", "Tea", "5", "--emoji"},
        {"--add-timer", "Tea", "24:00", "--ending-time"},
        {"--add-timer", "Tea", "90", "--ending-time"},
        {"--add-timer", "Tea", "5", "--bogus"},
        {"--timers", "extra"},
        {"--headless", "--no-audio", "--advanced"},
        {"--headless", "--no-audio", "--advanced", "Tea", "5"},
        {"--headless", "--no-audio", "--advanced", "Nobody"},
    };
    for (const QStringList& command : commands) {
        EXPECT_EQ(run(command), 2) << joined(command).toStdString();
        // Trimming first lets a trailing newline through while still demanding a single line of
        // text.
        EXPECT_EQ(lastError.trimmed().count(u'\n'), 0)
            << joined(command).toStdString() << ": " << lastError.toStdString();
        EXPECT_TRUE(lastError.startsWith("tarnwick: ")) << lastError.toStdString();
        EXPECT_TRUE(lastLines.isEmpty()) << joined(command).toStdString();
    }
    // Comparing with the list taken before the bad commands shows that none of them stored
    // anything.
    EXPECT_EQ(listed(), before);
}

TEST_F(AdvancedTimersProgram, TwoTimersSpeakSideBySideAndBothEnd) {
    ASSERT_EQ(run({"--add-timer", "Tea", "3"}), 0);
    ASSERT_EQ(run({"--add-timer", "Egg", "5"}), 0);
    // "tea" finds the timer stored as "Tea", so lookup by name here ignores case.
    ASSERT_EQ(
        program.run({"--headless", "--no-audio", "--advanced", "tea", "--advanced", "Egg"}, 30000),
        0)
        << program.standardError().toStdString();
    const QStringList& lines = program.lines();
    // The filter keeps only mm:ss status lines, dropping the "say: " lines, so each timer must
    // show every second down to 00:00.
    EXPECT_EQ(linesOf(lines, "Tea: ").filter(QRegularExpression("^\\d\\d:\\d\\d$")),
              QStringList({"00:03", "00:02", "00:01", "00:00"}))
        << joined(lines).toStdString();
    EXPECT_EQ(linesOf(lines, "Egg: ").filter(QRegularExpression("^\\d\\d:\\d\\d$")),
              QStringList({"00:05", "00:04", "00:03", "00:02", "00:01", "00:00"}))
        << joined(lines).toStdString();
    // Each timer must speak the count "1" and finish with its end announcement.
    for (const char* timer : {"Tea: say: ", "Egg: say: "}) {
        const QStringList said = linesOf(lines, timer);
        EXPECT_TRUE(said.contains("1")) << timer << joined(lines).toStdString();
        EXPECT_EQ(said.last(), "Time is up.") << timer << joined(lines).toStdString();
    }
    // Egg runs two seconds longer than Tea, so the run's final line should be an end announcement.
    EXPECT_TRUE(lines.last().endsWith("Time is up.")) << joined(lines).toStdString();
    // No initial delay for advanced timers: five counted seconds and the end announcement.
    EXPECT_GE(program.elapsedMs(), 4500);
    // The upper bound catches runs that wait between seconds far longer than the counted five.
    EXPECT_LT(program.elapsedMs(), 20000);
}

TEST_F(AdvancedTimersProgram, TimersLeftRunningByAKilledRunResumeAtTheNextStart) {
    ASSERT_EQ(run({"--add-timer", "Tea", "6"}), 0);
    ASSERT_EQ(run({"--add-timer", "Egg", "8"}), 0);
    // `start` returns without waiting, so the test can act while both timers run.
    program.start({"--headless", "--no-audio", "--advanced", "Tea", "--advanced", "Egg"});
    // Tea shows 00:04 two seconds into its six, while Egg still has time left.
    ASSERT_TRUE(program.waitForLine([](const QString& l) { return l == "Tea: 00:04"; }, 20000))
        << joined(program.lines()).toStdString();
    // SIGKILL ends the process with no chance to run shutdown code, so only what was stored while
    // running survives.
    program.sendSignal(SIGKILL);
    // -1 from `waitForExit` is what this test accepts for a killed process.
    ASSERT_EQ(program.waitForExit(10000), -1);

    // Column 3 of each row is the state; both must still read "running" after the kill.
    const QStringList running = listed();
    ASSERT_EQ(running.size(), 2);
    for (const QString& line : running)
        EXPECT_EQ(line.section(u'\t', 3, 3), "running") << line.toStdString();

    // The next start resumes both from their persisted ending times, without being named.
    ProgramRunner next(dataDirectory.path(), kNoBus);
    // No --advanced is given: the timers left running must be picked up from the store by
    // themselves.
    ASSERT_EQ(next.run({"--headless", "--no-audio"}, 30000), 0)
        << next.standardError().toStdString();
    const QStringList tea = linesOf(next.lines(), "Tea: ");
    const QStringList egg = linesOf(next.lines(), "Egg: ");
    ASSERT_FALSE(tea.isEmpty());
    ASSERT_FALSE(egg.isEmpty());
    // String comparison works because both are fixed-width "mm:ss", so "00:03" <= "00:04" holds as
    // for the numbers.
    EXPECT_LE(tea.first(), "00:04") << "it goes on where it was, not from its face value";
    EXPECT_LE(egg.first(), "00:06");
    EXPECT_EQ(tea.last(), "say: Time is up.") << joined(next.lines()).toStdString();
    EXPECT_EQ(egg.last(), "say: Time is up.") << joined(next.lines()).toStdString();
    // Once a resumed timer ends, its stored state goes back to idle.
    for (const QString& line : listed())
        EXPECT_EQ(line.section(u'\t', 3, 3), "idle") << line.toStdString();
}

TEST_F(AdvancedTimersProgram, ADamagedProfileShowsWithDefaults) {
    {
        // The block closes the store before the program opens the same file.
        QString error;
        auto store = tarnwick::SqlitePreferenceStore::open(
            dataDirectory.path() + "/preferences.sqlite", &error);
        ASSERT_TRUE(store) << error.toStdString();
        // The list holds two id strings and a map; only the two strings become rows in the listing
        // below.
        store->setObject(QVariantList{"D", "S", QVariantMap{{"x", 1}}}, "AllTimerUUIDs");
        // Every field has the wrong type or an unreadable value, so none of it can be used.
        store->setObject(QVariantMap{{"TimerName", QVariantList{1, 2}},
                                     {"TimerFaceValue", "ten"},
                                     {"TimingMode", QVariantMap{}},
                                     {"expectedEndingTime", "tomorrow"}},
                         "Timer_D");
        // A plain string where a map is expected.
        store->setObject(QStringLiteral("not a profile"), "Timer_S");
    }
    // Both damaged entries are listed with the default name, emoji and one-minute duration instead
    // of failing the listing.
    EXPECT_EQ(listed(), QStringList({"Unnamed Timer\t😊\t01:00\tidle\t-",
                                     "Unnamed Timer\t😊\t01:00\tidle\t-"}));
    // The default name is only shown, not stored, so --advanced finds no timer with it and exits
    // with 2.
    EXPECT_EQ(run({"--headless", "--no-audio", "--advanced", "Unnamed Timer"}), 2)
        << "no timer has that name stored";
    EXPECT_EQ(run({"--add-timer", "Tea", "2"}), 0) << lastError.toStdString();
    // Adding still works on top of the damaged entries, giving three rows.
    EXPECT_EQ(listed().size(), 3);
}

}  // namespace
