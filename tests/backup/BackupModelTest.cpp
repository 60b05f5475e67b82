// The backup record: made from the settings store, its database form, and the restore.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <ctime>
#include <QTimeZone>

#include "backup/BackupModel.h"
#include "backup/KeyedArchive.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {
namespace {

// 2025-12-13 10:20:34.5 UTC as seconds since 2001-01-01 UTC.
constexpr double kNow = 1765621234.5 - kReferenceDateOffsetFromUnixEpoch;

// Each fixture owns its own in-memory storage, a virtual clock fixed at kNow and a settings store
// built over both, so tests share no state and every backup made from it gets a known creation
// time.
struct StoreFixture {
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(kNow);
    // Declared after storage and clock because members are initialised in declaration order, so
    // both already exist when initWithStorage receives them.
    std::shared_ptr<FTUserDefaults> store = FTUserDefaults::initWithStorage(storage, clock);

    // Three advanced timers, two chains and the placeholder, and settings that are no part of
    // a backup.
    void fill() {
        store->setCustomTimerUUIDs({"T1", "T2", "T3"});
        // The third, empty chain is the placeholder; the tests expect it to be left out of
        // chainCount but kept as stored in the TimerChains payload.
        store->setTimerChains({QVariantList{"C1", "C2"}, QVariantList{"C3"}, QVariantList{}});
        store->setChainRepeatCounts({qint64(2), qint64(1), qint64(1)});
        for (const char* uuid : {"T1", "T2", "T3", "C1", "C2", "C3"}) {
            store->timerUserDefaultsForUUID(uuid)->setTimerName(QStringLiteral("Timer %1").arg(uuid));
            store->timerUserDefaultsForUUID(uuid)->setTimerFaceValue(300);
        }
        // Theme and launch count are set so tests can check that they neither enter the payload
        // nor are touched by a restore.
        store->setTheme(2);
        store->setLaunchCount(7);
    }
};

// Decodes a backup's archived payload to its root map. A decode failure is reported as a test
// failure with the error text, and an empty map is returned so the caller's key checks fail
// visibly instead of crashing.
QVariantMap payloadOf(const BackupModel& backup) {
    auto decoded = decodeKeyedArchive(backup.data);
    EXPECT_TRUE(decoded) << decoded.error().toStdString();
    return decoded ? decoded.value().toMap() : QVariantMap();
}

TEST(BackupModelTest, MadeFromTheStoreHoldsTheListsAndProfilesOnly) {
    StoreFixture f;
    f.fill();
    auto backup = BackupModel::fromUserDefaults(*f.store);
    ASSERT_TRUE(backup);
    // Expects an uppercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9,
    // A or B.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
                    .match(backup->uuid)
                    .hasMatch())
        << backup->uuid.toStdString();
    // kNow converted back to Unix time is 1765621234.5 seconds, which is 1765621234500
    // milliseconds.
    EXPECT_EQ(backup->createdDate.toMSecsSinceEpoch(), 1765621234500);
    EXPECT_EQ(backup->chainCount, 2) << "the placeholder chain does not count";
    EXPECT_EQ(backup->timerCount, 3);
    EXPECT_EQ(backup->version, BackupModel::Version::initial);

    const QVariantMap payload = payloadOf(*backup);
    // Only the three list keys and one Timer_ entry per UUID, in QVariantMap's sorted key order;
    // the theme and launch count are absent.
    const QStringList expectedKeys{"AllTimerUUIDs", "ChainRepeatCounts", "TimerChains", "Timer_C1",
                                   "Timer_C2",      "Timer_C3",          "Timer_T1",    "Timer_T2",
                                   "Timer_T3"};
    EXPECT_EQ(payload.keys(), expectedKeys);
    EXPECT_EQ(payload.value("Timer_T2").toMap().value("TimerName"), QVariant("Timer T2"));
    // The chains are copied exactly as stored, placeholder included, unlike chainCount, which
    // skips it.
    EXPECT_EQ(payload.value("TimerChains"), f.storage->objectForKey("TimerChains"));
}

TEST(BackupModelTest, CountsOfAnEmptyStoreAreZero) {
    StoreFixture f;
    // Only TimerChains is set, so the payload holds that single key and both counts are zero.
    f.store->setTimerChains({QVariantList{}});  // only the placeholder
    auto backup = BackupModel::fromUserDefaults(*f.store);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->timerCount, 0);
    EXPECT_EQ(backup->chainCount, 0);
    EXPECT_EQ(payloadOf(*backup).keys(), QStringList{"TimerChains"});
}

TEST(BackupModelTest, AStoreValueThatCannotBeArchivedGivesNoBackup) {
    StoreFixture f;
    // A raw value of 2^63 as an unsigned 64-bit integer is written straight into storage under a
    // Timer_ key; the test expects the archive to reject it, so fromUserDefaults returns no backup
    // at all.
    f.storage->setObject(QVariant(quint64(1) << 63), "Timer_X");
    EXPECT_FALSE(BackupModel::fromUserDefaults(*f.store));
}

TEST(BackupModelTest, RestoreReplacesListsAndProfilesAndKeepsOtherSettings) {
    StoreFixture made;
    made.store->setCustomTimerUUIDs({"T1"});
    made.store->timerUserDefaultsForUUID("T1")->setTimerName("From backup");
    // The source store has one timer and no chains, so the backup holds no TimerChains or
    // ChainRepeatCounts keys.
    auto backup = BackupModel::fromUserDefaults(*made.store);  // no chains at all
    ASSERT_TRUE(backup);

    StoreFixture target;
    target.fill();
    target.store->timerUserDefaultsForUUID("T1")->setTimerName("Local");
    ASSERT_TRUE(backup->restoreInto(*target.store));

    EXPECT_EQ(target.store->customTimerUUIDs(), QVariantList{"T1"});
    // Lists missing from the backup are removed from the target rather than keeping their local
    // values.
    EXPECT_FALSE(target.storage->objectForKey("TimerChains").isValid());
    EXPECT_FALSE(target.storage->objectForKey("ChainRepeatCounts").isValid());
    // The cached profile object reads the restored values.
    EXPECT_EQ(target.store->timerUserDefaultsForUUID("T1")->timerName(), "From backup");
    // Profiles the backup does not hold stay (the launch clean-up removes them), as do other settings.
    EXPECT_EQ(target.store->timerUserDefaultsForUUID("T2")->timerName(), "Timer T2");
    // Theme was set to 2 by fill and survives the restore.
    EXPECT_EQ(target.store->theme(), 2u);
}

TEST(BackupModelTest, AnUnreadablePayloadChangesNothingButBothNotificationsArePosted) {
    StoreFixture f;
    f.fill();
    // Snapshot of all raw storage, compared when each notification fires and after the refused
    // restore.
    const QVariantMap before = f.storage->dictionaryRepresentation();
    // The payload starts like an archive header but cannot be decoded; both counts are zero.
    BackupModel broken{"B", QByteArray("bplist00 not really"), QDateTime::currentDateTimeUtc(), 0, 0};
    Subject<QString> notifications;
    QStringList posted;
    Subscription subscription = notifications.signal().subscribe([&](const QString& name) {
        // Each notification records whether storage differed from the snapshot at the moment it
        // was posted.
        posted << name + (f.storage->dictionaryRepresentation() == before ? ":unchanged" : ":changed");
    });
    // Although the restore fails, both notifications are posted in order, and storage is unchanged
    // at each.
    EXPECT_FALSE(restoreBackupWithNotifications(broken, *f.store, notifications));
    EXPECT_EQ(posted, (QStringList{"com.kestrelle.WillRestoreBackup:unchanged",
                                   "com.kestrelle.DidRestoreBackup:unchanged"}));

    // A payload whose root is not a dictionary is refused the same way.
    auto list = encodeKeyedArchive(QVariantList{"AllTimerUUIDs"});
    ASSERT_TRUE(list);
    // The archive is valid, but its root is a list, not a map, so restoreInto refuses it and
    // storage still equals the snapshot.
    EXPECT_FALSE((BackupModel{"L", list.value(), {}, 0, 0}.restoreInto(*f.store)));
    EXPECT_EQ(f.storage->dictionaryRepresentation(), before);
}

TEST(BackupModelTest, RestoreIsBracketedByTheNotifications) {
    StoreFixture made;
    made.store->setCustomTimerUUIDs({"T9"});
    auto backup = BackupModel::fromUserDefaults(*made.store);
    StoreFixture f;
    Subject<QString> notifications;
    QStringList posted;
    Subscription subscription = notifications.signal().subscribe([&](const QString& name) {
        // Records the target's custom timer count as each notification fires: 0 before the restore
        // writes, 1 after it.
        posted << name + ":" + QString::number(f.store->customTimerUUIDs().size());
    });
    EXPECT_TRUE(restoreBackupWithNotifications(*backup, *f.store, notifications));
    EXPECT_EQ(posted, (QStringList{"com.kestrelle.WillRestoreBackup:0", "com.kestrelle.DidRestoreBackup:1"}));
}

TEST(BackupModelTest, DatabaseRecordRoundTrip) {
    StoreFixture f;
    f.fill();
    auto backup = BackupModel::fromUserDefaults(*f.store);
    ASSERT_TRUE(backup);
    const QVariantMap record = backup->databaseRecord();
    EXPECT_EQ(record.keys(),
              (QStringList{"chainCount", "createdDate", "data", "timerCount", "uuid", "version"}));
    // createdDate is stored as a double of Unix seconds, not a date value: 1765621234500 ms
    // becomes 1765621234.5.
    EXPECT_EQ(record.value("createdDate").metaType().id(), QMetaType::Double);
    EXPECT_EQ(record.value("createdDate").toDouble(), 1765621234.5);
    // The payload bytes are carried as base64 text.
    EXPECT_EQ(record.value("data").toString(), QString::fromLatin1(backup->data.toBase64()));
    EXPECT_EQ(record.value("version"), QVariant(qint64(0)));
    // Reading the record back gives a model equal to the original optional, so every field
    // survives the round trip.
    EXPECT_EQ(BackupModel::fromDatabaseRecord(record), backup);
}

TEST(BackupModelTest, ReadingRecords) {
    const QVariantMap good{{"uuid", "U"},        {"data", "YnBsaXN0MDA="}, {"createdDate", 1765621234.5},
                           {"chainCount", qint64(2)}, {"timerCount", qint64(3)}, {"version", qint64(0)}};
    // Builds a variant of the good record: a valid value replaces the key, while an invalid
    // QVariant removes it.
    auto with = [&](const char* key, QVariant value) {
        QVariantMap record = good;
        if (value.isValid())
            record.insert(key, value);
        else
            record.remove(key);
        return record;
    };
    // The cases show uuid and data are required (missing, wrong type or bad base64 refuses the
    // record) and version 1 is refused, while a non-integer or missing version is accepted. A
    // missing or string createdDate falls back to 0, integer seconds are accepted, and a count
    // that is missing or not an integer, such as 2.5, becomes 0.
    const struct {
        const char* name;
        std::optional<QVariantMap> record;
        bool readable;
        double createdSeconds = 0;
        int64_t chains = 0, timers = 0;
    } cases[] = {
        {"complete", good, true, 1765621234.5, 2, 3},
        {"absent", std::nullopt, false},
        {"empty", QVariantMap{}, false},
        {"no uuid", with("uuid", {}), false},
        {"uuid not a string", with("uuid", qint64(5)), false},
        {"version 1", with("version", qint64(1)), false},
        {"version not an integer", with("version", "1"), true, 1765621234.5, 2, 3},
        {"no version", with("version", {}), true, 1765621234.5, 2, 3},
        {"no data", with("data", {}), false},
        {"data not a string", with("data", qint64(1)), false},
        {"data not base64", with("data", "not base64!"), false},
        {"no createdDate", with("createdDate", {}), true, 0, 2, 3},
        {"createdDate a string", with("createdDate", "yesterday"), true, 0, 2, 3},
        {"createdDate an integer", with("createdDate", qint64(86400)), true, 86400, 2, 3},
        {"counts not integers", with("chainCount", 2.5), true, 1765621234.5, 0, 3},
        {"counts missing", with("timerCount", {}), true, 1765621234.5, 2, 0},
    };
    for (const auto& c : cases) {
        auto backup = BackupModel::fromDatabaseRecord(c.record);
        // ASSERT stops at the first case whose readability differs and names it.
        ASSERT_EQ(backup.has_value(), c.readable) << c.name;
        if (!backup) continue;
        EXPECT_EQ(backup->uuid, "U") << c.name;
        EXPECT_EQ(backup->data, QByteArray("bplist00")) << c.name;
        // Expected seconds times 1000: 86400 gives 86400000 ms, and a fallback of 0 gives the Unix
        // epoch.
        EXPECT_EQ(backup->createdDate.toMSecsSinceEpoch(), qint64(c.createdSeconds * 1000)) << c.name;
        EXPECT_EQ(backup->chainCount, c.chains) << c.name;
        EXPECT_EQ(backup->timerCount, c.timers) << c.name;
    }
}

TEST(BackupModelTest, DateTextIsTheShortDateAndTheTimeWithSeconds) {
    // TZ is saved so it can be put back at the end; tzset makes the C library reread it.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    // The default locale picks the short date format: US gives month/day/year with 12-hour time,
    // German gives day.month.year with 24-hour time, and both keep seconds.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(backupDateText(QDateTime::fromMSecsSinceEpoch(1765621234500, QTimeZone::utc())),
              "12/13/25 10:20:34 AM");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(backupDateText(QDateTime::fromMSecsSinceEpoch(1765621234500, QTimeZone::utc())),
              "13.12.25 10:20:34");
    // Resets the default locale and the saved zone so later tests run under the usual settings.
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", savedZone);
    tzset();
}

}  // namespace
}  // namespace tarnwick
