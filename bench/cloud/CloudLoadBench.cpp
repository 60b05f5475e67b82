// cloud_load_bench: backup writes and reads against the real tarnwick-cloud program on loopback,
// SQLite and PostgreSQL side by side.
//
//   build/bench/cloud_load_bench [--clients 50] [--seconds 5] [--storage sqlite|postgresql|both]
//
// Each client is one anonymous user with its own keep-alive connection. The write phase
// updates one of the user's ten backup records per request (a 4 KiB payload, as the desktop
// uploads it); the read phase reads the user's whole backups node (ten records). Prints
// requests per second, p50 and p99 latency, and the server's resident memory at rest and at
// its peak under load. PostgreSQL runs in a throwaway cluster with fsync on, like SQLite's
// synced commits; without PostgreSQL installed that column is left out.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/cloud/ServerProcess.h"
#include "tests/cloud/TemporaryPostgres.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using tarnwick::cloud::testing::ServerProcess;

// "VmRSS" (now) or "VmHWM" (peak) of a process, in MiB.
double memoryMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

struct Phase {
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    int failures = 0;
};

struct User {
    std::string session;
    std::string backups;  // path of the user's backups node
};

template <class Request>
Phase runPhase(int port, const std::vector<User>& users, int seconds, Request request) {
    std::vector<std::vector<double>> latencies(users.size());
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (size_t i = 0; i < users.size(); ++i) {
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int n = 0; !stop; ++n) {
                const auto start = Clock::now();
                if (!request(client, users[i], n)) ++failures;
                latencies[i].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& client : clients) client.join();
    std::vector<double> all;
    for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    Phase phase;
    phase.failures = failures;
    if (all.empty()) return phase;
    phase.requestsPerSecond = double(all.size()) / seconds;
    phase.p50Ms = all[all.size() / 2];
    phase.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    phase.maxMs = all.back();
    return phase;
}

// True for a 200; anything else is named on stderr, so a failure count can be explained.
bool answered(const httplib::Result& answer, const char* what) {
    if (answer && answer->status == 200) return true;
    std::cerr << "cloud_load_bench: a " << what << " failed: "
              << (answer ? "status " + std::to_string(answer->status)
                         : httplib::to_string(answer.error()))
              << "\n";
    return false;
}

struct Figures {
    std::string storage;
    Phase writes, reads;
    double restMiB = 0, peakMiB = 0;
};

Figures measure(const std::string& storage, const std::string& database, int clients, int seconds) {
    ServerProcess server({"--db", database, "--allow-anonymous", "--threads",
                          std::to_string(clients + 8), "--sign-in-burst",
                          std::to_string(clients * 2), "--db-connections", "16"});
    Figures figures;
    figures.storage = storage;
    if (server.port() <= 0) {
        std::cerr << "cloud_load_bench: the server did not start on " << storage << "\n";
        return figures;
    }
    std::vector<User> users;
    httplib::Client setup("127.0.0.1", server.port());
    for (int i = 0; i < clients; ++i) {
        const Json answer =
            Json::parse(setup.Post("/v1/auth/anonymous", "{}", "application/json")->body);
        users.push_back({answer["sessionToken"],
                         "/v1/db/users/" + answer["user"]["uid"].get<std::string>() + "/backups"});
    }
    figures.restMiB = memoryMiB(server.pid(), "VmRSS");

    const std::string payload(4096 * 4 / 3, 'A');  // base64 of a 4 KiB keyed archive
    auto write = [&](httplib::Client& client, const User& user, int n) {
        const std::string uuid = "0F8FAD5B-D9CB-469F-A165-70867728950" + std::to_string(n % 10);
        const Json record{{uuid,
                           {{"uuid", uuid},
                            {"data", payload},
                            {"createdDate", 1765000000.0 + n},
                            {"chainCount", 2},
                            {"timerCount", 5},
                            {"version", 0}}}};
        auto answer =
            client.Patch(user.backups.c_str(), {{"Authorization", "Bearer " + user.session}},
                         record.dump(), "application/json");
        return answered(answer, "write");
    };
    auto read = [&](httplib::Client& client, const User& user, int) {
        auto answer =
            client.Get(user.backups.c_str(), {{"Authorization", "Bearer " + user.session}});
        return answered(answer, "read") && answer->body.size() > payload.size() * 9;
    };
    figures.writes = runPhase(server.port(), users, seconds, write);
    figures.reads = runPhase(server.port(), users, seconds, read);
    figures.peakMiB = memoryMiB(server.pid(), "VmHWM");
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 50, seconds = 5;
    std::string which = "both";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--clients")
            clients = std::atoi(argv[i + 1]);
        else if (flag == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (flag == "--storage")
            which = argv[i + 1];
    }
    std::vector<Figures> results;
    char scratch[] = "/tmp/tarnwick-bench-XXXXXX";
    if (!mkdtemp(scratch)) return 1;
    if (which != "postgresql")
        results.push_back(
            measure("SQLite", std::string("sqlite:") + scratch + "/cloud.db", clients, seconds));
    if (which != "sqlite") {
        tarnwick::cloud::testing::TemporaryPostgres cluster(/*durable=*/true);
        if (cluster.available()) {
            results.push_back(measure("PostgreSQL", cluster.freshDatabaseUrl(), clients, seconds));
        } else {
            std::cerr << "cloud_load_bench: PostgreSQL left out: " << cluster.unavailableReason()
                      << "\n";
        }
    }
    std::system((std::string("rm -rf ") + scratch).c_str());

    std::printf("%d clients, %d s per phase, loopback\n", clients, seconds);
    std::printf("%-11s %9s %8s %8s %8s %9s %8s %8s %8s %8s %8s %5s\n", "storage", "writes/s",
                "w p50", "w p99", "w max", "reads/s", "r p50", "r p99", "r max", "rest", "peak",
                "fails");
    for (const auto& f : results) {
        std::printf("%-11s %9.0f %8.1f %8.1f %8.0f %9.0f %8.1f %8.1f %8.0f %8.1f %8.1f %5d\n",
                    f.storage.c_str(), f.writes.requestsPerSecond, f.writes.p50Ms, f.writes.p99Ms,
                    f.writes.maxMs, f.reads.requestsPerSecond, f.reads.p50Ms, f.reads.p99Ms,
                    f.reads.maxMs, f.restMiB, f.peakMiB, f.writes.failures + f.reads.failures);
    }
    std::printf("(latencies in ms; memory: resident MiB of the server at rest and at its peak)\n");
    return 0;
}
