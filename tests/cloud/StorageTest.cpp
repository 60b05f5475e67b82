/*
 * Runs the same cases against SQLite and Postgres, each opened by openStorage on a fresh database
 * URL with four connections. Tree data is written as batches built by batchForUpdate and
 * batchForRemoval. It is read back as leaves from readSubtree, which assembleTree turns into JSON
 * rooted at the path. Users, provider identities, sessions, one-time codes and reopening are
 * checked directly on the storage.
 */
#include <gtest/gtest.h>

#include "cloud/CloudStorage.h"
#include "tests/cloud/CloudTestSupport.h"

namespace tarnwick::cloud::testing {
namespace {

using Json = nlohmann::json;

// The same cases against each storage: what one implementation does, the other must too.
class StorageTest : public ::testing::TestWithParam<StorageKind> {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_POSTGRES(GetParam());
        url = freshDatabaseUrl(GetParam(), scratch);
        ASSERT_FALSE(url.empty());
        auto opened = openStorage(url, 4);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        storage = std::move(opened.value());
    }

    // .value() presumes every test path parses under the default TreeLimits.
    NodePath path(const std::string& raw) { return parseNodePath(raw, TreeLimits{}).value(); }
    void update(const std::string& at, const Json& children) {
        auto done = storage->apply(batchForUpdate(path(at), children));
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    void remove(const std::string& at) {
        ASSERT_TRUE(storage->apply(batchForRemoval(path(at))).ok());
    }
    // On a failed read the test records a failure and returns null, so later comparisons also fail
    // rather than crash.
    Json read(const std::string& at) {
        auto leaves = storage->readSubtree(at);
        EXPECT_TRUE(leaves.ok());
        return leaves.ok() ? assembleTree(path(at), leaves.value()) : Json();
    }

    ScratchDirectory scratch;
    std::string url;
    std::unique_ptr<CloudStorage> storage;
};

// The second update rewrites timerCount and adds chainCount, and the fields it does not name stay
// as they were. A fractional double must still read back as a float, and a leaf path reads back as
// its bare value.
TEST_P(StorageTest, UpdateWritesTheGivenChildrenAndLeavesTheOthers) {
    update("users/u1/backups/B1",
           {{"uuid", "B1"}, {"data", "AAE="}, {"createdDate", 1.0}, {"timerCount", 3}});
    update("users/u1/backups/B1", {{"timerCount", 4}, {"chainCount", 2}});
    const Json record = read("users/u1/backups/B1");
    EXPECT_EQ(record, (Json{{"uuid", "B1"},
                            {"data", "AAE="},
                            {"createdDate", 1.0},
                            {"timerCount", 4},
                            {"chainCount", 2}}));
    EXPECT_TRUE(record["createdDate"].is_number_float()) << "a double stays a double";
    EXPECT_TRUE(record["timerCount"].is_number_integer());
    EXPECT_EQ(read("users/u1/backups/B1/uuid"), "B1") << "a leaf reads as its value";
    EXPECT_TRUE(read("users/u1/nothing").is_null());
}

// Naming a child replaces its whole subtree: writing a with only z drops x and y, and a null value
// deletes the child. A leaf can be replaced by a map written beneath it, and a map by a leaf.
TEST_P(StorageTest, AChildIsReplacedWholeAndNullRemovesIt) {
    update("users/u1", {{"a", {{"x", 1}, {"y", 2}}}, {"b", "keep"}});
    update("users/u1", {{"a", {{"z", 3}}}});
    EXPECT_EQ(read("users/u1"), (Json{{"a", {{"z", 3}}}, {"b", "keep"}}));
    update("users/u1", {{"a", nullptr}});
    EXPECT_EQ(read("users/u1"), (Json{{"b", "keep"}}));
    // A leaf gives way to a map written below it, and a map to a leaf.
    update("users/u1/b", {{"c", 1}});
    EXPECT_EQ(read("users/u1"), (Json{{"b", {{"c", 1}}}}));
    update("users/u1", {{"b", "flat"}});
    EXPECT_EQ(read("users/u1"), (Json{{"b", "flat"}}));
}

// Siblings and cousins share string prefixes with the removed paths: AB and A- with A, backupsX
// with backups, u10 with u1. Removal must take only whole path segments.
TEST_P(StorageTest, RemovalTakesTheSubtreeAndSparesNeighboursWithTheSamePrefix) {
    update("users/u1/backups", {{"A", {{"uuid", "A"}}}, {"AB", {{"uuid", "AB"}}}, {"A-", "dash"}});
    update("users/u1", {{"backupsX", 1}});
    update("users/u10", {{"backups", {{"A", 1}}}});
    remove("users/u1/backups/A");
    EXPECT_EQ(read("users/u1/backups"), (Json{{"AB", {{"uuid", "AB"}}}, {"A-", "dash"}}));
    remove("users/u1/backups");
    EXPECT_EQ(read("users/u1"), (Json{{"backupsX", 1}}));
    EXPECT_EQ(read("users/u10"), (Json{{"backups", {{"A", 1}}}}));
}

// Adding an identity that another user already holds fails with status 409, and the identity stays
// with its first user.
TEST_P(StorageTest, AProviderIdentityBelongsToOneUser) {
    ASSERT_TRUE(storage->insertUser({"u1", true, "", {}}).ok());
    ASSERT_TRUE(storage->insertUser({"u2", false, "", {}}).ok());
    ASSERT_TRUE(storage->addProvider("u1", {"google.com", "sub-1", "Ann", "ann@example.org"}).ok());
    auto taken = storage->addProvider("u2", {"google.com", "sub-1", "Ann", "ann@example.org"});
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().status, 409);
    EXPECT_EQ(storage->findUidByProvider("google.com", "sub-1").value(), "u1");
    auto user = storage->findUser("u1").value();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->anonymous) << "linking a provider ends anonymity";
    ASSERT_EQ(user->providers.size(), 1u);
    EXPECT_EQ(user->providers[0].email, "ann@example.org");
}

// Expiry is exclusive: a session ending at 1000 is valid at 999 and gone at 1000, and a code
// ending at 500 is refused at 500. takeOneTimeCode consumes the code, so a second take at the same
// time finds nothing.
TEST_P(StorageTest, SessionsExpireAndCodesWorkOnce) {
    ASSERT_TRUE(storage->insertSession("hash", "u1", 1000).ok());
    EXPECT_EQ(storage->sessionUid("hash", 999).value(), "u1");
    EXPECT_FALSE(storage->sessionUid("hash", 1000).value());
    ASSERT_TRUE(storage->insertOneTimeCode("code", "payload", 500).ok());
    ASSERT_TRUE(storage->insertOneTimeCode("late", "payload", 500).ok());
    EXPECT_EQ(storage->takeOneTimeCode("code", 499).value(), "payload");
    EXPECT_FALSE(storage->takeOneTimeCode("code", 499).value()) << "second use";
    EXPECT_FALSE(storage->takeOneTimeCode("late", 500).value()) << "expired";
}

// u10 shares a prefix with u1, so deleting u1 must leave u10's session, identity and data intact.
TEST_P(StorageTest, DeletingAUserTakesItsDataSessionsAndIdentities) {
    for (const char* uid : {"u1", "u10"}) {
        ASSERT_TRUE(storage->insertUser({uid, false, "", {}}).ok());
        ASSERT_TRUE(storage->insertSession(std::string("s-") + uid, uid, 1 << 30).ok());
        ASSERT_TRUE(storage->addProvider(uid, {"google.com", uid, "", ""}).ok());
        update(std::string("users/") + uid, {{"backups", {{"B", 1}}}});
    }
    ASSERT_TRUE(storage->deleteUser("u1").ok());
    EXPECT_FALSE(storage->findUser("u1").value());
    EXPECT_FALSE(storage->sessionUid("s-u1", 0).value());
    EXPECT_FALSE(storage->findUidByProvider("google.com", "u1").value());
    EXPECT_TRUE(read("users/u1").is_null());
    EXPECT_EQ(storage->sessionUid("s-u10", 0).value(), "u10");
    EXPECT_EQ(read("users/u10"), (Json{{"backups", {{"B", 1}}}}));
}

TEST_P(StorageTest, ReopeningKeepsTheDataAndTheSchema) {
    update("users/u1", {{"a", "kept"}});
    storage.reset();
    // Reopening an existing database with a different pool size must keep the data and reuse the
    // schema already there.
    auto reopened = openStorage(url, 2);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    storage = std::move(reopened.value());
    EXPECT_EQ(read("users/u1"), (Json{{"a", "kept"}}));
}

INSTANTIATE_TEST_SUITE_P(Storages, StorageTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         storageName);

}  // namespace
}  // namespace tarnwick::cloud::testing
