/*
 * Tests the settings object over an in-memory store and a virtual clock. It covers defaults read
 * without writing, stored types and conversions, and per-timer profiles kept as one map under a
 * "Timer_" key. It also covers cleanup of unused profiles, derived decisions such as ducking and
 * prompting, expiry of a persisted timer, location permission and the process-wide standard
 * instance. Most tests share a fixture that builds a fresh store, clock and global settings, so
 * each test starts empty and can read the store directly to see exactly what was written.
 */
#include <gtest/gtest.h>

#include "settings/FTPerTimerDefaultsStorage.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/SettingsKey.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;

namespace {

// Members are initialised in declaration order, so storage and clock exist before the global
// settings are built over them.
struct SettingsFixture : ::testing::Test {
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    // The clock stays at its starting value until a test advances it.
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(700000000.0);
    std::shared_ptr<FTUserDefaults> global = FTUserDefaults::initWithStorage(storage, clock);
};

// Every getter on an empty store must return its key table default. The timer name and first cold
// launch build read as null strings, not merely empty ones, and the ending time reads as no value.
TEST_F(SettingsFixture, FreshInstallReadsEveryDefaultOfTheKeyTable) {
    EXPECT_EQ(global->theme(), 0u);
    EXPECT_TRUE(global->showsTimerCountAsBadge());
    EXPECT_TRUE(global->enableInitialDelay());
    EXPECT_TRUE(global->avoidOverlappingVoices());
    EXPECT_EQ(global->voiceVolumePercentage(), 100);
    EXPECT_EQ(global->initialReminderFormat(), 6u);
    EXPECT_EQ(global->reminderSpeed(), 2u);
    EXPECT_EQ(global->perSecondReminderThreshold(), 10);
    EXPECT_EQ(global->secondsBetweenAutoRepeats(), 3);
    EXPECT_EQ(global->autoRepeatTotalCycles(), 10);
    EXPECT_EQ(global->timerFaceValue(), 60);
    EXPECT_EQ(global->preferredTabIndex(), 0);
    EXPECT_EQ(global->timerEmoji(), QStringLiteral("😊"));
    EXPECT_TRUE(global->timerName().isNull());
    EXPECT_TRUE(global->firstColdLaunchBuild().isNull());
    EXPECT_EQ(global->devModeInterfaceLanguage(), QString(""));
    EXPECT_FALSE(global->expectedEndingTime().has_value());
    EXPECT_EQ(global->reminderFrequencyConfig(), (QVariantList{10, 30, 60, 300, 600, 1800}));
    EXPECT_EQ(global->minuteButtonConfig(), (QVariantList{1, 2, 3, 4, 5, 10, 15, 30, 60}));
    EXPECT_EQ(global->secondButtonConfig(), (QVariantList{5, 10, 15, 20, 30, 40, 50, 60, 100}));
    // Reading defaults writes nothing.
    EXPECT_TRUE(storage->dictionaryRepresentation().isEmpty());
}

// The loop first confirms no key is stored, so the comparisons below see only table defaults. The
// spot checks cover a signed row, a list row, a string row and an unsigned row. The count fails
// this test whenever a row is added to or removed from the table.
TEST_F(SettingsFixture, KeyTableDefaultsAgreeWithTheProperties) {
    // The command line reads defaults from the key table; they must be what the getters return.
    for (const SettingsKey& row : allSettingsKeys()) {
        // Tags any failure in this iteration with the key being checked.
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_FALSE(storage->objectForKey(row.key).isValid());
    }
    EXPECT_EQ(settingsKeyNamed("Preferred")->defaultValue.toLongLong(), global->preferredTabIndex());
    EXPECT_EQ(settingsKeyNamed("ReminderFrequencyConfig")->defaultValue.toList(), global->reminderFrequencyConfig());
    EXPECT_EQ(settingsKeyNamed("TimerEmoji")->defaultValue.toString(), global->timerEmoji());
    EXPECT_EQ(settingsKeyNamed("initialReminderFormat")->defaultValue.toULongLong(), global->initialReminderFormat());
    EXPECT_EQ(allSettingsKeys().size(), 57);
}

// Each setter stores the type declared for its row: unsigned 64-bit, signed 64-bit and bool here.
// A null string removes the key instead of storing an empty value.
TEST_F(SettingsFixture, SettersStoreTheRowsTypes) {
    global->setTheme(2);
    global->setLaunchCount(-3);
    global->setCountsUp(true);
    EXPECT_EQ(storage->objectForKey("Theme").typeId(), QMetaType::ULongLong);
    EXPECT_EQ(storage->objectForKey("LaunchCount").typeId(), QMetaType::LongLong);
    EXPECT_EQ(storage->objectForKey("CountsUp").typeId(), QMetaType::Bool);
    global->setTimerName(QString());
    EXPECT_FALSE(storage->objectForKey("TimerName").isValid());
}

// A string holding "7" reads as 7 and a stored false reads as index 0. Getters convert whatever
// kind is stored rather than requiring the row's type.
TEST_F(SettingsFixture, StoredValuesOfAnotherKindAreReadByNumberConversion) {
    storage->setObject(QString("7"), "ReminderSpeed");
    storage->setObject(false, "Preferred");
    EXPECT_EQ(global->reminderSpeed(), 7u);
    EXPECT_EQ(global->preferredTabIndex(), 0);
}

// The profile lives as a map under "Timer_A". Clearing its name and then the initial-delay switch
// written at creation leaves the map with no keys, and the whole entry is then gone from the
// store.
TEST_F(SettingsFixture, WritingTheLastProfileKeyToNoneRemovesTheProfile) {
    auto profile = global->timerUserDefaultsForUUID("A");
    profile->setTimerName("Tea");
    EXPECT_TRUE(storage->objectForKey("Timer_A").isValid());
    profile->setTimerName(QString());
    profile->setObject(QVariant(), "EnableInitialDelay");
    EXPECT_FALSE(storage->objectForKey("Timer_A").isValid());
}

// The global speed of 5 is not seen by the new profile, which reads the table default of 2. The
// profile's own write of 4 lands inside its map and leaves the global value at 5.
TEST_F(SettingsFixture, ProfilesHaveNoFallbackToGlobalKeys) {
    global->setReminderSpeed(5);
    auto profile = global->timerUserDefaultsForUUID("A");
    EXPECT_EQ(profile->reminderSpeed(), 2u);
    profile->setReminderSpeed(4);
    EXPECT_EQ(global->reminderSpeed(), 5u);
    EXPECT_EQ(storage->objectForKey("Timer_A").toMap().value("ReminderSpeed").toULongLong(), 4u);
}

// Asking again for an id already handed out returns the same object, even when a source id is
// given. The source's name is not copied, and the state set on the object beforehand is still
// there.
TEST_F(SettingsFixture, CachedProfileIgnoresSourceAndKeepsInMemoryState) {
    auto source = global->timerUserDefaultsForUUID("S");
    source->setTimerName("Source");
    auto profile = global->timerUserDefaultsForUUID("A");
    profile->inMemoryRestorableState = FTTimerState{50, 60, 3};
    auto again = global->timerUserDefaultsForUUID("A", QString("S"));
    EXPECT_EQ(again, profile);
    EXPECT_TRUE(again->timerName().isNull());
    EXPECT_EQ(again->inMemoryRestorableState, (FTTimerState{50, 60, 3}));
}

// A source id with no stored profile replaces the old "Timer_B" map, so the old name is gone and
// only the initial-delay switch remains.
TEST_F(SettingsFixture, CopyingFromASourceWithoutProfileRemovesTheStoredOne) {
    storage->setObject(QVariantMap{{"TimerName", "Old"}}, "Timer_B");
    auto profile = global->timerUserDefaultsForUUID("B", QString("nobody"));
    EXPECT_TRUE(profile->timerName().isNull());
    // Only the initial-delay switch written by the profile creation remains.
    EXPECT_EQ(storage->objectForKey("Timer_B").toMap(), (QVariantMap{{"EnableInitialDelay", false}}));
}

// A second settings object over the same store stands for a later process. Loading profile C there
// turns the stored initial delay off while keeping its other stored keys.
TEST_F(SettingsFixture, ProfileCreatedInANewProcessRunsWithoutInitialDelay) {
    storage->setObject(QVariantMap{{"EnableInitialDelay", true}, {"TimerName", "Tea"}}, "Timer_C");
    auto nextRun = FTUserDefaults::initWithStorage(storage, clock);
    auto profile = nextRun->timerUserDefaultsForUUID("C");
    EXPECT_FALSE(profile->enableInitialDelay());
    EXPECT_EQ(profile->timerName(), "Tea");
}

// A profile seeded from a dictionary keeps the true initial-delay value it was given.
TEST_F(SettingsFixture, ProfileSeededFromADictionaryKeepsItsInitialDelay) {
    auto profile = global->timerUserDefaultsForUUID("D", std::optional<QVariantMap>(QVariantMap{{"EnableInitialDelay", true}}));
    EXPECT_TRUE(profile->enableInitialDelay());
}

// Only keys beginning with "Timer_" are candidates for removal. A profile survives if its id is
// listed directly or inside a nested list, so "Timer_gone" is removed. "TimerName" and "Other" are
// untouched.
TEST_F(SettingsFixture, CleanupKeepsChainedAndListedProfilesOnly) {
    for (const char* key : {"Timer_listed", "Timer_chained", "Timer_gone", "TimerName", "Other"})
        storage->setObject(QVariantMap{{"x", 1}}, key);
    FTPerTimerDefaultsStorage::cleanupUnusedTimerDefaultsStorageIn(*storage, QVariantList{"listed"},
                                                                  QVariantList{QVariantList{"chained"}});
    QStringList remaining = storage->dictionaryRepresentation().keys();
    // The keys of a QVariantMap come out sorted, which the expected list follows.
    EXPECT_EQ(remaining, (QStringList{"Other", "TimerName", "Timer_chained", "Timer_listed"}));
}

// With setting 1 the result follows the timer flag: (true, false, false) ducks while (false, true,
// true) does not. With 2, voice or countdown alone ducks but timer alone does not. Settings 0 and
// 3 do not duck even with every flag set.
TEST_F(SettingsFixture, DerivedOperations) {
    struct Row {
        uint64_t ducks;
        bool timer, voice, countdown, expected;
    };
    for (const Row& row : {Row{0, true, true, true, false}, Row{1, true, false, false, true}, Row{1, false, true, true, false},
                           Row{2, false, true, false, true}, Row{2, false, false, true, true}, Row{2, true, false, false, false},
                           Row{3, true, true, true, false}}) {
        global->setDucksOtherAppVolume(row.ducks);
        EXPECT_EQ(global->shouldDuckAudioForTimerActive(row.timer, row.voice, row.countdown), row.expected)
            << "ducks " << row.ducks << " timer " << row.timer << " voice " << row.voice << " countdown " << row.countdown;
    }

    // Overrides are keyed by the button index as a string, and a value of -1 is stored like any
    // other.
    global->setButtonOverride(90, 3);
    global->setButtonOverride(-1, 11);
    EXPECT_EQ(global->quickTimerOverridingButtons(), (QVariantMap{{"3", 90}, {"11", -1}}));

    // A prompt needs a restorable state, and timing mode 1 turns the prompt off even though the
    // state is still set.
    EXPECT_FALSE(global->shouldPromptForStartOrResume());
    global->inMemoryRestorableState = FTTimerState{10, 20, 0};
    EXPECT_TRUE(global->shouldPromptForStartOrResume());
    global->setTimingMode(1);
    EXPECT_FALSE(global->shouldPromptForStartOrResume());
}

// The timer is unexpired at its ending instant and expired 1 ms later. Setting the ending time
// also stores the face value 300. Clearing with nullopt removes the ending key but leaves the face
// value as it was.
TEST_F(SettingsFixture, PersistedTimerIsUnexpiredUpToAndIncludingItsEndingInstant) {
    EXPECT_FALSE(global->hasPersistedUnexpiredTimer());
    global->setExpectedEndingTime(Clock::dateFromReferenceSeconds(clock->now()), 300);
    EXPECT_TRUE(global->hasPersistedUnexpiredTimer());
    EXPECT_EQ(global->timerFaceValue(), 300);
    clock->advanceBy(0.001);
    EXPECT_FALSE(global->hasPersistedUnexpiredTimer());
    global->setExpectedEndingTime(std::nullopt, std::nullopt);
    EXPECT_FALSE(storage->objectForKey("expectedEndingTime").isValid());
    EXPECT_EQ(global->timerFaceValue(), 300);
}

// The global object is rebuilt with an authorization source, and the profile made from it consults
// the same source.
TEST_F(SettingsFixture, LocationUsageIsZeroWhenDeniedOrRestricted) {
    // The reader is installed after the settings are made, as the location service is made
    // when first needed; the timer profiles read the same source.
    auto authorization = std::make_shared<LocationAuthorizationSource>();
    global = FTUserDefaults::initWithStorage(storage, clock, {.locationAuthorization = authorization});
    global->setLocationServiceUsage(2);
    auto profile = global->timerUserDefaultsForUUID(QStringLiteral("T-1"));
    profile->setLocationServiceUsage(1);
    // Before a reader is installed the status counts as not determined, which permits the stored
    // usage.
    EXPECT_EQ(global->permittedLocationServiceUsage(), 2u) << "no reader yet: not determined";
    struct Row {
        LocationAuthorizationStatus status;
        uint64_t expected;
    };
    // Denied and Restricted bring usage down to 0 for both the global settings and the profile.
    // NotDetermined and AuthorizedAlways leave each at its own stored value, 2 for the global
    // settings and 1 for the profile.
    for (const Row& row : {Row{LocationAuthorizationStatus::NotDetermined, 2}, Row{LocationAuthorizationStatus::Denied, 0},
                           Row{LocationAuthorizationStatus::Restricted, 0}, Row{LocationAuthorizationStatus::AuthorizedAlways, 2}}) {
        authorization->install([&] { return row.status; });
        EXPECT_EQ(global->permittedLocationServiceUsage(), row.expected) << int(row.status);
        EXPECT_EQ(profile->permittedLocationServiceUsage(), row.expected ? 1u : 0u) << int(row.status);
    }
    // Removing the reader brings back the not-determined result.
    authorization->install(nullptr);
    EXPECT_EQ(global->permittedLocationServiceUsage(), 2u);
}

// Repeated calls return the same pointer, built over the storage installed just before. The
// storage is reset at the end so later tests do not find this store installed.
TEST(StandardUserDefaults, IsOneInstanceOverTheInstalledStorage) {
    auto storage = std::make_shared<InMemoryUserDefaultsStorage>();
    storage->setObject(qlonglong(45), "ReminderIntervalSeconds");
    FTUserDefaults::setStandardStorage(storage);
    auto first = FTUserDefaults::standardUserDefaults();
    EXPECT_EQ(first, FTUserDefaults::standardUserDefaults());
    // Creating it ran the migrations against the installed storage.
    EXPECT_FALSE(storage->objectForKey("ReminderIntervalSeconds").isValid());
    FTUserDefaults::setStandardStorage(nullptr);
}

// With no storage installed, the call must end the process with this message. The threadsafe style
// runs the death statement in a freshly started copy of the test binary rather than a plain fork.
TEST(StandardUserDefaultsDeathTest, AskingBeforeAStorageIsInstalledEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    FTUserDefaults::setStandardStorage(nullptr);
    EXPECT_DEATH(FTUserDefaults::standardUserDefaults(),
                 "Tarnwick: the global settings were asked for before their storage was set");
}

}  // namespace
