// The database client against the real tarnwick-cloud on SQLite, started by the test, with a
// user signed in through the test identity provider: the controller's operations end to end,
// the local cache while the service is away, and writes made offline arriving later.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include "backup/DatabaseController.h"
#include "backup/QtCloudTransport.h"
#include "backup/SyncedCloudDatabase.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTUserDefaults.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/ServerProcess.h"
#include "tests/cloud/TestIdentityProvider.h"
#include "tests/support/Eventually.h"

namespace tarnwick {
namespace {

using cloud::testing::ServerProcess;
using cloud::testing::TestIdentityProvider;
using testing::eventually;

struct Session {
    QString token;
    QString uid;
};

// Something else listening where the service was: on 127.0.0.1:`port` it reads each request
// and answers every one with the same bytes, then closes the connection.
class JunkServer {
  public:
    // The constructor binds, listens and then starts the serving thread. When bind keeps failing
    // for five seconds or listen fails, listening() is false but the thread is still started, so
    // the destructor always has a thread to join.
    JunkServer(int port, std::string reply) : reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        // The service's closed connections linger on the port; it set SO_REUSEPORT on them.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(listener_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The int port is narrowed to 16 bits. The tests pass the port the killed service had, so
        // clients built for that address reach this listener instead.
        address.sin_port = htons(uint16_t(port));
        // The port may still be held for a moment by the service that was there.
        listening_ = eventually(
                         [&] {
                             return bind(listener_, reinterpret_cast<sockaddr*>(&address),
                                         sizeof address) == 0;
                         },
                         std::chrono::seconds(5)) &&
                     listen(listener_, 8) == 0;
        // The thread is started last, after the socket is bound and listening, so serve() never
        // sees a half-made listener. It runs until the destructor sets stop_.
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ before join ends the serve loop within one 50 ms poll timeout. The listener is
    // closed only after the thread can no longer touch it.
    ~JunkServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    bool listening() const { return listening_; }

  private:
    // Each turn waits up to 50 ms for a connection, so stop_ is checked at least that often.
    // Connections are taken one at a time: read, answered with reply_, and closed, whatever the
    // request was.
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            // The request's head and a small body arrive in the first reads.
            char buffer[65536];
            pollfd readable{connection, POLLIN, 0};
            // Reads until 100 ms pass with nothing to read, or the peer closes or errors. The
            // bytes are thrown away because the reply never depends on the request.
            while (poll(&readable, 1, 100) > 0 &&
                   recv(connection, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            // A failed or short send is not checked. The client then sees a cut-off or empty
            // answer, which is still not the service.
            [[maybe_unused]] const ssize_t sent =
                send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            // shutdown before close ends the stream for the client, so it sees the end of the
            // reply instead of waiting for more bytes.
            shutdown(connection, SHUT_RDWR);
            close(connection);
        }
    }

    const std::string reply_;
    int listener_ = -1;
    // listening_ is written only in the constructor, before the thread starts. stop_ is read by
    // the serving thread while the test thread writes it, which is why only stop_ is atomic.
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds a whole HTTP/1.1 response. Content-Length counts the body's bytes, so an empty body gives
// "Content-Length: 0". Connection: close matches JunkServer closing after each reply.
std::string httpAnswer(const std::string& status, const std::string& contentType,
                       const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

class CloudClientTest : public ::testing::Test {
protected:
    // The Qt transport needs a QCoreApplication. argc and argv are static because Qt requires them
    // to stay valid for the application's lifetime. The instance is made once per process and
    // shared by every test.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "backup_client_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // With port 0 the service picks its own port, read back through server->port(). A nonzero port
    // restarts it where clients already point. The database file stays in scratch, so a restart
    // sees what was uploaded before the kill.
    void startServer(int port = 0) {
        std::vector<std::string> flags{"--db", "sqlite:" + scratch.path().toStdString() + "/cloud.db",
                                       "--provider", "google.com " + provider.issuer() + " tarnwick-desktop"};
        if (port) flags.insert(flags.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        server = std::make_unique<ServerProcess>(flags, scratch.path().toStdString() + "/server.log");
        ASSERT_GT(server->port(), 0);
    }

    // Signs a token for subject with the same audience the service was started with and the
    // current time, then trades it for a session. On a failed sign-in the token and uid come back
    // empty after the expectation fails.
    Session signIn(const std::string& subject) {
        httplib::Client client("127.0.0.1", server->port());
        const nlohmann::json body{{"providerId", "google.com"},
                                  {"idToken", provider.sign(provider.claims(subject, "tarnwick-desktop",
                                                                            std::time(nullptr)))}};
        const nlohmann::json answer = cloud::testing::bodyOf(client.Post("/v1/auth/signin", body.dump(), "application/json"));
        EXPECT_TRUE(answer.contains("sessionToken")) << answer.dump();
        return {QString::fromStdString(answer.value("sessionToken", "")),
                QString::fromStdString(answer["user"].value("uid", ""))};
    }

    // A database client of its own (another machine, or the program started again when it
    // shares `cacheName`).
    std::shared_ptr<SyncedCloudDatabase> client(const Session& session, const QString& cacheName, int port = 0,
                                                int timeoutMs = 5000) {
        // The token is captured by value and handed to the transport through a callback. A nonzero
        // port points the client at another listener than the running service. timeoutMs bounds
        // each request.
        auto transport = std::make_shared<QtCloudTransport>(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port ? port : server->port())),
            [token = session.token] { return std::optional<QString>(token); }, timeoutMs);
        // The cache file is named by cacheName under scratch. Two clients with the same name read
        // and write the same local copy, like one program started twice.
        return std::make_shared<SyncedCloudDatabase>(transport, scratch.path() + "/" + cacheName, 0.05);
    }

    template <class F>
    bool runMainUntil(F condition) {
        // Runs the main loop's due tasks before each check, so completions posted there by the
        // database client get delivered. Returns false after ten seconds without the condition.
        return eventually([&] {
            main->runDueTasks();
            return condition();
        }, std::chrono::seconds(10));
    }

    // Uploads and waits for the answer; nullopt when none came.
    std::optional<bool> upload(DatabaseController& controller, const BackupModel& backup) {
        // result stays empty when runMainUntil gives up, which is how a caller tells "no answer"
        // apart from a refusal (false).
        std::optional<bool> result;
        controller.upload(backup, [&](bool ok) { result = ok; });
        runMainUntil([&] { return result.has_value(); });
        return result;
    }
    // Starts a load and waits for isLoading to clear. After a timeout it still returns whatever
    // the controller has cached.
    DatabaseController::BackupsByUUID load(DatabaseController& controller) {
        controller.loadBackups();
        runMainUntil([&] { return !controller.isLoading(); });
        return controller.cachedBackups();
    }

    QTemporaryDir scratch;
    TestIdentityProvider provider;
    std::unique_ptr<ServerProcess> server;
    // One run loop is shared by every controller in a test. Nothing runs on it except through
    // runDueTasks.
    std::shared_ptr<VirtualRunLoop> main = std::make_shared<VirtualRunLoop>();
};

// Three custom timers, one chain of C1 and C2 with an empty chain after it, and repeat counts 2
// and 1. Each of the five uuids gets a name and a face value of 90. The first test expects this to
// count as three timers and one chain.
std::shared_ptr<FTUserDefaults> storeWithTimersAndAChain() {
    auto store = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    store->setCustomTimerUUIDs({"T1", "T2", "T3"});
    store->setTimerChains({QVariantList{"C1", "C2"}, QVariantList{}});
    store->setChainRepeatCounts({qint64(2), qint64(1)});
    for (const char* uuid : {"T1", "T2", "T3", "C1", "C2"}) {
        store->timerUserDefaultsForUUID(uuid)->setTimerName(QStringLiteral("Timer %1").arg(uuid));
        store->timerUserDefaultsForUUID(uuid)->setTimerFaceValue(90);
    }
    return store;
}

TEST_F(CloudClientTest, UploadListRestoreDeleteAndUndoThroughTheService) {
    startServer();
    const Session alice = signIn("alice");
    auto here = DatabaseController::create({alice.uid}, client(alice, "here.sqlite"), main);
    const auto store = storeWithTimersAndAChain();
    auto backup = BackupModel::fromUserDefaults(*store);
    ASSERT_TRUE(backup);
    // A whole number of seconds, so the stored double can be compared exactly below.
    backup->createdDate = QDateTime::fromSecsSinceEpoch(1765621234, QTimeZone::utc());
    ASSERT_EQ(upload(*here, *backup), true);

    // The record as the service keeps it: createdDate a double even in whole seconds.
    httplib::Client direct("127.0.0.1", server->port());
    const nlohmann::json record = cloud::testing::bodyOf(
        direct.Get(("/v1/db/users/" + alice.uid + "/backups/" + backup->uuid).toStdString().c_str(),
                   cloud::testing::bearer(alice.token.toStdString())));
    EXPECT_TRUE(record["createdDate"].is_number_float()) << record.dump().substr(0, 200);
    EXPECT_EQ(record["createdDate"].get<double>(), 1765621234.0);
    EXPECT_TRUE(record["timerCount"].is_number_integer());
    // A fresh upload is stored with version 0.
    EXPECT_EQ(record["version"], 0);
    EXPECT_EQ(record["uuid"], backup->uuid.toStdString());

    // Another machine of the same user lists it and restores it into an empty store.
    auto there = DatabaseController::create({alice.uid}, client(alice, "there.sqlite"), main);
    const auto listed = load(*there);
    ASSERT_EQ(listed.size(), 1u);
    const BackupModel& found = listed.begin()->second;
    // Equality with the uploaded model covers the whole round trip: payload, date and counts.
    EXPECT_EQ(found, *backup);
    EXPECT_EQ(found.timerCount, 3);
    EXPECT_EQ(found.chainCount, 1);
    auto restored = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    ASSERT_TRUE(found.restoreInto(*restored));
    EXPECT_EQ(restored->customTimerUUIDs(), store->customTimerUUIDs());
    EXPECT_EQ(restored->timerChains(), store->timerChains());
    EXPECT_EQ(restored->timerUserDefaultsForUUID("C2")->timerName(), "Timer C2");

    // Another user sees none of it.
    const Session bob = signIn("bob");
    auto bobs = DatabaseController::create({bob.uid}, client(bob, "bob.sqlite"), main);
    EXPECT_TRUE(load(*bobs).empty());

    std::optional<bool> deleted;
    // Deleted on one client and checked on the other, so the second load proves the service lost
    // the record rather than one cache.
    there->deleteBackup(found.uuid, [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(runMainUntil([&] { return deleted.has_value(); }));
    EXPECT_EQ(deleted, true);
    EXPECT_TRUE(load(*here).empty());

    std::optional<bool> undone;
    there->undelete(found.uuid, [&](bool ok) { undone = ok; });
    ASSERT_TRUE(runMainUntil([&] { return undone.has_value(); }));
    EXPECT_EQ(undone, true);
    // A successful undo takes the backup off the recently deleted list.
    EXPECT_TRUE(there->recentlyDeleted().empty());
    EXPECT_EQ(load(*here).count(backup->uuid), 1u);

    std::optional<bool> all;
    // deleteAll runs on the first client and is checked on the second, again through the service.
    here->deleteAll([&](bool ok) { all = ok; });
    ASSERT_TRUE(runMainUntil([&] { return all.has_value(); }));
    EXPECT_TRUE(load(*there).empty());
}

TEST_F(CloudClientTest, TheCacheServesTheListOfflineAndAnOfflineUploadArrivesWhenTheServiceReturns) {
    startServer();
    const int port = server->port();
    const Session alice = signIn("alice");
    const auto first = BackupModel::fromUserDefaults(*storeWithTimersAndAChain());
    {
        // The controller is destroyed at the end of the block, but cache.sqlite keeps the uploaded
        // record for the next client with the same name.
        auto controller = DatabaseController::create({alice.uid}, client(alice, "cache.sqlite"), main);
        ASSERT_EQ(upload(*controller, *first), true);
    }
    // The port is kept in `port`, because the next client and the restart must use the same
    // address.
    server->kill();

    // The program starts again with the service away: the list comes from the cache.
    auto db = client(alice, "cache.sqlite", port);
    auto controller = DatabaseController::create({alice.uid}, db, main);
    const auto listed = load(*controller);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.begin()->second, *first);

    auto second = first;
    second->uuid = "OFFLINE-UPLOAD";
    std::optional<bool> uploaded;
    controller->upload(*second, [&](bool ok) { uploaded = ok; });
    // The write is given every chance to finish while the service is down. Its completion must not
    // come yet.
    db->drain();
    main->runDueTasks();
    EXPECT_FALSE(uploaded) << "the write waits for the service";
    EXPECT_EQ(load(*controller).size(), 2u) << "the local copy has the waiting write";

    // Restarting on the saved port lets the same client send its waiting write without being
    // remade. The test only runs the main loop from here.
    startServer(port);
    ASSERT_TRUE(runMainUntil([&] { return uploaded.has_value(); }));
    EXPECT_EQ(uploaded, true);
    // What the service holds now, read by a client without a cache of this user.
    auto elsewhere = DatabaseController::create({alice.uid}, client(alice, "elsewhere.sqlite"), main);
    const auto onService = load(*elsewhere);
    EXPECT_EQ(onService.size(), 2u);
    EXPECT_EQ(onService.count("OFFLINE-UPLOAD"), 1u);
}

TEST_F(CloudClientTest, OfflineWritesWaitAndAreSentInOrderWhenOnline) {
    startServer();
    const Session alice = signIn("alice");
    auto db = client(alice, "order.sqlite");
    db->setPersistenceEnabled(true);
    // Offline from the start, so none of the three writes reaches the service before goOnline.
    db->goOffline();
    const QString path = "users/" + alice.uid + "/backups";
    std::vector<QString> answered;
    db->updateChildren(path, {{"A", QVariantMap{{"uuid", "A"}}}}, [&](auto) { answered.push_back("write A"); });
    db->removeValue(path + "/A", [&](auto) { answered.push_back("remove A"); });
    db->updateChildren(path, {{"B", QVariantMap{{"uuid", "B"}}}}, [&](auto) { answered.push_back("write B"); });
    db->drain();
    EXPECT_TRUE(answered.empty());
    std::optional<QVariant> local;
    db->getValue(path, [&](std::optional<QVariant> value) { local = value.value_or(QVariant("none")); });
    db->drain();
    // The local view applies the writes in order: A written, A removed, B written, leaving only B.
    EXPECT_EQ(local, QVariant(QVariantMap{{"B", QVariantMap{{"uuid", "B"}}}}));

    db->goOnline();
    db->drain();
    // Completions arrive in the order the writes were made, and only once the client is online.
    EXPECT_EQ(answered, (std::vector<QString>{"write A", "remove A", "write B"}));
    httplib::Client direct("127.0.0.1", server->port());
    // The service ends with the same content the local view showed.
    EXPECT_EQ(cloud::testing::bodyOf(direct.Get(("/v1/db/" + path.toStdString()).c_str(),
                                                cloud::testing::bearer(alice.token.toStdString()))),
              (nlohmann::json{{"B", {{"uuid", "B"}}}}));
}

// Whatever answers at the service's address instead of the service (a login page of a
// captive portal, a truncated answer, another program) is not the service: the list stays
// the local copy, and an upload is not taken as done but waits for the service.
TEST_F(CloudClientTest, JunkAtTheServiceAddressLosesNeitherTheListNorAnUpload) {
    startServer();
    const int port = server->port();
    const Session alice = signIn("alice");
    const auto first = BackupModel::fromUserDefaults(*storeWithTimersAndAChain());
    {
        auto db = client(alice, "cache.sqlite");
        db->setPersistenceEnabled(true);
        auto controller = DatabaseController::create({alice.uid}, db, main);
        ASSERT_EQ(upload(*controller, *first), true);
    }
    // After the kill, every row below talks to a JunkServer on the service's old port.
    server->kill();

    const struct {
        const char* name;
        std::string reply;
    } junk[] = {
        {"an HTML page",
         httpAnswer("200 OK", "text/html", "<!doctype html><title>Sign in to the Wi-Fi</title>")},
        {"truncated JSON", httpAnswer("200 OK", "application/json", "{\"B1\": {\"uuid\": \"B1\"")},
        {"an empty answer", httpAnswer("200 OK", "application/json", "")},
        {"a JSON array", httpAnswer("200 OK", "application/json", "[1, 2, 3]")},
        {"another server's 404 page",
         httpAnswer("404 Not Found", "text/html", "<h1>Not Found</h1>")},
        {"bytes that are not HTTP", std::string("\x16\x03\x01\x00\x05hello garbage\r\n\r\n")},
    };
    int n = 0;
    // Each row gets its own JunkServer and its own copy of the cache, so one row's waiting upload
    // cannot leak into the next.
    for (const auto& row : junk) {
        SCOPED_TRACE(row.name);
        JunkServer junkServer(port, row.reply);
        ASSERT_TRUE(junkServer.listening()) << std::strerror(errno);
        // A copy of the cache the program had, for each row.
        const QString cache = QStringLiteral("junk-%1.sqlite").arg(++n);
        ASSERT_TRUE(QFile::copy(scratch.path() + "/cache.sqlite", scratch.path() + "/" + cache));
        // The 2000 ms timeout bounds how long a request waits on a JunkServer that is slow to
        // close.
        auto db = client(alice, cache, port, 2000);
        db->setPersistenceEnabled(true);
        auto controller = DatabaseController::create({alice.uid}, db, main);
        const auto listed = load(*controller);
        ASSERT_EQ(listed.size(), 1u) << "the local copy of the list was replaced";
        EXPECT_EQ(listed.begin()->second, *first);

        auto second = first;
        second->uuid = "UPLOADED-TO-JUNK";
        std::optional<bool> uploaded;
        controller->upload(*second, [&](bool ok) { uploaded = ok; });
        db->drain();
        main->runDueTasks();
        // Accepts either no answer or a false one. Only an upload reported done fails this check.
        EXPECT_NE(uploaded, std::optional<bool>(true)) << "the upload was taken as done";
        EXPECT_EQ(load(*controller).size(), 2u) << "the waiting upload is not in the local copy";
    }
}

TEST_F(CloudClientTest, AServiceThatNeverAnswersTimesOutToTheLocalCopy) {
    // A socket that takes connections and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 leaves the choice of a free port to the system. getsockname reads back
    // which port was chosen.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    socklen_t length = sizeof address;
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    // The token and uid are made up, since no service is ever asked. The 300 ms timeout keeps the
    // wait short.
    auto db = client({"token", "u1"}, "silent.sqlite", ntohs(address.sin_port), 300);
    auto controller = DatabaseController::create({"u1"}, db, main);
    controller->loadBackups();
    EXPECT_TRUE(controller->isLoading());
    EXPECT_TRUE(runMainUntil([&] { return !controller->isLoading(); }));
    // The cache file is new, so after the timeout there is nothing to show.
    EXPECT_TRUE(controller->cachedBackups().empty());
    close(silent);
}

}  // namespace
}  // namespace tarnwick
