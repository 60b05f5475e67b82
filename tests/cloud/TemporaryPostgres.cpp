#include "tests/cloud/TemporaryPostgres.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarnwick::cloud::testing {

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

std::string newestPostgresBin() {
    std::string best;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const auto bin = entry.path() / "bin";
        if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
            bin.string() > best)
            best = bin.string();
    }
    return best;
}

}  // namespace

TemporaryPostgres& TemporaryPostgres::shared() {
    static TemporaryPostgres cluster(/*durable=*/false);
    return cluster;
}

std::string TemporaryPostgres::runAs(const std::string& command) const { return runner_ + command; }

TemporaryPostgres::TemporaryPostgres(bool durable, const std::string& directory) {
    bin_ = newestPostgresBin();
    if (bin_.empty()) {
        reason_ = "PostgreSQL is not installed (no initdb under /usr/lib/postgresql)";
        return;
    }
    std::string pattern = (directory.empty() ? std::string("/tmp") : directory) + "/tarnwick-pg-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        reason_ = "cannot make a temporary directory";
        return;
    }
    dir_ = pattern;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user || chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0 ||
            run("command -v runuser >/dev/null") != 0) {
            reason_ = "running as root without an unprivileged user to run PostgreSQL";
            return;
        }
        runner_ = std::string("runuser -u ") + user->pw_name + " -- ";
    }
    const std::string log = dir_ + "/log";
    if (run(runAs(bin_ + "/initdb -D " + dir_ + "/data -U test -A trust -E UTF8 --no-locale --no-sync >" +
                  dir_ + "/initdb.log 2>&1")) != 0) {
        reason_ = "initdb failed (see " + dir_ + "/initdb.log)";
        return;
    }
    if (run(runAs(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + log + " -w -o \"-k " + dir_ +
                  " -c listen_addresses='' -c max_connections=300" + (durable ? "" : " -c fsync=off") +
                  "\" start >/dev/null 2>&1")) != 0) {
        reason_ = "pg_ctl could not start the cluster (see " + log + ")";
        return;
    }
    url_ = "postgresql:///postgres?host=" + dir_ + "&user=test";
}

TemporaryPostgres::~TemporaryPostgres() {
    if (!url_.empty())
        run(runAs(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1"));
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string TemporaryPostgres::freshDatabaseUrl() {
    if (!available()) return {};
    const std::string name = "cloud" + std::to_string(++databases_);
    PGconn* connection = PQconnectdb(url_.c_str());
    PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(connection);
    if (!created) return {};
    return "postgresql:///" + name + "?host=" + dir_ + "&user=test";
}

}  // namespace tarnwick::cloud::testing
