// The per-user database controller over the in-memory database double: answers come on the
// double's thread and take effect only when the main loop runs them.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <thread>

#include "backup/DatabaseController.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTUserDefaults.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeCloudDatabase.h"

namespace tarnwick {
namespace {

using testing::FakeCloudDatabase;

// Braces fill the model as uuid, payload, createdDate, chains, timers, so timers and chains swap
// order from the parameter list. Each payload is derived from the uuid, so records for different
// uuids differ.
BackupModel backupNamed(const QString& uuid, qint64 createdMs, int64_t timers = 1, int64_t chains = 0) {
    return {uuid, QByteArray("payload of ") + uuid.toUtf8(),
            QDateTime::fromMSecsSinceEpoch(createdMs, QTimeZone::utc()), chains, timers};
}

// Creating the controller turns on the double's persistence and puts it online, as the first test
// checks.
struct ControllerFixture {
    std::shared_ptr<FakeCloudDatabase> db = std::make_shared<FakeCloudDatabase>();
    std::shared_ptr<VirtualRunLoop> main = std::make_shared<VirtualRunLoop>();
    std::shared_ptr<DatabaseController> controller = DatabaseController::create({"u1"}, db, main);

    // Lets the double answer, then runs what the answers posted to the main loop.
    void settle() {
        // The order matters. drain makes the double answer and post completions; only then does
        // runDueTasks deliver them.
        db->drain();
        main->runDueTasks();
    }
    void storeRecords(const std::vector<BackupModel>& backups) {
        // Writes records straight into the double at the path the controller reads, bypassing the
        // controller.
        for (const auto& b : backups) db->setValue("users/u1/backups/" + b.uuid, b.databaseRecord());
    }
    // Uuids in the controller's newest-first order.
    QStringList cachedUUIDs() const {
        QStringList uuids;
        for (const auto& b : controller->backupsNewestFirst()) uuids << b.uuid;
        return uuids;
    }
    QStringList recentlyDeletedUUIDs() const {
        QStringList uuids;
        for (const auto& b : controller->recentlyDeleted()) uuids << b.uuid;
        return uuids;
    }
};

TEST(DatabaseControllerTest, CreationSwitchesPersistenceOnAndGoesOnlineReleaseGoesOffline) {
    ControllerFixture f;
    EXPECT_TRUE(f.db->persistence);
    EXPECT_TRUE(f.db->online);
    // Releasing the last reference to the controller takes the double offline.
    f.controller.reset();
    EXPECT_FALSE(f.db->online);
}

TEST(DatabaseControllerTest, LoadListsReadableRecordsNewestFirstOnTheMainLoop) {
    ControllerFixture f;
    f.storeRecords({backupNamed("OLD", 1000), backupNamed("NEW", 9000), backupNamed("MID", 5000)});
    // A record with version 1 and a leaf that is not a map are both left out of the list expected
    // below. A record without createdDate is kept and sorts last with date 0.
    QVariantMap versionOne = backupNamed("V1", 7000).databaseRecord();
    versionOne["version"] = qint64(1);
    f.db->setValue("users/u1/backups/V1", versionOne);
    f.db->setValue("users/u1/backups/LEAF", "not a record");
    QVariantMap undated = backupNamed("UNDATED", 0).databaseRecord();
    undated.remove("createdDate");
    f.db->setValue("users/u1/backups/UNDATED", undated);

    std::vector<bool> loading;
    Subscription watch = f.controller->isLoadingSignal().subscribe([&](bool value) { loading.push_back(value); });
    f.controller->loadBackups();
    f.controller->loadBackups();  // ignored while the first runs
    EXPECT_TRUE(f.controller->isLoading());
    f.db->drain();
    EXPECT_TRUE(f.controller->cachedBackups().empty()) << "answers wait for the main loop";
    f.main->runDueTasks();

    // Subscribing happens before loadBackups, so the leading false is the value in place before
    // the load. The true and false that follow come from the one load that ran.
    EXPECT_EQ(loading, (std::vector<bool>{false, true, false}));
    // Two calls give only one request.
    EXPECT_EQ(f.db->requests().size(), 1u);
    EXPECT_EQ(f.db->requests()[0].path, "users/u1/backups");
    EXPECT_EQ(f.cachedUUIDs(), (QStringList{"NEW", "MID", "OLD", "UNDATED"}));
    EXPECT_EQ(f.controller->cachedBackups().at("UNDATED").createdDate.toMSecsSinceEpoch(), 0);
}

TEST(DatabaseControllerTest, AnEmptyOrFailedLoadLeavesNoBackups) {
    ControllerFixture f;
    // A null completion is accepted.
    f.controller->upload(backupNamed("A", 1), nullptr);
    f.settle();
    ASSERT_EQ(f.cachedUUIDs(), QStringList{"A"});
    // An empty value at the path makes the next load answer with nothing, and the earlier cached A
    // is dropped.
    f.db->setValue("users/u1/backups", QVariant());
    f.controller->loadBackups();
    f.settle();
    EXPECT_TRUE(f.controller->cachedBackups().empty());
    EXPECT_FALSE(f.controller->isLoading());
}

TEST(DatabaseControllerTest, UploadWritesTheRecordAndCachesItWhenTheDatabaseAnswers) {
    ControllerFixture f;
    std::optional<bool> result;
    std::thread::id completedOn;
    const BackupModel backup = backupNamed("B1", 1765621234500, 3, 2);
    // The completion records its thread so the test can check it ran on the main loop's thread,
    // not the double's.
    f.controller->upload(backup, [&](bool ok) {
        result = ok;
        completedOn = std::this_thread::get_id();
    });
    f.db->drain();
    EXPECT_FALSE(result) << "the completion runs on the main loop";
    f.main->runDueTasks();
    ASSERT_EQ(result, true);
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_EQ(f.cachedUUIDs(), QStringList{"B1"});
    // The stored record is exactly databaseRecord() of the uploaded model.
    EXPECT_EQ(cloudtree::valueAt(f.db->tree(), {"users", "u1", "backups", "B1"}), QVariant(backup.databaseRecord()));

    // A failed write reports false and leaves the cache as it was.
    f.db->failWrites = true;
    f.controller->upload(backupNamed("B2", 2), [&](bool ok) { result = ok; });
    f.settle();
    EXPECT_EQ(result, false);
    EXPECT_EQ(f.cachedUUIDs(), QStringList{"B1"});
}

TEST(DatabaseControllerTest, TheEleventhBackupIsRefusedAtOnceWithoutAWrite) {
    ControllerFixture f;
    std::vector<BackupModel> ten;
    // B0 to B9 with createdDate i ms. Only the first nine are stored and loaded, leaving room for
    // one upload to reach ten.
    for (int i = 0; i < 10; ++i) ten.push_back(backupNamed(QStringLiteral("B%1").arg(i), i));
    f.storeRecords({ten.begin(), ten.begin() + 9});
    f.controller->loadBackups();
    f.settle();

    std::optional<bool> ninth;
    f.controller->upload(ten[9], [&](bool ok) { ninth = ok; });  // nine cached: allowed
    f.settle();
    ASSERT_EQ(ninth, true);
    ASSERT_EQ(f.controller->cachedBackups().size(), 10u);

    const size_t requestsBefore = f.db->requests().size();
    std::optional<bool> eleventh;
    // With ten cached, the next upload is refused synchronously and no request reaches the double.
    f.controller->upload(backupNamed("B10", 99), [&](bool ok) { eleventh = ok; });
    EXPECT_EQ(eleventh, false) << "refused before any answer";
    EXPECT_EQ(f.db->requests().size(), requestsBefore);
}

TEST(DatabaseControllerTest, DeleteMovesToRecentlyDeletedAndUndoUploadsTheSameBackup) {
    ControllerFixture f;
    const BackupModel older = backupNamed("OLDER", 1000), newer = backupNamed("NEWER", 2000);
    f.storeRecords({older, newer});
    f.controller->loadBackups();
    f.settle();

    std::optional<bool> deleted;
    // The local lists change at once; the completion waits for the double.
    f.controller->deleteBackup("NEWER", [&](bool ok) { deleted = ok; });
    // At once, before the database answers.
    EXPECT_EQ(f.cachedUUIDs(), QStringList{"OLDER"});
    EXPECT_EQ(f.recentlyDeletedUUIDs(), QStringList{"NEWER"});
    f.controller->deleteBackup("OLDER", nullptr);
    EXPECT_EQ(f.recentlyDeletedUUIDs(), (QStringList{"OLDER", "NEWER"})) << "most recent first";
    f.settle();
    EXPECT_EQ(deleted, true);
    // With both records removed, the backups node no longer exists.
    EXPECT_FALSE(cloudtree::valueAt(f.db->tree(), {"users", "u1", "backups"}).isValid());

    std::optional<bool> undone;
    // Undo writes the same record back: the tree below equals the original databaseRecord().
    f.controller->undelete("NEWER", [&](bool ok) { undone = ok; });
    f.settle();
    EXPECT_EQ(undone, true);
    EXPECT_EQ(f.cachedUUIDs(), QStringList{"NEWER"});
    EXPECT_EQ(f.recentlyDeletedUUIDs(), QStringList{"OLDER"});
    EXPECT_EQ(cloudtree::valueAt(f.db->tree(), {"users", "u1", "backups", "NEWER"}),
              QVariant(newer.databaseRecord()));
}

TEST(DatabaseControllerTest, FailedDeleteAndUndoKeepTheBackupUnderRecentlyDeleted) {
    ControllerFixture f;
    f.storeRecords({backupNamed("A", 1)});
    f.controller->loadBackups();
    f.settle();
    f.db->failWrites = true;
    std::optional<bool> deleted, undone;
    f.controller->deleteBackup("A", [&](bool ok) { deleted = ok; });
    f.settle();
    EXPECT_EQ(deleted, false);
    // The cache drops the backup at once, even though the write later fails.
    EXPECT_TRUE(f.controller->cachedBackups().empty());
    f.controller->undelete("A", [&](bool ok) { undone = ok; });
    f.settle();
    // A failed undo keeps the backup under recently deleted and does not return it to the cache.
    EXPECT_EQ(undone, false);
    EXPECT_EQ(f.recentlyDeletedUUIDs(), QStringList{"A"});
    EXPECT_TRUE(f.controller->cachedBackups().empty());
}

TEST(DatabaseControllerTest, DeleteAllRemovesTheUsersBackupsOnly) {
    ControllerFixture f;
    f.storeRecords({backupNamed("A", 1), backupNamed("B", 2)});
    // Another user's record must survive deleteAll.
    f.db->setValue("users/u2/backups/X", backupNamed("X", 3).databaseRecord());
    std::optional<bool> result;
    f.controller->deleteAll([&](bool ok) { result = ok; });
    f.settle();
    EXPECT_EQ(result, true);
    // The whole users/u1 node is gone, not only its backups.
    EXPECT_FALSE(cloudtree::valueAt(f.db->tree(), {"users", "u1"}).isValid());
    EXPECT_TRUE(cloudtree::valueAt(f.db->tree(), {"users", "u2", "backups", "X"}).isValid());
}

TEST(DatabaseControllerTest, AnswersAfterTheControllerIsGoneAreDropped) {
    ControllerFixture f;
    bool called = false;
    f.controller->upload(backupNamed("A", 1), [&](bool) { called = true; });
    // The controller is released before the double answers.
    f.controller.reset();
    f.settle();
    EXPECT_FALSE(called);
}

TEST(BackupMainControllerTest, OneControllerPerSignedInUser) {
    auto db = std::make_shared<FakeCloudDatabase>();
    auto main = std::make_shared<VirtualRunLoop>();
    BackupMainController backups(db, main);
    // No controller exists until one is asked for a user.
    EXPECT_EQ(backups.databaseController(), nullptr);
    auto first = backups.databaseControllerForUser({"alice"});
    // Asking again for the same user returns the same controller.
    EXPECT_EQ(backups.databaseControllerForUser({"alice"}), first);
    std::weak_ptr<DatabaseController> firstWeak = first;
    // The test drops its own reference, so firstWeak expiring shows the main controller itself
    // released alice's controller when bob's was made.
    first.reset();
    auto second = backups.databaseControllerForUser({"bob"});
    EXPECT_NE(second->user().uid, "alice");
    EXPECT_EQ(second->backupsPath(), "users/bob/backups");
    EXPECT_TRUE(firstWeak.expired()) << "the old user's controller is released";
    EXPECT_TRUE(db->online);
}

TEST(BackupMainControllerTest, RestoresAreAnnouncedToTheApplication) {
    BackupMainController backups(std::make_shared<FakeCloudDatabase>(), std::make_shared<VirtualRunLoop>());
    QStringList heard;
    Subscription subscription = backups.restoreNotifications().subscribe([&](const QString& name) { heard << name; });
    auto store = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    // A payload naming one timer uuid. The model is built as uuid, payload, empty date, zero
    // chains, one timer.
    auto payload = backupPayloadFrom({{"AllTimerUUIDs", QVariantList{"T1"}}});
    ASSERT_TRUE(payload);
    // The test expects the two notifications, will-restore then did-restore, in that order around
    // the restore.
    EXPECT_TRUE(backups.restoreBackup({"B", *payload, {}, 0, 1}, *store));
    EXPECT_EQ(store->customTimerUUIDs(), QVariantList{"T1"});
    EXPECT_EQ(heard, (QStringList{"com.kestrelle.WillRestoreBackup", "com.kestrelle.DidRestoreBackup"}));
}

// The application listens before the controller exists (it is made when backups are first
// opened): the subject it hands over is the one restores are announced on, whether the
// controller restores or someone else restores through that subject.
TEST(BackupMainControllerTest, RestoresAreAnnouncedOnTheSubjectTheApplicationHandsOver) {
    Subject<QString> applicationHook;
    QStringList heardByHook;
    Subscription hook = applicationHook.signal().subscribe([&](const QString& name) { heardByHook << name; });
    BackupMainController backups(std::make_shared<FakeCloudDatabase>(), std::make_shared<VirtualRunLoop>(),
                                 applicationHook);
    QStringList heardByController;
    Subscription controller =
        backups.restoreNotifications().subscribe([&](const QString& name) { heardByController << name; });
    auto store = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    auto payload = backupPayloadFrom({{"AllTimerUUIDs", QVariantList{"T1"}}});
    ASSERT_TRUE(payload);
    const QStringList both{"com.kestrelle.WillRestoreBackup", "com.kestrelle.DidRestoreBackup"};

    EXPECT_TRUE(backups.restoreBackup({"B", *payload, {}, 0, 1}, *store));
    EXPECT_EQ(heardByHook, both) << "restored by the controller";
    EXPECT_EQ(heardByController, both);

    heardByHook.clear();
    heardByController.clear();
    // The free function is given only the hook. The test expects the controller's subscribers to
    // hear it too, so restoreNotifications must deliver what is sent on the subject passed at
    // construction.
    EXPECT_TRUE(restoreBackupWithNotifications({"C", *payload, {}, 0, 1}, *store, applicationHook));
    EXPECT_EQ(heardByHook, both) << "restored by a screen";
    EXPECT_EQ(heardByController, both);
}

}  // namespace
}  // namespace tarnwick
