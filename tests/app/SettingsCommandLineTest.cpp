/*
 * Tests the settings command line at two levels. setSetting and getSetting are called on in-memory
 * storage: values are JSON typed per key, refusals exit 2 with a one-line message, null resets a
 * key to its default, and a store that refuses a write makes the command exit 1. The built
 * program's --get, --set, --list and --version run as child processes on a temporary directory
 * passed in TARNWICK_DATA_DIR. Those tests cover strict JSON and UTF-8 checks, exact 64-bit
 * integers, range limits, reads through migrations that write nothing, a full or read-only data
 * directory, and processes racing on a corrupt preferences.sqlite.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "tests/support/ScratchMount.h"
#include "app/SettingsCommandLine.h"
#include "platform/linux/SqlitePreferenceStore.h"

using namespace tarnwick;
using tarnwick::testing::ScratchMount;

namespace {

TEST(SettingsCommandLine, SetThenGetEveryKind) {
    struct Row {
        const char* key;
        const char* json;
        const char* readBack;
    };
    // Each row's read-back is the canonical printed form: spaces after commas and colons are
    // dropped, escapes are kept, and the timestamp gains milliseconds.
    const Row rows[] = {
        {"KeepScreenOnDuringCountdown", "true", "true"},
        {"OvertimeReminderInterval", "-30", "-30"},
        {"ReminderSpeed", "4", "4"},
        {"TimerName", "\"Tea \\\"%@\\\"\"", "\"Tea \\\"%@\\\"\""},
        {"ReminderFrequencyConfig", "[5, 10, 30, 60, 300, 600]", "[5,10,30,60,300,600]"},
        {"TimerChains", "[[\"A\",\"B\"],[]]", "[[\"A\",\"B\"],[]]"},
        {"CustomTimerEndedReminders", "{\"3\": \"Done\"}", "{\"3\":\"Done\"}"},
        {"expectedEndingTime", "\"2026-12-13T10:00:00Z\"", "\"2026-12-13T10:00:00.000Z\""},
    };
    // One storage serves all rows, so each row also shows that keys set earlier do not disturb
    // later ones.
    InMemoryUserDefaultsStorage storage;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        CommandResult set = setSetting(storage, row.key, row.json);
        EXPECT_EQ(set.exitCode, 0) << set.error.toStdString();
        EXPECT_EQ(getSetting(storage, row.key).output, row.readBack);
    }
    // Stored with the key's type, as the settings object reads it.
    EXPECT_EQ(storage.objectForKey("KeepScreenOnDuringCountdown").typeId(), QMetaType::Bool);
    EXPECT_EQ(storage.objectForKey("ReminderSpeed").typeId(), QMetaType::ULongLong);
    EXPECT_EQ(storage.objectForKey("expectedEndingTime").typeId(), QMetaType::QDateTime);
}

TEST(SettingsCommandLine, RejectsWithoutWriting) {
    struct Row {
        const char* key;
        const char* json;
        const char* errorContains;
    };
    // Each row fails a different check: unknown key, syntax, trailing value, JSON type, sign or
    // fraction for an unsigned key, array length and element type, a date that is not ISO 8601,
    // and null nested inside a value.
    const Row rows[] = {
        {"NoSuchKey", "1", "unknown settings key"},
        {"ReminderSpeed", "{oops", "not valid JSON"},
        {"ReminderSpeed", "1 2", "not valid JSON"},
        {"KeepScreenOnDuringCountdown", "1", "type boolean"},
        {"ReminderSpeed", "-1", "unsigned integer"},
        {"ReminderSpeed", "2.5", "unsigned integer"},
        {"LaunchCount", "\"3\"", "integer"},
        {"TimerName", "5", "string"},
        {"ReminderFrequencyConfig", "[1,2,3]", "6 values"},
        {"ReminderFrequencyConfig", "[1,2,3,4,5,\"6\"]", "integers"},
        {"AllTimerUUIDs", "[1]", "strings"},
        {"CustomTimerEndedReminders", "[]", "dictionary"},
        {"expectedEndingTime", "\"tomorrow\"", "ISO 8601"},
        {"TimerChains", "[[\"A\", null]]", "null inside an array or object"},
        {"CustomTimerEndedReminders", "{\"3\": null}", "null inside an array or object"},
    };
    InMemoryUserDefaultsStorage storage;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.json);
        CommandResult result = setSetting(storage, row.key, row.json);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.error.contains(row.errorContains)) << result.error.toStdString();
        EXPECT_FALSE(result.error.contains('\n'));
    }
    // Nesting is bounded, so that no value is deeper than a reader can follow.
    const CommandResult deep =
        setSetting(storage, "TimerChains", QByteArray(65, '[') + QByteArray(65, ']'));
    EXPECT_TRUE(deep.error.contains("nested deeper than 64 levels")) << deep.error.toStdString();
    // After every refusal above the storage must still be empty, so no refused set wrote anything.
    EXPECT_TRUE(storage.dictionaryRepresentation().isEmpty());
}

TEST(SettingsCommandLine, NullResetsToTheDefault) {
    InMemoryUserDefaultsStorage storage;
    ASSERT_EQ(setSetting(storage, "TimerEmoji", "\"🍵\"").exitCode, 0);
    EXPECT_EQ(getSetting(storage, "TimerEmoji").output, "\"🍵\"");
    // null removes the stored value, so get prints the key's default. A key whose default is
    // absent prints null.
    ASSERT_EQ(setSetting(storage, "TimerEmoji", "null").exitCode, 0);
    EXPECT_EQ(getSetting(storage, "TimerEmoji").output, "\"😊\"");
    EXPECT_EQ(getSetting(storage, "firstColdLaunchBuild").output, "null");
}

TEST(SettingsCommandLine, TheProgramStoresDurablyAndReportsErrors) {
    QTemporaryDir dir;
    // out and err are optional, so calls that only need the exit code pass nothing.
    auto run = [&](const QStringList& arguments, QString* out = nullptr, QString* err = nullptr) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        process.setProcessEnvironment(environment);
        process.start(TARNWICK_EXECUTABLE, arguments);
        process.waitForFinished(30000);
        if (out) *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (err) *err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return process.exitCode();
    };
    QString out, err;
    // An empty data directory yields the default speed of 2.
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "2");
    EXPECT_EQ(run({"--set", "ReminderSpeed", "5"}), 0);
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "5");
    // A wrongly typed value exits 2 with one error line and leaves the stored 5 as it was.
    EXPECT_EQ(run({"--set", "ReminderSpeed", "\"fast\""}, &out, &err), 2);
    EXPECT_EQ(err.count('\n'), 0);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "5");
    EXPECT_EQ(run({"--get", "Nope"}, &out, &err), 2);
    // An unknown key for --get, and --set with no value, both exit 2.
    EXPECT_EQ(run({"--set", "ReminderSpeed"}, &out, &err), 2);
    EXPECT_EQ(run({"--version"}, &out), 0);
    EXPECT_TRUE(out.startsWith("tarnwick "));
}

// The program on a data directory of its own. A value given as printf bytes reaches it
// through the shell, so it may be any bytes, also ones that are not UTF-8.
class SettingsProgram : public ::testing::Test {
  protected:
    // run and setRawBytes both go through runProgram, which overwrites out and err on every call.
    int run(const QStringList& arguments) { return runProgram(TARNWICK_EXECUTABLE, arguments); }
    int setRawBytes(const QString& key, const QString& printfFormat) {
        // sh receives the executable as $0, the key as $1 and the printf format as $2. The
        // argument is therefore exactly the bytes printf writes, which need not be UTF-8.
        return runProgram("/bin/sh", {"-c", "exec \"$0\" --set \"$1\" \"$(printf \"$2\")\"",
                                      TARNWICK_EXECUTABLE, key, printfFormat});
    }
    QString get(const QString& key) {
        // The failure is non-fatal; get returns the trimmed stdout of this run.
        EXPECT_EQ(run({"--get", key}), 0) << err.toStdString();
        return out;
    }

    QTemporaryDir dir;
    QString out, err;

  private:
    int runProgram(const QString& program, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(30000);
        out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        // A crash or kill returns -1 instead of an exit code that means nothing.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

TEST_F(SettingsProgram, TextThatIsNotStrictJsonIsRefusedAndNothingChanges) {
    // Values set first so the gets at the end can show that no refusal changed them.
    ASSERT_EQ(run({"--set", "TimerName", "\"Tea\""}), 0);
    ASSERT_EQ(run({"--set", "LaunchCount", "7"}), 0);
    const QString frequencies = get("ReminderFrequencyConfig");
    struct Row {
        const char* key;
        const char* json;
        const char* reason;
    };
    // Rows cover escapes JSON does not allow, raw control characters, a lone surrogate escape,
    // single quotes, incomplete fractions, a leading zero, integers beyond 64 bits, an exponent
    // beyond a double and a trailing comma.
    const Row rows[] = {
        {"TimerName", "\"\\a\"", "forbidden character after backslash"},    // was stored as "a"
        {"TimerName", "\"\\x41\"", "forbidden character after backslash"},  // was stored as "x41"
        {"TimerName", "\"a\tb\"", "control character U+0009"},
        {"TimerName", "\"a\nb\"", "control character U+000A"},  // quoted on the same line
        {"TimerName", "\"\\ud800\"", "surrogate"},
        {"TimerName", "'Tea'", "not valid JSON"},
        {"LaunchCount", "1.", "expected digit after '.'"},
        {"LaunchCount", "1234.", "expected digit after '.'"},
        {"LaunchCount", "01", "not valid JSON"},
        {"LaunchCount", "18446744073709551616", "beyond the 64-bit range"},
        {"LaunchCount", "-99999999999999999999", "beyond the 64-bit range"},
        {"LaunchCount", "1e400", "beyond the range of a double"},
        {"ReminderFrequencyConfig", "[1,2,3,4,5,6,]", "not valid JSON"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.json);
        EXPECT_EQ(run({"--set", row.key, row.json}), 2);
        // Every message carries the general "not valid JSON" and the specific reason, on one line
        // even when the value itself contains a newline.
        EXPECT_TRUE(err.contains("not valid JSON")) << err.toStdString();
        EXPECT_TRUE(err.contains(row.reason)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 0) << err.toStdString();
    }
    EXPECT_EQ(get("TimerName"), "\"Tea\"");
    EXPECT_EQ(get("LaunchCount"), "7");
    EXPECT_EQ(get("ReminderFrequencyConfig"), frequencies);
}

TEST_F(SettingsProgram, IntegersAreStoredAndPrintedExactly) {
    struct Row {
        const char* key;
        const char* json;
    };
    // Edge values: 2^53 + 1, which a double cannot hold exactly, the signed 64-bit minimum and
    // maximum, the unsigned 64-bit maximum, 32-bit extremes inside an array, and -0.
    const Row rows[] = {
        {"LaunchCount", "9007199254740993"},  // 2^53 + 1: was stored as …992
        {"LaunchCount", "-9223372036854775808"},
        {"LaunchCount", "9223372036854775807"},
        {"ReminderSpeed", "18446744073709551615"},
        {"ReminderFrequencyConfig", "[2147483647,5,10,30,60,-2147483648]"},
        {"OvertimeReminderInterval", "-0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        ASSERT_EQ(run({"--set", row.key, row.json}), 0) << err.toStdString();
        // -0 is the one row whose printed form differs from the input; it reads back as 0.
        EXPECT_EQ(get(row.key), QString(row.json) == "-0" ? QString("0") : QString(row.json));
    }
}

TEST_F(SettingsProgram, ArgumentsThatAreNotUtf8AreRefused) {
    // printf turns the octal escapes into bytes. This first value is valid UTF-8 and is stored.
    ASSERT_EQ(setRawBytes("TimerName", "\"\\303\\251t\\303\\251\""), 0)
        << err.toStdString();  // "été"
    EXPECT_EQ(get("TimerName"), "\"été\"");
    for (const char* bytes :
         {"\"\\377\"", "\"caf\\351\"", "\"\\300\\257\"", "\"\\355\\240\\200\""}) {
        SCOPED_TRACE(bytes);
        // Each of these byte sequences must be refused, so the earlier value stays instead of one
        // with a replacement character.
        EXPECT_EQ(setRawBytes("TimerName", bytes), 2);
        EXPECT_TRUE(err.contains("not valid UTF-8")) << err.toStdString();
    }
    EXPECT_EQ(get("TimerName"), "\"été\"");  // not U+FFFD
}

TEST_F(SettingsProgram, ErrorLinesQuoteAtMost80CharactersOfTheValue) {
    // 64000 copies of "1," plus brackets make 128,003 characters; the broken string holds 130,000
    // x's before its bad escape. Both values are far longer than the quoted part.
    const QString longArray = "[" + QString("1,").repeated(64000) + "1]";  // 128 KB, valid JSON
    const QString longBroken =
        "\"" + QString("x").repeated(130000) + "\\q\"";  // 130 KB, bad escape
    for (const QString& value : {longArray, longBroken}) {
        EXPECT_EQ(run({"--set", "TimerName", value}), 2);
        EXPECT_EQ(err.count('\n'), 0);
        // The error stays short and holds the first 80 characters of the value but not 81, so the
        // quote is cut at exactly 80.
        EXPECT_LT(err.size(), 400) << err.left(400).toStdString();
        EXPECT_TRUE(err.contains(value.left(80))) << err.toStdString();
        EXPECT_FALSE(err.contains(value.left(81))) << err.toStdString();
    }
}

TEST_F(SettingsProgram, SecondsTheEngineWouldWrapAreRefusedWithTheRange) {
    struct Row {
        const char* key;
        const char* json;
        const char* range;
    };
    // Limits: 2147483648 is 2^31 and 1000 is one past 999; 4294967297 and 4294967298 are 2^32 + 1
    // and + 2, which a 32-bit truncation would turn into small numbers; 9223372036854775808 is
    // 2^63.
    const Row rows[] = {
        // 2147483648 as the gap once started a timer 596,523 hours into overtime.
        {"SecondsBetweenAutoRepeats", "2147483648", "from 0 to 999"},
        {"SecondsBetweenAutoRepeats", "1000", "from 0 to 999"},
        {"SecondsBetweenAutoRepeats", "-1", "from 0 to 999"},
        {"AutoRepeatCycles", "4294967297", "from 0 to 999"},
        {"TimerFaceValue", "4294967298", "from 0 to 2147483647"},
        // Read as signed 32-bit: 2^32 + 10 once reminded every 10 seconds.
        {"ReminderFrequencyConfig", "[4294967306,10,30,60,300,600]", "array of 32-bit integers"},
        {"LaunchCount", "9223372036854775808", "from -9223372036854775808 to 9223372036854775807"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.json);
        EXPECT_EQ(run({"--set", row.key, row.json}), 2);
        EXPECT_TRUE(err.contains(row.range)) << err.toStdString();
    }
    // Refused values leave the defaults of 3, 10 and 60 in place, while 999 is accepted as the
    // upper end of its range.
    EXPECT_EQ(get("SecondsBetweenAutoRepeats"), "3");
    EXPECT_EQ(get("AutoRepeatCycles"), "10");
    EXPECT_EQ(get("TimerFaceValue"), "60");
    EXPECT_EQ(run({"--set", "SecondsBetweenAutoRepeats", "999"}), 0);
    EXPECT_EQ(get("SecondsBetweenAutoRepeats"), "999");
}

// Settings of an older version: --get and --list print what the application reads after its
// migrations, and leave the file as it was.
TEST_F(SettingsProgram, GetAndListReadThroughTheMigrationsWithoutWriting) {
    const QString file = dir.path() + "/preferences.sqlite";
    {
        QString error;
        auto store = SqlitePreferenceStore::open(file, &error);
        ASSERT_TRUE(store) << error.toStdString();
        store->setObject(QVariant(qlonglong(20)), "ReminderIntervalSeconds");
        store->setObject(QVariant(true), "KeepRemindingOvertime");
        store->setObject(QStringLiteral("Tea is ready"), "CustomTimerEndedReminder");
    }
    // Read through the migrations, an interval of 20 becomes six 20s, overtime reminding becomes
    // an interval of 5, and the single custom text is filed under key "1".
    EXPECT_EQ(get("ReminderFrequencyConfig"), "[20,20,20,20,20,20]");
    EXPECT_EQ(get("OvertimeReminderInterval"), "5");
    EXPECT_EQ(get("CustomTimerEndedReminders"), "{\"1\":\"Tea is ready\"}");
    ASSERT_EQ(run({"--list"}), 0);
    // --list prints one tab-separated line per key; valueListed takes field 0 as the key and
    // everything from field 2 onward as the value.
    const QStringList lines = out.split('\n');
    auto valueListed = [&](const QString& key) {
        for (const QString& line : lines)
            if (line.section('\t', 0, 0) == key) return line.section('\t', 2);
        return QString("(not listed)");
    };
    EXPECT_EQ(valueListed("ReminderFrequencyConfig"), "[20,20,20,20,20,20]");
    EXPECT_EQ(valueListed("OvertimeReminderInterval"), "5");
    EXPECT_EQ(valueListed("CustomTimerEndedReminders"), "{\"1\":\"Tea is ready\"}");

    QString error;
    auto store = SqlitePreferenceStore::open(file, &error);
    ASSERT_TRUE(store) << error.toStdString();
    // Reopening the file shows only the three older keys, so neither --get nor --list wrote
    // migrated keys.
    const QVariantMap stored = store->dictionaryRepresentation();
    EXPECT_EQ(stored.keys(), (QStringList{"CustomTimerEndedReminder", "KeepRemindingOvertime",
                                          "ReminderIntervalSeconds"}));
}

}  // namespace

namespace {

TEST(SettingsCommandLine, AWriteTheStoreRefusesExitsOneWithItsReason) {
    // Every write fails with a fixed reason, and every read returns nothing.
    class RefusingStorage final : public FTUserDefaultsStorage {
      public:
        QVariant objectForKey(const QString&) const override { return {}; }
        StorageWriteResult setObject(const QVariant&, const QString&) override {
            return StorageWriteResult::failure(QStringLiteral("database or disk is full"));
        }
        QVariantMap dictionaryRepresentation() const override { return {}; }
    };
    RefusingStorage storage;
    // The test expects both a value and a null reset to reach the refusing write and exit 1 with
    // the key and the store's reason.
    for (const char* json : {"3", "null"}) {
        SCOPED_TRACE(json);
        CommandResult result = setSetting(storage, "ReminderSpeed", json);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.output.isEmpty());
        EXPECT_TRUE(result.error.contains("ReminderSpeed")) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains("database or disk is full"))
            << result.error.toStdString();
    }
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tarnwick program with its settings in `dataDirectory`.
ProgramRun runProgram(const QString& dataDirectory, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARNWICK_DATA_DIR", dataDirectory);
    process.setProcessEnvironment(environment);
    process.start(TARNWICK_EXECUTABLE, arguments);
    ProgramRun run;
    // On a timeout or an abnormal exit the result keeps exitCode -1 and empty output.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

QStringList movedAsideFiles(const QTemporaryDir& dir) {
    // Matches the names of files set aside as corrupt next to preferences.sqlite.
    return QDir(dir.path()).entryList({"preferences.sqlite.corrupt-*"}, QDir::Files);
}

TEST(SettingsCommandLineProgram, AFullOrReadOnlyDataDirectoryIsReportedAndNothingIsLost) {
    QTemporaryDir dir;
    ScratchMount disk(dir.path());
    // ScratchMount puts the directory on a disk that can be filled or made read-only; without
    // that, the test is skipped.
    if (!disk.canBeMadeReadOnly()) GTEST_SKIP() << disk.error().toStdString();
    ASSERT_EQ(runProgram(dir.path(), {"--set", "ReminderSpeed", "5"}).exitCode, 0);

    struct Phase {
        const char* name;
        bool available;
        std::function<bool()> enter;
        std::function<bool()> leave;
    };
    // The full-disk phase needs the scratch disk to be mounted. Leaving it frees the space and
    // cannot fail, while leaving read-only mode can.
    const Phase phases[] = {
        {"full disk", disk.mounted(), [&] { return disk.fill(); },
         [&] {
             disk.freeSpace();
             return true;
         }},
        {"read-only data directory", true, [&] { return disk.setReadOnly(true); },
         [&] { return disk.setReadOnly(false); }},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        if (!phase.available) {
            // A phase that cannot run is reported on stderr and skipped, not failed.
            std::fprintf(stderr, "%s: not tried, %s\n", phase.name, qPrintable(disk.error()));
            continue;
        }
        ASSERT_TRUE(phase.enter());
        // In each phase reads still work, a write exits 1 saying the value was not saved, and the
        // old value survives. No file is moved aside, so a failed write is not taken for
        // corruption.
        ProgramRun get = runProgram(dir.path(), {"--get", "ReminderSpeed"});
        EXPECT_EQ(get.exitCode, 0) << get.err.toStdString();
        EXPECT_EQ(get.out, "5");
        ProgramRun set = runProgram(dir.path(), {"--set", "ReminderSpeed", "3"});
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_TRUE(set.out.isEmpty()) << set.out.toStdString();
        EXPECT_TRUE(set.err.contains("ReminderSpeed was not saved")) << set.err.toStdString();
        EXPECT_EQ(runProgram(dir.path(), {"--get", "ReminderSpeed"}).out, "5");
        EXPECT_TRUE(movedAsideFiles(dir).isEmpty());
        ASSERT_TRUE(phase.leave());
        EXPECT_EQ(runProgram(dir.path(), {"--get", "ReminderSpeed"}).out, "5");
    }
    // Once both phases are left, writing works again.
    EXPECT_EQ(runProgram(dir.path(), {"--set", "ReminderSpeed", "3"}).exitCode, 0);
    EXPECT_EQ(runProgram(dir.path(), {"--get", "ReminderSpeed"}).out, "3");
}

TEST(SettingsCommandLineProgram, ProcessesRacingOnACorruptFileAllEndOnTheSameFreshFile) {
    struct Row {
        const char* key;
        const char* json;
    };
    // Eight racers, each setting a different key, so the final gets show whether every write
    // landed in the same file.
    const Row rows[] = {
        {"ReminderSpeed", "4"},
        {"LaunchCount", "7"},
        {"TimerName", "\"Tea\""},
        {"OvertimeReminderInterval", "30"},
        {"PerSecondReminderThreshold", "5"},
        {"AutoRepeatCycles", "3"},
        {"KeepScreenOnDuringCountdown", "true"},
        {"voiceVolumePercentage", "50"},
    };
    // The racers wait on a lock the test holds (flock(1) of util-linux) and set off together
    // when it lets go. Who wins differs from round to round.
    const QString flockProgram = QStandardPaths::findExecutable("flock");
    ASSERT_FALSE(flockProgram.isEmpty())
        << "flock(1) of util-linux is needed to start the racers at once";
    // Four rounds, because the winner varies; the loop stops after the first round with a failure.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        {
            QFile corrupt(dir.filePath("preferences.sqlite"));
            ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
            // 8192 copies of one byte, so preferences.sqlite is not a database the program can
            // open.
            corrupt.write(QByteArray(8192, '\x5a'));
        }
        QTemporaryDir gate;
        const QString gatePath = gate.filePath("go");
        const int gateFd =
            ::open(QFile::encodeName(gatePath).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(gateFd, 0);
        // The test holds an exclusive lock on the gate file, and each racer runs under flock
        // --shared on it. All of them block until the lock is released, then start together.
        ASSERT_EQ(::flock(gateFd, LOCK_EX), 0);

        std::vector<std::unique_ptr<QProcess>> racers;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        for (const Row& row : rows) {
            racers.push_back(std::make_unique<QProcess>());
            racers.back()->setProcessEnvironment(environment);
            racers.back()->start(flockProgram, {"--shared", gatePath, TARNWICK_EXECUTABLE, "--set",
                                                row.key, row.json});
            // Started only means flock is running; the program itself still waits at the gate.
            ASSERT_TRUE(racers.back()->waitForStarted(10000));
        }
        ::close(gateFd);
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(rows[i].key);
            ASSERT_TRUE(racers[i]->waitForFinished(30000));
            EXPECT_EQ(racers[i]->exitCode(), 0) << racers[i]->readAllStandardError().toStdString();
        }
        // Exactly one moved-aside file means a single process set the corrupt file aside, and
        // every racer then wrote into the same fresh file.
        EXPECT_EQ(movedAsideFiles(dir).size(), 1) << movedAsideFiles(dir).join(' ').toStdString();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.key);
            EXPECT_EQ(runProgram(dir.path(), {"--get", row.key}).out, row.json);
        }
        if (HasFailure()) break;
    }
}

}  // namespace
