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

#include "../platform/ScratchMount.h"
#include "InMemoryUserDefaultsStorage.h"
#include "SettingsCommandLine.h"

using namespace tarnwick;
using tarnwick::testing::ScratchMount;

namespace {

TEST(SettingsCommandLine, SetThenGetEveryKind) {
    struct Row {
        const char* key;
        const char* json;
        const char* readBack;
    };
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
    };
    InMemoryUserDefaultsStorage storage;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.json);
        CommandResult result = setSetting(storage, row.key, row.json);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.error.contains(row.errorContains)) << result.error.toStdString();
        EXPECT_FALSE(result.error.contains('\n'));
    }
    EXPECT_TRUE(storage.dictionaryRepresentation().isEmpty());
}

TEST(SettingsCommandLine, NullResetsToTheDefault) {
    InMemoryUserDefaultsStorage storage;
    ASSERT_EQ(setSetting(storage, "TimerEmoji", "\"🍵\"").exitCode, 0);
    EXPECT_EQ(getSetting(storage, "TimerEmoji").output, "\"🍵\"");
    ASSERT_EQ(setSetting(storage, "TimerEmoji", "null").exitCode, 0);
    EXPECT_EQ(getSetting(storage, "TimerEmoji").output, "\"😊\"");
    EXPECT_EQ(getSetting(storage, "firstColdLaunchBuild").output, "null");
}

TEST(SettingsCommandLine, TheProgramStoresDurablyAndReportsErrors) {
    QTemporaryDir dir;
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
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "2");
    EXPECT_EQ(run({"--set", "ReminderSpeed", "5"}), 0);
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "5");
    EXPECT_EQ(run({"--set", "ReminderSpeed", "\"fast\""}, &out, &err), 2);
    EXPECT_EQ(err.count('\n'), 0);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(run({"--get", "ReminderSpeed"}, &out), 0);
    EXPECT_EQ(out, "5");
    EXPECT_EQ(run({"--get", "Nope"}, &out, &err), 2);
    EXPECT_EQ(run({"--set", "ReminderSpeed"}, &out, &err), 2);
    EXPECT_EQ(run({"--version"}, &out), 0);
    EXPECT_TRUE(out.startsWith("tarnwick "));
}

}  // namespace

namespace {

TEST(SettingsCommandLine, AWriteTheStoreRefusesExitsOneWithItsReason) {
    class RefusingStorage final : public FTUserDefaultsStorage {
      public:
        QVariant objectForKey(const QString&) const override { return {}; }
        StorageWriteResult setObject(const QVariant&, const QString&) override {
            return StorageWriteResult::failure(QStringLiteral("database or disk is full"));
        }
        QVariantMap dictionaryRepresentation() const override { return {}; }
    };
    RefusingStorage storage;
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
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

QStringList movedAsideFiles(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({"preferences.sqlite.corrupt-*"}, QDir::Files);
}

TEST(SettingsCommandLineProgram, AFullOrReadOnlyDataDirectoryIsReportedAndNothingIsLost) {
    QTemporaryDir dir;
    ScratchMount disk(dir.path());
    if (!disk.canBeMadeReadOnly()) GTEST_SKIP() << disk.error().toStdString();
    ASSERT_EQ(runProgram(dir.path(), {"--set", "ReminderSpeed", "5"}).exitCode, 0);

    struct Phase {
        const char* name;
        bool available;
        std::function<bool()> enter;
        std::function<bool()> leave;
    };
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
            std::fprintf(stderr, "%s: not tried, %s\n", phase.name, qPrintable(disk.error()));
            continue;
        }
        ASSERT_TRUE(phase.enter());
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
    EXPECT_EQ(runProgram(dir.path(), {"--set", "ReminderSpeed", "3"}).exitCode, 0);
    EXPECT_EQ(runProgram(dir.path(), {"--get", "ReminderSpeed"}).out, "3");
}

TEST(SettingsCommandLineProgram, ProcessesRacingOnACorruptFileAllEndOnTheSameFreshFile) {
    struct Row {
        const char* key;
        const char* json;
    };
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
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir dir;
        {
            QFile corrupt(dir.filePath("preferences.sqlite"));
            ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
            corrupt.write(QByteArray(8192, '\x5a'));
        }
        QTemporaryDir gate;
        const QString gatePath = gate.filePath("go");
        const int gateFd =
            ::open(QFile::encodeName(gatePath).constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(gateFd, 0);
        ASSERT_EQ(::flock(gateFd, LOCK_EX), 0);

        std::vector<std::unique_ptr<QProcess>> racers;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        for (const Row& row : rows) {
            racers.push_back(std::make_unique<QProcess>());
            racers.back()->setProcessEnvironment(environment);
            racers.back()->start(flockProgram, {"--shared", gatePath, TARNWICK_EXECUTABLE, "--set",
                                                row.key, row.json});
            ASSERT_TRUE(racers.back()->waitForStarted(10000));
        }
        ::close(gateFd);
        for (size_t i = 0; i < racers.size(); ++i) {
            SCOPED_TRACE(rows[i].key);
            ASSERT_TRUE(racers[i]->waitForFinished(30000));
            EXPECT_EQ(racers[i]->exitCode(), 0) << racers[i]->readAllStandardError().toStdString();
        }
        EXPECT_EQ(movedAsideFiles(dir).size(), 1) << movedAsideFiles(dir).join(' ').toStdString();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.key);
            EXPECT_EQ(runProgram(dir.path(), {"--get", row.key}).out, row.json);
        }
        if (HasFailure()) break;
    }
}

}  // namespace
