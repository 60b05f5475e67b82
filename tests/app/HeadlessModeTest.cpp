#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "tests/support/ProgramRunner.h"

using namespace tarnwick::testing;

namespace {

// No session bus: the terminal mode runs on its own, whatever else runs on the test's bus.
const QString kNoBus = QStringLiteral("unix:path=/nonexistent");

int secondsOfClockText(const QString& text) {
    int seconds = 0;
    for (const QString& part : QString(text).remove(u'+').split(u':')) seconds = seconds * 60 + part.toInt();
    return seconds;
}

QStringList sayLines(const QStringList& lines) {
    QStringList said;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("say: "))) said << line.mid(5);
    return said;
}

class HeadlessMode : public ::testing::Test {
protected:
    QTemporaryDir dataDirectory;
    ProgramRunner program{dataDirectory.path(), kNoBus};
};

TEST_F(HeadlessMode, FiveSecondsSpeaksTheCountdownAndTheEndThenExits) {
    ASSERT_EQ(program.run({"--headless", "--no-audio", "5"}, 30000), 0) << program.standardError().toStdString();
    const QStringList& lines = program.lines();
    // The displayed time falls from 00:05 to 00:00, each value once, and every utterance comes
    // after the clock text of its second.
    QStringList clock;
    for (const QString& line : lines)
        if (isClockText(line)) clock << line;
    EXPECT_EQ(clock, (QStringList{"00:05", "00:04", "00:03", "00:02", "00:01", "00:00"})) << lines.join('|').toStdString();
    EXPECT_EQ(sayLines(lines), (QStringList{"5", "4", "3", "2", "1", "Time is up."})) << lines.join('|').toStdString();
    EXPECT_EQ(lines.indexOf("say: 5"), lines.indexOf("00:05") + 1);
    EXPECT_EQ(lines.indexOf("say: 1"), lines.indexOf("00:01") + 1);
    EXPECT_EQ(lines.last(), "say: Time is up.");
    // Two held seconds, five counted, the end announcement: about seven to eight seconds.
    EXPECT_GE(program.elapsedMs(), 6500);
    EXPECT_LT(program.elapsedMs(), 20000);
    EXPECT_FALSE(lines.contains("sound: ding"));
}

TEST_F(HeadlessMode, TheRingingSoundEndIsReportedAndAwaited) {
    // End announcement type 11: the ringing sound instead of words.
    ProgramRunner settings(dataDirectory.path(), kNoBus);
    ASSERT_EQ(settings.run({"--set", "UsesCustomTimerEndedReminder", "11"}), 0);
    ASSERT_EQ(settings.run({"--set", "EnableInitialDelay", "false"}), 0);
    program.start({"--headless", "--no-audio", "2"});
    ASSERT_TRUE(program.waitForLine([](const QString& l) { return l == "sound: ding"; }, 20000).has_value());
    const qint64 rang = program.lineTimes().last();
    ASSERT_EQ(program.waitForExit(20000), 0);
    EXPECT_EQ(program.lines().last(), "sound: ding") << program.lines().join('|').toStdString();
    EXPECT_FALSE(sayLines(program.lines()).contains("Time is up."));
    // The sound (1.6 s) plays out before the exit.
    EXPECT_GE(program.elapsedMs() - rang, 1000);
}

TEST_F(HeadlessMode, ALinkGoesThroughTheLinkHandling) {
    program.start({"--headless", "--no-audio", "--lang", "de", "ovrintalvano://setminutes/2"});
    const auto first = program.waitForLine(isClockText, 20000);
    ASSERT_TRUE(first.has_value()) << program.standardError().toStdString();
    EXPECT_EQ(*first, "02:00");
    // German this time only, by the settings' own voice otherwise.
    const auto said = program.waitForLine([](const QString& line) { return line.startsWith("say: "); }, 10000);
    ASSERT_TRUE(said.has_value());
    EXPECT_TRUE(said->contains("Minute")) << said->toStdString();
    program.sendSignal(SIGINT);
    EXPECT_EQ(program.waitForExit(10000), 0);
}

TEST_F(HeadlessMode, BadInputIsOneLineAndStatusTwo) {
    struct Row {
        QStringList arguments;
        const char* errorContains;
    };
    const Row rows[] = {
        {{"--headless", "5x"}, "not a duration"},
        {{"--headless", "--loud", "5"}, "unknown option --loud"},
        {{"--headless", "5", "6"}, "one link or duration only"},
        // A link that starts nothing names its cause.
        {{"--headless", "ovrintalvano://settargettime/24:00"},
         "starts no timer: hour must be 0–23"},
        {{"--headless", "ovrintalvano://settargettime/7:60"},
         "starts no timer: minute must be 0–59"},
        {{"--headless", "ovrintalvano://settargettime/7"}, "starts no timer: the time must be H:M"},
        {{"--headless", "ovrintalvano://setseconds/"},
         "starts no timer: no value after setseconds/"},
        {{"--headless", "ovrintalvano://setseconds/abc"},
         "starts no timer: a duration of 0 seconds"},
        {{"--headless", "ovrintalvano://setseconds/-5"}, "starts no timer: a negative duration"},
        {{"--headless", "ovrintalvano://starttimer/5"},
         "starts no timer: unknown host \"starttimer\""},
        {{"--headless", "https://example.org/5"}, "starts no timer: not an ovrintalvano: link"},
        // Values beyond the signed 32-bit range are malformed, not taken modulo 2^32.
        {{"--headless", "ovrintalvano://setseconds/4294967298"}, "outside -2147483648…2147483647"},
        {{"--headless", "ovrintalvano://setminutes/71582789"}, "71582789 minutes is outside"},
        {{"--headless", "2147483648"}, "a duration is 1 to 2147483647 seconds"},
        {{"--headless", "--no-audio"}, "nothing to run"},
        // Without --headless the argument is a link.
        {{"5m"}, "is not a link"},
        {{"ovrintalvano://setseconds/5", "ovrintalvano://setseconds/6"}, "one link at a time"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        ProgramRunner run(dataDirectory.path(), kNoBus);
        EXPECT_EQ(run.run(row.arguments), 2);
        const QString error = run.standardError();
        EXPECT_TRUE(error.contains(row.errorContains)) << error.toStdString();
        EXPECT_TRUE(run.lines().isEmpty());
    }
}

// Auto-repeat multiplies the duration: a start whose total would pass the signed 32-bit range
// (2147483647 seconds once ran a 26-second timer) is refused with the durations that fit.
TEST_F(HeadlessMode, ADurationThatAutoRepeatWouldWrapIsRefused) {
    ProgramRunner settings(dataDirectory.path(), kNoBus);
    ASSERT_EQ(settings.run({"--set", "EnableAutoRepeat", "true"}), 0);
    for (const char* tooLong : {"2147483647", "ovrintalvano://setseconds/214748362"}) {
        SCOPED_TRACE(tooLong);
        ProgramRunner run(dataDirectory.path(), kNoBus);
        EXPECT_EQ(run.run({"--headless", "--no-audio", tooLong}), 2);
        const QString error = run.standardError();
        EXPECT_TRUE(error.contains("auto-repeat of 10 cycles and 3 seconds between them"))
            << error.toStdString();
        EXPECT_TRUE(error.contains("1 to 214748361 seconds")) << error.toStdString();
        EXPECT_TRUE(run.lines().isEmpty()) << run.lines().join('|').toStdString();
    }
    // The longest that fits starts, at its full total.
    program.start({"--headless", "--no-audio", "214748361"});
    const auto first = program.waitForLine(isClockText, 20000);
    ASSERT_TRUE(first.has_value()) << program.standardError().toStdString();
    EXPECT_EQ(secondsOfClockText(*first), 214748361) << first->toStdString();
    program.sendSignal(SIGINT);
    EXPECT_EQ(program.waitForExit(10000), 0);
}

// Ctrl-C is a clean stop whenever it comes: while the terminal mode still starts (the buses
// answered, the store and the voice are being opened), at the first clock text, or while the
// first announcement is spoken. Status 0 each time, and no timer is left to resume.
TEST_F(HeadlessMode, CtrlCAtAnyMomentStopsCleanly) {
    struct Row {
        const char* name;
        std::function<bool(ProgramRunner&)> waitForMoment;
    };
    const Row rows[] = {
        {"while starting",
         [](ProgramRunner& run) { return run.waitForStandardError("running on its own", 20000); }},
        {"at the first clock text",
         [](ProgramRunner& run) { return run.waitForLine(isClockText, 20000).has_value(); }},
        {"during the first announcement",
         [](ProgramRunner& run) {
             return run.waitForLine([](const QString& l) { return l.startsWith("say: "); }, 20000)
                 .has_value();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        ProgramRunner run(data.path(), kNoBus);
        run.start({"--headless", "--no-audio", "90"});
        ASSERT_TRUE(row.waitForMoment(run)) << run.standardError().toStdString();
        run.sendSignal(SIGINT);
        EXPECT_EQ(run.waitForExit(10000), 0) << run.standardError().toStdString();
        ProgramRunner after(data.path(), kNoBus);
        EXPECT_EQ(after.run({"--headless", "--no-audio"}), 2);
        EXPECT_TRUE(after.standardError().contains("nothing to run"));
    }
}

TEST_F(HeadlessMode, AKilledTimerResumesAtItsRemainingTimeAndCtrlCStopsIt) {
    program.start({"--headless", "--no-audio", "60"});
    ASSERT_TRUE(program.waitForLine([](const QString& l) { return l == "01:00"; }, 20000).has_value());
    const qint64 started = program.lineTimes().last();
    ASSERT_TRUE(program.waitForLine([](const QString& l) { return l == "00:58"; }, 10000).has_value());
    program.sendSignal(SIGKILL);
    ASSERT_EQ(program.waitForExit(5000), -1);

    // The ending time was persisted at the start: start + 62 s, when the countdown reaches zero
    // after the two held delay seconds. The next start shows what is left of it.
    ProgramRunner resumed(dataDirectory.path(), kNoBus);
    resumed.start({"--headless", "--no-audio"});
    const auto first = resumed.waitForLine(isClockText, 20000);
    ASSERT_TRUE(first.has_value()) << resumed.standardError().toStdString();
    const qint64 resumedAt = program.elapsedMs();  // on the first run's clock
    const int expected = 62 - int((resumedAt - started) / 1000);
    EXPECT_NEAR(secondsOfClockText(*first), expected, 2) << first->toStdString();
    EXPECT_LE(secondsOfClockText(*first), 58);

    // Ctrl-C stops it for good: nothing is left to resume.
    resumed.sendSignal(SIGINT);
    EXPECT_EQ(resumed.waitForExit(10000), 0);
    ProgramRunner after(dataDirectory.path(), kNoBus);
    EXPECT_EQ(after.run({"--headless", "--no-audio"}), 2);
    EXPECT_TRUE(after.standardError().contains("nothing to run"));
}

// kill -9 and a plain restart: the resumed timer reaches zero when the uninterrupted one would
// have (start + 2 held seconds + 5), to within the rounding of the restored whole seconds.
TEST_F(HeadlessMode, AKilledTimerEndsWhenTheUninterruptedOneWould) {
    struct Row {
        const char* name;
        const char* killAt;  // the clock text after which the process is killed; none: at once
    };
    for (const Row& row : {Row{"during the initial delay", nullptr}, Row{"in the last two seconds", "00:02"}}) {
        SCOPED_TRACE(row.name);
        QTemporaryDir data;
        ProgramRunner first(data.path(), kNoBus);
        first.start({"--headless", "--no-audio", "5"});
        ASSERT_TRUE(first.waitForLine([](const QString& l) { return l == "00:05"; }, 20000).has_value())
            << first.standardError().toStdString();
        const qint64 uninterruptedEnd = first.lineTimes().last() + 7000;  // on the first run's clock
        if (row.killAt) {
            const QString killAt = QString::fromLatin1(row.killAt);
            ASSERT_TRUE(first.waitForLine([&](const QString& l) { return l == killAt; }, 20000).has_value());
        } else {
            // Into the held seconds, where the clock stands still.
            ASSERT_FALSE(first.waitForLine(isClockText, 1000).has_value());
        }
        first.sendSignal(SIGKILL);
        ASSERT_EQ(first.waitForExit(5000), -1);

        ProgramRunner resumed(data.path(), kNoBus);
        const qint64 resumedStart = first.elapsedMs();
        resumed.start({"--headless", "--no-audio"});
        ASSERT_TRUE(resumed.waitForLine([](const QString& l) { return l == "00:00"; }, 20000).has_value())
            << resumed.standardError().toStdString() << resumed.lines().join('|').toStdString();
        const qint64 end = resumedStart + resumed.lineTimes().last();
        EXPECT_NEAR(double(end), double(uninterruptedEnd), 900.0)
            << "ended " << end - uninterruptedEnd << " ms off: " << resumed.lines().join('|').toStdString();
        ASSERT_EQ(resumed.waitForExit(20000), 0);
        EXPECT_EQ(sayLines(resumed.lines()).last(), "Time is up.");
    }
}

// A timer for a clock time, killed in its initial delay and resumed: it still ends at that
// clock time (plus the part of a second it was started in, as the uninterrupted one does).
TEST_F(HeadlessMode, AKilledClockTimeTimerEndsAtThatTime) {
    // The next whole minute at least 8 s ahead: the link takes hours and minutes.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime target = now.addSecs(60 - now.time().second());
    target.setTime(QTime(target.time().hour(), target.time().minute()));
    if (now.secsTo(target) < 8) target = target.addSecs(60);
    const QString link = QStringLiteral("ovrintalvano://settargettime/%1:%2")
                             .arg(target.time().hour())
                             .arg(target.time().minute());

    program.start({"--headless", "--no-audio", link});
    ASSERT_TRUE(program.waitForLine(isClockText, 20000).has_value()) << program.standardError().toStdString();
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_FALSE(program.waitForLine(isClockText, 1000).has_value()) << "still in the held seconds";
    program.sendSignal(SIGKILL);
    ASSERT_EQ(program.waitForExit(5000), -1);

    ProgramRunner resumed(dataDirectory.path(), kNoBus);
    resumed.start({"--headless", "--no-audio"});
    ASSERT_TRUE(resumed.waitForLine([](const QString& l) { return l == "00:00"; }, 90000).has_value())
        << resumed.standardError().toStdString();
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();
    const qint64 uninterruptedEnd = target.toMSecsSinceEpoch() + startedAt % 1000;
    EXPECT_NEAR(double(endedAt), double(uninterruptedEnd), 700.0)
        << "ended " << endedAt - uninterruptedEnd << " ms off " << link.toStdString();
    resumed.sendSignal(SIGINT);
    resumed.waitForExit(10000);
}

}  // namespace
