/*
 * Starts, attaches to and stops a throwaway PostgreSQL cluster kept under one directory, and hands
 * out databases in it. The server listens only on a Unix socket inside that directory. The
 * constructor runs initdb and pg_ctl through the shell, each command prefixed by runAs so that a
 * root process runs them as an unprivileged owner. Any failure records a reason and leaves url_
 * empty, which is exactly what available() tests. attach wraps a cluster started elsewhere without
 * owning it, stop shuts the server down and deletes the directory, and freshDatabaseUrl creates
 * one database per call over libpq.
 */
#include "tests/cloud/TemporaryPostgres.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarnwick::cloud::testing {

namespace {

int run(const std::string& command) {
    return std::system(command.c_str());
}

// Keeps the lexically greatest bin path under /usr/lib/postgresql that holds both initdb and
// pg_ctl. It returns empty when none qualifies or the directory cannot be read, because the
// error_code form of the iterator reports errors instead of throwing.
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

std::string urlFor(const std::string& dir, const std::string& database) {
    // An empty host part plus host=dir makes libpq look for the socket in the cluster directory;
    // test is the superuser name that initdb is given below.
    return "postgresql:///" + database + "?host=" + dir + "&user=test";
}

}  // namespace

TemporaryPostgres& TemporaryPostgres::shared() {
#ifdef TARNWICK_TEST_POSTGRES_DIR
    // With a test-command directory compiled in, the cluster already running there is reused; only
    // when attach finds none does this process start its own.
    static std::unique_ptr<TemporaryPostgres> cluster = [] {
        auto running = attach(TARNWICK_TEST_POSTGRES_DIR);
        return running ? std::move(running)
                       : std::make_unique<TemporaryPostgres>(/*durable=*/false);
    }();
#else
    static auto cluster = std::make_unique<TemporaryPostgres>(/*durable=*/false);
#endif
    return *cluster;
}

// As root, commands run as the owner of the cluster's directory.
void TemporaryPostgres::findRunner() {
    struct stat info {};
    // Does nothing unless the process is root, the directory can be stat'ed and its owner is not
    // root; then every later command gets a runuser prefix for that owner.
    if (geteuid() != 0 || stat(dir_.c_str(), &info) != 0 || info.st_uid == 0) return;
    if (const passwd* user = getpwuid(info.st_uid))
        runner_ = std::string("runuser -u ") + user->pw_name + " -- ";
}

std::unique_ptr<TemporaryPostgres> TemporaryPostgres::attach(const std::string& directory) {
    std::unique_ptr<TemporaryPostgres> cluster(new TemporaryPostgres());
    cluster->dir_ = directory;
    cluster->bin_ = newestPostgresBin();
    cluster->owned_ = false;
    // Returns null unless postmaster.pid exists and the server answers a ping. owned_ is false, so
    // the destructor leaves the cluster running, while an explicit stop() still shuts it down.
    if (!std::filesystem::exists(directory + "/data/postmaster.pid")) return nullptr;
    const std::string url = urlFor(directory, "postgres");
    if (PQping(url.c_str()) != PQPING_OK) return nullptr;
    cluster->url_ = url;
    cluster->findRunner();
    return cluster;
}

TemporaryPostgres::TemporaryPostgres(bool durable, const std::string& directory) {
    bin_ = newestPostgresBin();
    if (bin_.empty()) {
        reason_ = "PostgreSQL is not installed (no initdb under /usr/lib/postgresql)";
        return;
    }
    if (directory.empty()) {
        char pattern[] = "/tmp/tarnwick-pg-XXXXXX";
        if (mkdtemp(pattern)) dir_ = pattern;
    } else {
        std::error_code error;
        // A given directory is wiped first, so initdb always gets an empty one.
        std::filesystem::remove_all(directory, error);
        if (std::filesystem::create_directories(directory, error)) dir_ = directory;
    }
    if (dir_.empty()) {
        reason_ = "cannot make a directory for the cluster";
        return;
    }
    chmod(dir_.c_str(), 0700);
    // As root, the directory is handed to postgres, or else nobody, before findRunner picks that
    // owner for runuser. A missing user, a failed chown or no runuser on the PATH ends setup with
    // a reason.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user || chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0 ||
            run("command -v runuser >/dev/null") != 0) {
            reason_ = "running as root without an unprivileged user to run PostgreSQL";
            return;
        }
        findRunner();
    }
    const std::string log = dir_ + "/log";
    // -A trust lets user test connect without a password, and --no-sync skips flushing the new
    // files to disk.
    if (run(runAs(bin_ + "/initdb -D " + dir_ +
                  "/data -U test -A trust -E UTF8 --no-locale --no-sync >" + dir_ +
                  "/initdb.log 2>&1")) != 0) {
        reason_ = "initdb failed (see " + dir_ + "/initdb.log)";
        return;
    }
    // -w waits until the server accepts connections. -k puts the socket in dir_, and an empty
    // listen_addresses turns TCP off.
    if (run(runAs(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + log + " -w -o \"-k " + dir_ +
                  " -c listen_addresses='' -c max_connections=300" +
                  (durable ? "" : " -c fsync=off") + "\" start >/dev/null 2>&1")) != 0) {
        reason_ = "pg_ctl could not start the cluster (see " + log + ")";
        return;
    }
    // url_ is set only after the server has started, so available() becomes true last.
    url_ = urlFor(dir_, "postgres");
}

void TemporaryPostgres::stop() {
    // Immediate mode skips a clean shutdown; it is attempted only when a server was started or
    // attached, but the directory is removed either way.
    if (!url_.empty())
        run(runAs(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1"));
    url_.clear();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

TemporaryPostgres::~TemporaryPostgres() {
    if (owned_) stop();
}

std::string TemporaryPostgres::freshDatabaseUrl() {
    if (!available()) return {};
    // The pid keeps names apart between processes sharing the cluster and the counter keeps them
    // apart within one; for example, pid 4242's second call creates cloud_4242_2.
    const std::string name =
        "cloud_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    PGconn* connection = PQconnectdb(url_.c_str());
    PGresult* result = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(connection);
    // Any failure to create the database yields an empty string rather than a URL.
    return created ? urlFor(dir_, name) : std::string();
}

}  // namespace tarnwick::cloud::testing
