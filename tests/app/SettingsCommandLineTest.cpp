#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "InMemoryUserDefaultsStorage.h"
#include "SettingsCommandLine.h"

using namespace tarnwick;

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
