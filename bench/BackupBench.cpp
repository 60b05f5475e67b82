// Backups of 100 advanced timers and 30 chains: making the payload (encode), reading it
// (decode), and a backup's way from upload to restore through tarnwick-cloud on loopback.
//   build/bench/backup_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <ctime>
#include <thread>

#include "backup/DatabaseController.h"
#include "backup/KeyedArchive.h"
#include "backup/QtCloudTransport.h"
#include "backup/SyncedCloudDatabase.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTUserDefaults.h"
#include "tests/cloud/ServerProcess.h"
#include "tests/cloud/TestIdentityProvider.h"

using namespace tarnwick;

namespace {

// 100 advanced timers and 30 chains of 3 timers, each profile with what the timer settings
// typically leave.
std::shared_ptr<FTUserDefaults> fullStore() {
    auto store = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(),
                                                 std::make_shared<VirtualRunLoop>(800'000'000.0));
    // Fetches the profile for `uuid` from `store` and fills in a name, emoji, face value, reminder
    // frequencies, a custom end text and auto-repeat.
    auto profile = [&](const QString& uuid, int i) {
        auto p = store->timerUserDefaultsForUUID(uuid);
        p->setTimerName(QStringLiteral("Timer %1").arg(i));
        p->setTimerEmoji(QStringLiteral("🍵"));
        p->setTimerFaceValue(60 + i);
        p->setReminderFrequencyConfig({5, 10, 30, 60, 300, 600});
        p->setCustomTimerEndedReminders({{QStringLiteral("1"), QStringLiteral("Next one")}});
        p->setEnableAutoRepeat(true);
    };
    // Zero-pads the number to 12 digits. For example 7 gives "…-000000000007" and 1089 gives
    // "…-000000001089".
    auto uuidOf = [](int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); };
    QVariantList timers, chains, repeats;
    for (int i = 0; i < 100; ++i) {
        profile(uuidOf(i), i);
        timers << uuidOf(i);
    }
    for (int c = 0; c < 30; ++c) {
        QVariantList chain;
        for (int t = 0; t < 3; ++t) {
            // Chain timers are numbered from 1000, so they never clash with the advanced timers
            // 0–99. Chain 29, timer 2 gives 1000 + 87 + 2 = 1089.
            const int i = 1000 + c * 3 + t;
            profile(uuidOf(i), i);
            chain << uuidOf(i);
        }
        // Wrapping the chain in a QVariant adds it as one element. Streaming a QVariantList into a
        // QVariantList would append its items flat.
        chains << QVariant(chain);
        repeats << qint64(1);
    }
    // A 31st, empty chain gets its own repeat count, so `chains` and `repeats` both hold 31
    // entries.
    chains << QVariant(QVariantList{});
    repeats << qint64(1);
    store->setCustomTimerUUIDs(timers);
    store->setTimerChains(chains);
    store->setChainRepeatCounts(repeats);
    return store;
}

void BM_EncodeBackup(benchmark::State& state) {
    const auto store = fullStore();
    size_t bytes = 0;
    for (auto _ : state) {
        // The whole store is encoded on every iteration, so the time covers reading all 190
        // profiles and archiving them.
        auto backup = BackupModel::fromUserDefaults(*store);
        bytes = size_t(backup->data.size());
        benchmark::DoNotOptimize(backup);
    }
    // The store never changes, so the last payload's size stands for every iteration.
    state.counters["payload_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeBackup)->Unit(benchmark::kMicrosecond);

void BM_DecodeBackup(benchmark::State& state) {
    // The payload is built once outside the loop, so only decoding is timed.
    const auto backup = BackupModel::fromUserDefaults(*fullStore());
    for (auto _ : state) {
        auto decoded = decodeKeyedArchive(backup->data);
        if (!decoded) state.SkipWithError(decoded.error().toStdString().c_str());
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeBackup)->Unit(benchmark::kMicrosecond);

void BM_RestoreIntoStore(benchmark::State& state) {
    const auto backup = BackupModel::fromUserDefaults(*fullStore());
    auto target = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    // Restores into the same target again and again, so from the second iteration on it overwrites
    // the keys the first one wrote.
    for (auto _ : state) benchmark::DoNotOptimize(backup->restoreInto(*target));
}
BENCHMARK(BM_RestoreIntoStore)->Unit(benchmark::kMicrosecond);

// Upload (the record written and durable on the service and in the local cache), list from
// the service, and restore into a store: the user's whole way, on loopback.
void BM_UploadToRestoreOnLoopback(benchmark::State& state) {
    // QCoreApplication keeps references to argc and argv, so they are static to outlive this
    // function. The application is created only when none exists and is reused by later runs.
    static int argc = 1;
    static char name[] = "backup_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    // Holds the server's database and log and the client cache. All of them are removed when the
    // benchmark returns.
    QTemporaryDir scratch;
    cloud::testing::TestIdentityProvider provider;
    cloud::testing::ServerProcess server(
        {"--db", "sqlite:" + scratch.path().toStdString() + "/cloud.db", "--provider",
         "google.com " + provider.issuer() + " tarnwick-desktop"},
        scratch.path().toStdString() + "/server.log");
    httplib::Client signIn("127.0.0.1", server.port());
    const auto reply = signIn.Post(
        "/v1/auth/signin",
        nlohmann::json{{"providerId", "google.com"},
                       {"idToken", provider.sign(provider.claims("alice", "tarnwick-desktop", std::time(nullptr)))}}
            .dump(),
        "application/json");
    // A failed request yields an empty object, so the token lookup falls back to an empty string.
    const auto answer = reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json::object();
    const QString token = QString::fromStdString(answer.value("sessionToken", ""));
    const QString uid = QString::fromStdString(answer["user"].value("uid", ""));

    auto main = std::make_shared<VirtualRunLoop>();
    // The transport points at the server's loopback port and hands out the session token captured
    // at sign-in.
    auto db = std::make_shared<SyncedCloudDatabase>(
        std::make_shared<QtCloudTransport>(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())),
                                           [token = token] { return std::optional<QString>(token); }),
        scratch.path() + "/cache.sqlite");
    auto controller = DatabaseController::create({uid}, db, main);
    const auto store = fullStore();
    auto target = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>());
    // Runs the main loop's due tasks on each pass, so work posted to `main` can finish and set the
    // flag being waited on.
    auto waitFor = [&](const std::function<bool()>& done) {
        while (!done()) {
            main->runDueTasks();
            // Polls without taking a core from the database's thread and the server.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    for (auto _ : state) {
        auto backup = BackupModel::fromUserDefaults(*store);
        std::optional<bool> uploaded;
        controller->upload(*backup, [&](bool ok) { uploaded = ok; });
        waitFor([&] { return uploaded.has_value(); });
        controller->loadBackups();
        waitFor([&] { return !controller->isLoading(); });
        const auto listed = controller->cachedBackups();
        // Dereferencing `uploaded` is sound here because the wait only ended once it held a value.
        // The backup must be listed by its UUID and restore into `target`.
        if (!*uploaded || !listed.count(backup->uuid) || !listed.at(backup->uuid).restoreInto(*target)) {
            state.SkipWithError("the backup did not come back");
            break;
        }
        // The delete is left out of the timing. It keeps the service and cache from gathering one
        // backup per iteration.
        state.PauseTiming();
        std::optional<bool> deleted;
        controller->deleteBackup(backup->uuid, [&](bool ok) { deleted = ok; });
        waitFor([&] { return deleted.has_value(); });
        state.ResumeTiming();
    }
}
// Real time is used because the work happens in the server process and on the database's thread,
// which the calling thread's CPU time would not include.
BENCHMARK(BM_UploadToRestoreOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
