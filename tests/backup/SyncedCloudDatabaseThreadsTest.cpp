// The database client's mirror and write queue used from several threads at once, over a
// transport double on the client's own worker thread. Plain C++ from end to end, so that a
// ThreadSanitizer build sees every lock (the Qt network transport stays in CloudClientTest).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/SyncedCloudDatabase.h"

namespace tarnwick {
namespace {

// The service: takes every write and records it; answers reads from what it took.
// Thread: the database's worker; the test reads `taken()` after draining.
class RecordingTransport final : public CloudTransport {
public:
    CloudReply read(const QString&) override { return CloudReply::answered(); }
    CloudReply update(const QString& path, const QVariantMap& children) override {
        std::lock_guard lock(mutex_);
        taken_.push_back({path, children.value(QStringLiteral("n")).toInt()});
        return CloudReply::answered();
    }
    CloudReply remove(const QString&) override { return CloudReply::answered(); }

    std::vector<std::pair<QString, int>> taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<QString, int>> taken_;
};

TEST(SyncedCloudDatabaseThreadsTest, WritesFromSeveralThreadsWhileTheServiceComesAndGoesArriveOnceInOrder) {
    constexpr int kWriters = 4;
    constexpr int kWritesEach = 40;
    QTemporaryDir scratch;
    auto transport = std::make_shared<RecordingTransport>();
    auto database = std::make_shared<SyncedCloudDatabase>(transport, scratch.path() + "/cache.db", 0.01);
    database->setPersistenceEnabled(true);

    std::atomic<int> completed{0};
    std::atomic<int> failed{0};
    std::atomic<bool> writing{true};
    std::thread toggler([&] {
        for (int i = 0; writing; ++i) {
            if (i % 2) database->goOnline(); else database->goOffline();
            database->getValue(QStringLiteral("users/u"), [](std::optional<QVariant>) {});
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 0; n < kWritesEach; ++n)
                database->updateChildren(QStringLiteral("users/u/w%1").arg(w), {{QStringLiteral("n"), n}},
                                         [&](std::optional<QString> error) {
                                             if (error) ++failed;
                                             ++completed;
                                         });
        });
    }
    for (auto& writer : writers) writer.join();
    writing = false;
    toggler.join();
    database->goOnline();
    database->drain();

    EXPECT_EQ(completed, kWriters * kWritesEach);
    EXPECT_EQ(failed, 0);
    std::map<QString, std::vector<int>> perWriter;
    for (const auto& [path, n] : transport->taken()) perWriter[path].push_back(n);
    ASSERT_EQ(perWriter.size(), size_t(kWriters));
    for (const auto& [path, numbers] : perWriter) {
        std::vector<int> expected(kWritesEach);
        for (int n = 0; n < kWritesEach; ++n) expected[n] = n;
        EXPECT_EQ(numbers, expected) << "each write once, in the order " << path.toStdString() << " made them";
    }
}

}  // namespace
}  // namespace tarnwick
