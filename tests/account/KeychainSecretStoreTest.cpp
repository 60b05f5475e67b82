/*
 * Runs KeychainSecretStore against a gnome-keyring-daemon started for each test on a private
 * session bus, with its home and runtime directories under the bus's scratch path. SetUp skips the
 * test when dbus-daemon or the keyring daemon is missing. Otherwise it starts the daemon unlocked
 * and waits until the daemon owns the secrets bus name; TearDown stops it. The read and await
 * helpers turn the store's callbacks into return values by polling until the callback fires, so
 * the store's work must be able to run while `eventually` waits.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include "account/KeychainSecretStore.h"
#include "core/VirtualRunLoop.h"
#include "tests/account/AccountTestSupport.h"

namespace tarnwick {
namespace {

using testing::eventually;

// The real Qt Keychain over a real Secret Service: a gnome-keyring daemon, unlocked with a
// password of the test's own, on a session bus of the test's own.
class KeychainSecretStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes sure the shared test application exists before the process and bus helpers are
        // used.
        testing::accountTestApplication();
        // An empty address means the private bus could not be started.
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        QDir().mkpath(bus.scratchPath(QStringLiteral("home")));
        QDir().mkpath(bus.scratchPath(QStringLiteral("run")));
        // Gives the runtime directory owner-only access, the mode XDG_RUNTIME_DIR is expected to
        // have.
        QFile::setPermissions(bus.scratchPath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Starts from the system environment and overrides the bus and the directories, so the
        // daemon stays off the user's own session and keyring.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("HOME"), bus.scratchPath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           bus.scratchPath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           bus.scratchPath(QStringLiteral("run")));
        keyring.setProcessEnvironment(environment);
        // With --unlock the daemon reads its password from standard input. The password is
        // therefore written right after the start, and the channel is closed to end it.
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        ASSERT_TRUE(keyring.waitForStarted(5000));
        keyring.write("test password");
        keyring.closeWriteChannel();
        // The name appears only once the daemon serves secrets, so the test waits for the owner
        // rather than for a fixed delay.
        ASSERT_TRUE(
            eventually([&] { return bus.hasOwner(QStringLiteral("org.freedesktop.secrets")); }));
    }
    void TearDown() override {
        keyring.terminate();
        // The daemon gets three seconds to exit after SIGTERM before it is killed, so none
        // outlives the test.
        if (!keyring.waitForFinished(3000)) keyring.kill();
    }

    // If no answer comes within ten seconds, the failure is recorded and a default result is
    // returned, so the test goes on to report its checks.
    SecretReadResult read(KeychainSecretStore& store, const QString& key) {
        std::optional<SecretReadResult> result;
        store.read(key, [&](SecretReadResult r) { result = r; });
        EXPECT_TRUE(eventually([&] { return result.has_value(); }, std::chrono::seconds(10)));
        return result.value_or(SecretReadResult{});
    }
    template <class Operation>
    SecretStoreStatus await(Operation operation) {
        std::optional<SecretStoreStatus> status;
        operation([&](SecretStoreStatus s) { status = s; });
        EXPECT_TRUE(eventually([&] { return status.has_value(); }, std::chrono::seconds(10)));
        return status.value_or(SecretStoreStatus::unavailable);
    }

    testing::BareSessionBus bus;
    QProcess keyring;
    VirtualRunLoop loop;
};

TEST_F(KeychainSecretStoreTest, KeepsReadsAndRemovesASecret) {
    KeychainSecretStore store(loop, QStringLiteral("Tarnwick test"));
    const QString key = QStringLiteral("session");
    // A fresh keyring holds no item, so the key reads notFound before anything is written.
    EXPECT_EQ(read(store, key).status, SecretStoreStatus::notFound);

    EXPECT_EQ(await([&](auto done) {
                  store.write(key, QStringLiteral("{\"sessionToken\":\"t0k3n\"}"), done);
              }),
              SecretStoreStatus::ok);
    const SecretReadResult kept = read(store, key);
    EXPECT_EQ(kept.status, SecretStoreStatus::ok);
    EXPECT_EQ(kept.secret, QStringLiteral("{\"sessionToken\":\"t0k3n\"}"));
    // Another service name is another item.
    KeychainSecretStore other(loop, QStringLiteral("Tarnwick other"));
    EXPECT_EQ(read(other, key).status, SecretStoreStatus::notFound);

    // After the removal, the key reads notFound again, as it did before the write.
    EXPECT_EQ(await([&](auto done) { store.remove(key, done); }), SecretStoreStatus::ok);
    EXPECT_EQ(read(store, key).status, SecretStoreStatus::notFound);
}

}  // namespace
}  // namespace tarnwick
