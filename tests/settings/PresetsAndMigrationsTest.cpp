/*
 * Tests the migrations run when a settings object is created, for global keys and for timer
 * profiles, and then the preset names and summary texts. A helper fills an in-memory store and
 * creates settings over it, which runs the migrations, and the tests then inspect the store. A
 * journaling store snapshots its contents after each accepted write and can refuse one key, so
 * every intermediate state and a failed write can be checked for a lost value. main forces English
 * texts before the tests run.
 */
#include <gtest/gtest.h>

#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/SettingsPresets.h"

using namespace tarnwick;

namespace {

// Creating the settings object runs the migrations, so callers that only need the store can ignore
// the return value. When storageOut is given, it receives the filled store.
std::shared_ptr<FTUserDefaults> settingsWith(const QVariantMap& stored,
                                             std::shared_ptr<InMemoryUserDefaultsStorage>* storageOut = nullptr) {
    auto storage = std::make_shared<InMemoryUserDefaultsStorage>();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) storage->setObject(it.value(), it.key());
    if (storageOut) *storageOut = storage;
    return FTUserDefaults::initWithStorage(storage);
}

// In every row the old key must be gone afterwards, even when an existing new key wins and the old
// value is dropped. An interval of 45 becomes six copies of 45. KeepRemindingOvertime true becomes
// 5 and false becomes 0, unless an interval is already stored.
TEST(Migrations, ConvertOldKeysAndAlwaysRemoveThem) {
    struct Row {
        const char* name;
        QVariantMap stored;
        QVariantMap expected;
    };
    const QList<Row> rows = {
        {"interval becomes a uniform configuration", {{"ReminderIntervalSeconds", 45}},
         {{"ReminderFrequencyConfig", QVariantList{45, 45, 45, 45, 45, 45}}}},
        {"interval dropped next to an existing configuration",
         {{"ReminderIntervalSeconds", 45}, {"ReminderFrequencyConfig", QVariantList{1, 2, 3, 4, 5, 6}}},
         {{"ReminderFrequencyConfig", QVariantList{1, 2, 3, 4, 5, 6}}}},
        {"overtime on becomes 5", {{"KeepRemindingOvertime", true}}, {{"OvertimeReminderInterval", 5}}},
        {"overtime off becomes 0", {{"KeepRemindingOvertime", false}}, {{"OvertimeReminderInterval", 0}}},
        {"overtime keeps an existing interval", {{"KeepRemindingOvertime", true}, {"OvertimeReminderInterval", 30}},
         {{"OvertimeReminderInterval", 30}}},
        {"single end text becomes entry 1", {{"CustomTimerEndedReminder", "Done!"}},
         {{"CustomTimerEndedReminders", QVariantMap{{"1", "Done!"}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<InMemoryUserDefaultsStorage> storage;
        settingsWith(row.stored, &storage);
        QVariantMap actual = storage->dictionaryRepresentation();
        // Comparing key lists first catches a leftover old key before any value is checked.
        ASSERT_EQ(actual.keys(), row.expected.keys());
        for (auto it = row.expected.constBegin(); it != row.expected.constEnd(); ++it) {
            // Numbers are compared through toLongLong, so a plain int written by the test equals a
            // 64-bit value written by a migration.
            if (it.value().typeId() == QMetaType::QVariantList) {
                QVariantList a = actual.value(it.key()).toList(), e = it.value().toList();
                ASSERT_EQ(a.size(), e.size());
                for (int i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].toLongLong(), e[i].toLongLong());
            } else if (it.value().typeId() == QMetaType::QVariantMap) {
                EXPECT_EQ(actual.value(it.key()).toMap(), it.value().toMap());
            } else {
                EXPECT_EQ(actual.value(it.key()).toLongLong(), it.value().toLongLong());
            }
        }
    }
}

// The profile's own map is migrated into OvertimeReminderInterval 5. No global key is created.
TEST(Migrations, RunForTimerProfilesAgainstTheirOwnDictionary) {
    std::shared_ptr<InMemoryUserDefaultsStorage> storage;
    auto global = settingsWith({{"Timer_X", QVariantMap{{"KeepRemindingOvertime", true}}}}, &storage);
    auto profile = global->timerUserDefaultsForUUID("X");
    EXPECT_EQ(profile->overtimeReminderInterval(), 5);
    EXPECT_FALSE(profile->dictionaryRepresentation().contains("KeepRemindingOvertime"));
    EXPECT_FALSE(storage->objectForKey("OvertimeReminderInterval").isValid());
}

// A store that keeps a copy of its contents after every write, and refuses writes to one key:
// every copy is what a crash right after that write would leave behind.
class JournalingStorage final : public FTUserDefaultsStorage {
public:
    // Seeding goes straight to the inner store, so the initial contents add no snapshots.
    explicit JournalingStorage(const QVariantMap& stored, QString refusedKey = {}) : refusedKey_(std::move(refusedKey)) {
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) values_.setObject(it.value(), it.key());
    }
    QVariant objectForKey(const QString& key) const override { return values_.objectForKey(key); }
    // A refused key returns failure before touching the inner store and adds no snapshot. Any
    // other write is applied first and then the whole contents are snapshotted.
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        if (key == refusedKey_) return StorageWriteResult::failure(QStringLiteral("database or disk is full"));
        StorageWriteResult result = values_.setObject(value, key);
        afterEachWrite.append(values_.dictionaryRepresentation());
        return result;
    }
    QVariantMap dictionaryRepresentation() const override { return values_.dictionaryRepresentation(); }

    // Holds one snapshot per accepted write, in write order.
    QList<QVariantMap> afterEachWrite;

private:
    InMemoryUserDefaultsStorage values_;
    const QString refusedKey_;
};

// Every snapshot must still hold the old value or already hold the new one, so a migration must
// write the new key before removing the old one. Finally only the new key may remain. If the new
// key is refused, the store must end exactly as it started.
TEST(Migrations, TheValueSurvivesACrashOrAFailedWriteAtEveryStep) {
    struct Row {
        const char* oldKey;
        QVariant oldValue;
        const char* newKey;
        QVariant newValue;
    };
    const Row rows[] = {
        {"ReminderIntervalSeconds", 45, "ReminderFrequencyConfig",
         QVariantList{qlonglong(45), qlonglong(45), qlonglong(45), qlonglong(45), qlonglong(45), qlonglong(45)}},
        {"KeepRemindingOvertime", true, "OvertimeReminderInterval", qlonglong(5)},
        {"CustomTimerEndedReminder", "Done!", "CustomTimerEndedReminders", QVariantMap{{"1", "Done!"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oldKey);
        const QVariantMap stored{{row.oldKey, row.oldValue}};
        auto storage = std::make_shared<JournalingStorage>(stored);
        FTUserDefaults::initWithStorage(storage);
        // At least one write must have happened, or the loop below would check nothing.
        ASSERT_FALSE(storage->afterEachWrite.isEmpty());
        for (const QVariantMap& state : storage->afterEachWrite)
            EXPECT_TRUE(state.value(row.oldKey) == row.oldValue || state.value(row.newKey) == row.newValue)
                << "a crash here loses the value";
        EXPECT_EQ(storage->dictionaryRepresentation(), (QVariantMap{{row.newKey, row.newValue}}));

        // The new key cannot be written: the old one stays for the next start.
        auto full = std::make_shared<JournalingStorage>(stored, QString::fromUtf8(row.newKey));
        FTUserDefaults::initWithStorage(full);
        EXPECT_EQ(full->dictionaryRepresentation(), stored);
    }
}

// Names compare the stored list with the presets. A stored copy of a preset takes that preset's
// name, and a list matching none is Custom.
TEST(Presets, ConfigurationNamesAndDefaultFlags) {
    auto settings = settingsWith({});
    EXPECT_TRUE(settings->isUsingDefaultMinuteConfig());
    EXPECT_EQ(settings->minuteButtonConfigName(), "Default");
    // A stored copy of the default is named Default but is not "using the default".
    settings->setMinuteButtonConfig({1, 2, 3, 4, 5, 10, 15, 30, 60});
    EXPECT_FALSE(settings->isUsingDefaultMinuteConfig());
    EXPECT_EQ(settings->minuteButtonConfigName(), "Default");
    settings->setMinuteButtonConfig({5, 10, 15, 30, 60, 90, 120, 150, 180});
    EXPECT_EQ(settings->minuteButtonConfigName(), "Long");
    settings->setSecondButtonConfig({5, 10, 15, 20, 25, 30, 35, 40, 46});
    EXPECT_EQ(settings->secondButtonConfigName(), "Custom");

    struct Row {
        QVariantList config;
        const char* name;
    };
    // All zeros is the Do Not Remind preset. One nonzero entry, or a list of only three entries,
    // falls to Custom.
    for (const Row& row : {Row{{5, 10, 30, 60, 300, 600}, "High"}, Row{{10, 30, 60, 300, 600, 1800}, "Medium"},
                           Row{{30, 60, 300, 600, 1800, 3600}, "Low"}, Row{{0, 0, 0, 0, 0, 0}, "Do Not Remind"},
                           Row{{0, 0, 0, 0, 0, 1}, "Custom"}, Row{{10, 30, 60}, "Custom"}}) {
        settings->setReminderFrequencyConfig(row.config);
        EXPECT_EQ(settings->reminderFrequencyConfigName(), row.name);
    }
}

// Nine buttons are grouped in threes joined by slashes, and eight give an empty summary. Zero and
// negatives mean no reminder and exactly 60 says "every minute". Above 60 whole minutes are
// rounded down, so 90 gives 1 and 150 gives 2; below 60 seconds are kept.
TEST(Presets, SummariesAndIntervalTexts) {
    EXPECT_EQ(buttonConfigSummary({1, 2, 3, 4, 5, 10, 15, 30, 60}), "1, 2, 3 / 4, 5, 10 / 15, 30, 60");
    EXPECT_EQ(buttonConfigSummary({1, 2, 3, 4, 5, 6, 7, 8}), "");

    struct Row {
        int64_t seconds;
        const char* text;
    };
    for (const Row& row : {Row{0, "Do Not Remind"}, Row{-5, "Do Not Remind"}, Row{60, "Remind every minute"},
                           Row{90, "Remind every 1 minutes"}, Row{150, "Remind every 2 minutes"},
                           Row{30, "Remind every 30 seconds"}})
        EXPECT_EQ(reminderIntervalText(row.seconds), row.text) << row.seconds;

    // Six entries pair in order with six duration bands, one line each, while two entries give an
    // empty string. Speed names run from 0 to 5, and 6 gives an empty string.
    EXPECT_EQ(frequencyConfigSummary({10, 30, 60, 300, 600, 1800}),
              "Below 1 Minute: Remind every 10 seconds\n1 to 5 Minutes: Remind every 30 seconds\n"
              "5 to 10 Minutes: Remind every minute\n10 to 30 Minutes: Remind every 5 minutes\n"
              "30 to 60 Minutes: Remind every 10 minutes\nAbove 60 Minutes: Remind every 30 minutes");
    EXPECT_EQ(frequencyConfigSummary({10, 30}), "");
    EXPECT_EQ(speechSpeedName(0), "Very Slow");
    EXPECT_EQ(speechSpeedName(5), "Super Fast");
    EXPECT_EQ(speechSpeedName(6), "");
}

}  // namespace

int main(int argc, char** argv) {
    // English texts whatever the machine's locale.
    qputenv("LANGUAGE", "en");
    ::testing::InitGoogleTest(&argc, argv);
    // Runs every test registered in this program, including the other test files.
    return RUN_ALL_TESTS();
}
