/*
 * Tests the cloud server program from outside: config-file and flag parsing, help and usage exits,
 * shutdown on SIGTERM and SIGKILL, what the log leaves out, and HTTPS. Most tests start the real
 * executable through ServerProcess, which gets a loopback address on port 0 and reads the chosen
 * port from the program's output; httplib clients then talk to it. The persistence tests stop one
 * process and start a second on the same database, so the second must see what the first
 * acknowledged. The certificate helper writes a self-signed CA that the HTTPS test both serves and
 * trusts.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>

#include "cloud/CloudConfig.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/ServerProcess.h"
#include "tests/cloud/TestIdentityProvider.h"

namespace tarnwick::cloud::testing {
namespace {

using Json = nlohmann::json;

// The file sets the database, the listen address, one provider and anonymous sign-in. The command
// line overrides only the listen address, so host and port come from the flag and everything else
// comes from the file.
TEST(CommandLineTest, FlagsOverrideTheFileAndBadInputIsNamed) {
    ScratchDirectory scratch;
    const std::string file = scratch.path() + "/cloud.conf";
    // The assertions below show how the provider line is read: provider id, issuer,
    // comma-separated client ids, and a trailing word that sets requiresNonce. The bare
    // allow-anonymous line is a flag with no value.
    std::ofstream(file) << "# comment\n"
                           "db = sqlite:/var/lib/cloud.db\n"
                           "listen = 0.0.0.0:9000\n"
                           "provider = apple.com https://appleid.apple.com svc.one,svc.two nonce\n"
                           "allow-anonymous\n";
    auto parsed = parseCommandLine({"--config", file, "--listen", "127.0.0.1:7000"});
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const CloudConfig& config = parsed->config;
    EXPECT_EQ(config.database, "sqlite:/var/lib/cloud.db");
    EXPECT_EQ(config.listenHost, "127.0.0.1");
    EXPECT_EQ(config.port, 7000);
    EXPECT_TRUE(config.allowAnonymous);
    ASSERT_EQ(config.providers.size(), 1u);
    EXPECT_EQ(config.providers[0].issuer, "https://appleid.apple.com");
    EXPECT_EQ(config.providers[0].clientIds, (std::vector<std::string>{"svc.one", "svc.two"}));
    EXPECT_TRUE(config.providers[0].requiresNonce);

    const struct {
        std::vector<std::string> arguments;
        const char* mentions;
    } bad[] = {
        {{"--db", "mysql://x"}, "--db"},
        {{"--listen", "nohost"}, "--listen"},
        {{"--listen", "127.0.0.1:70000"}, "--listen"},
        {{"--provider", "google.com https://accounts.google.com"}, "--provider"},
        {{"--threads", "0"}, "--threads"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"--tls-cert", "cert.pem"}, "--tls-key"},
        {{"--config", scratch.path() + "/missing.conf"}, "missing.conf"},
    };
    // Each refusal must name the bad flag or file. A port above 65535 is refused, and so is a
    // provider with no client ids. --tls-cert given alone is refused by naming the missing
    // --tls-key, not the flag that was given.
    for (const auto& c : bad) {
        auto refused = parseCommandLine(c.arguments);
        // ASSERT ends the test on the first accepted bad input, so error() is only read after a
        // refusal.
        ASSERT_FALSE(refused.ok()) << c.mentions;
        EXPECT_NE(refused.error().message.find(c.mentions), std::string::npos)
            << refused.error().message;
    }
}

// runToEnd merges stderr into the output, so this passes whichever stream the program writes to.
// Help must exit 0 and a bad flag must exit 2.
TEST(ProgramTest, HelpAndBadFlagsAnswerOnTheTerminal) {
    auto [helpStatus, help] = ServerProcess::runToEnd("--help");
    EXPECT_EQ(helpStatus, 0);
    EXPECT_NE(help.find("--provider"), std::string::npos);
    auto [badStatus, bad] = ServerProcess::runToEnd("--db nowhere");
    EXPECT_EQ(badStatus, 2);
    EXPECT_NE(bad.find("--db"), std::string::npos);
}

// The second process must accept the session token issued by the first and return its acknowledged
// write, so both sessions and data must outlive a SIGTERM.
TEST(ProgramTest, StopsCleanlyOnSigtermKeepingWhatItAnswered) {
    ScratchDirectory scratch;
    const std::vector<std::string> flags{"--db", "sqlite:" + scratch.path() + "/cloud.db",
                                         "--allow-anonymous"};
    auto server = std::make_unique<ServerProcess>(flags);
    ASSERT_GT(server->port(), 0);
    httplib::Client client("127.0.0.1", server->port());
    const Json signedIn = bodyOf(client.Post("/v1/auth/anonymous", "{}", "application/json"));
    const std::string session = signedIn.value("sessionToken", "");
    const std::string path = "/v1/db/users/" + signedIn["user"].value("uid", "");
    ASSERT_EQ(
        statusOf(client.Patch(path.c_str(), bearer(session), R"({"a":1})", "application/json")),
        200);
    // Exit status 0 means the program caught SIGTERM and exited by itself rather than being ended
    // by the signal.
    EXPECT_EQ(server->terminate(), 0);

    // The new process is constructed before the old object is destroyed. The old one has already
    // exited and reset its pid, so its destructor sends no signal.
    server = std::make_unique<ServerProcess>(flags);
    httplib::Client after("127.0.0.1", server->port());
    EXPECT_EQ(bodyOf(after.Get(path.c_str(), bearer(session))), (Json{{"a", 1}}));
}

TEST(ProgramTest, TheLogHoldsNoTokenAddressOrDataPath) {
    ScratchDirectory scratch;
    TestIdentityProvider provider;
    const std::string log = scratch.path() + "/server.log";
    auto server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--db", "sqlite:" + scratch.path() + "/cloud.db", "--provider",
                                 "google.com " + provider.issuer() + " desktop-client"},
        log);
    ASSERT_GT(server->port(), 0);
    httplib::Client client("127.0.0.1", server->port());
    const std::string idToken =
        provider.sign(provider.claims("alice", "desktop-client", std::time(nullptr)));
    const Json signedIn = bodyOf(client.Post(
        "/v1/auth/signin", Json{{"providerId", "google.com"}, {"idToken", idToken}}.dump(),
        "application/json"));
    const std::string session = signedIn.value("sessionToken", "");
    const std::string uid = signedIn["user"].value("uid", "");
    ASSERT_FALSE(session.empty());
    client.Patch(("/v1/db/users/" + uid + "/backups").c_str(), bearer(session),
                 R"({"B":{"data":"secret"}})", "application/json");
    // The extra character spoils the signature, so the log of a failed sign-in is checked as well.
    client.Post("/v1/auth/signin",
                Json{{"providerId", "google.com"}, {"idToken", idToken + "x"}}.dump(),
                "application/json");
    // terminate waits for the process to exit, so the log is complete before it is read.
    server->terminate();

    std::ifstream file(log);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("PATCH"), std::string::npos) << "requests are logged";
    // Only the id token's last dot-separated segment, its signature, is searched for.
    for (const std::string& secret : {session, idToken.substr(idToken.rfind('.') + 1),
                                      std::string("alice@example.org"), uid, std::string("secret")})
        EXPECT_EQ(written.find(secret), std::string::npos) << "the log shows: " << secret;
}

// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field is zero-based, so 2 makes a v3 certificate, which is needed to carry the
    // extensions added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // The certificate is valid from a minute ago to an hour ahead; backdating it tolerates small
    // clock differences at verification.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // The IP alternative name lets hostname checks match the loopback address. CA:TRUE lets this
    // same certificate act as the trust anchor passed to set_ca_cert_path.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        // X509_add_ext adds a copy, so the extension built on each pass is freed here.
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    FILE* file = fopen(certificatePath.c_str(), "w");
    PEM_write_X509(file, certificate);
    fclose(file);
    file = fopen(keyPath.c_str(), "w");
    // The key is written without a cipher or passphrase, so the server can load it unattended.
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(file);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

TEST(ProgramTest, ServesHttpsWithTheGivenCertificate) {
    ScratchDirectory scratch;
    const std::string certificate = scratch.path() + "/cert.pem", key = scratch.path() + "/key.pem";
    writeSelfSignedCertificate(certificate, key);
    ServerProcess server({"--db", "sqlite:" + scratch.path() + "/cloud.db", "--tls-cert",
                          certificate, "--tls-key", key});
    ASSERT_GT(server.port(), 0);

    httplib::SSLClient trusting("127.0.0.1", server.port());
    trusting.set_ca_cert_path(certificate.c_str());
    trusting.enable_server_certificate_verification(true);
    auto answer = trusting.Get("/v1/health");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);

    httplib::SSLClient untrusting("127.0.0.1", server.port());
    untrusting.enable_server_certificate_verification(true);
    auto refused = untrusting.Get("/v1/health");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);

    httplib::Client plain("127.0.0.1", server.port());
    plain.set_read_timeout(5);
    // The plain client must get no HTTP answer. The read timeout bounds its wait on a port that
    // expects a TLS handshake.
    EXPECT_EQ(statusOf(plain.Get("/v1/health")), -1) << "no plain HTTP on the TLS port";
}

// Writers keep writing while the server is killed with SIGKILL; after a restart every write
// that was answered with success reads back.
class KilledServerTest : public ::testing::TestWithParam<StorageKind> {};

// Four writers PATCH distinct keys, writer index plus counter, until a request fails. A key is
// recorded only after a 200. Once at least 200 writes are acknowledged the server is SIGKILLed,
// restarted on the same database, and every recorded key must read back.
TEST_P(KilledServerTest, NoAcknowledgedWriteIsLost) {
    SKIP_WITHOUT_POSTGRES(GetParam());
    ScratchDirectory scratch;
    const std::string database = freshDatabaseUrl(GetParam(), scratch);
    ASSERT_FALSE(database.empty());
    const std::vector<std::string> flags{"--db", database, "--allow-anonymous", "--threads", "8"};

    auto server = std::make_unique<ServerProcess>(flags);
    ASSERT_GT(server->port(), 0);
    httplib::Client client("127.0.0.1", server->port());
    const Json signedIn = bodyOf(client.Post("/v1/auth/anonymous", "{}", "application/json"));
    const std::string session = signedIn.value("sessionToken", "");
    const std::string path = "/v1/db/users/" + signedIn["user"].value("uid", "") + "/writes";
    ASSERT_FALSE(session.empty());

    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> count{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 4; ++writer) {
        // writer is copied so each thread keeps its own index. Everything else is captured by
        // reference, which holds because all threads are joined before these locals go out of
        // scope.
        writers.emplace_back([&, writer, port = server->port()] {
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(2);
            for (int i = 0;; ++i) {
                const std::string key = "w" + std::to_string(writer) + "-" + std::to_string(i);
                auto answer = c.Patch(path.c_str(), bearer(session), Json{{key, i}}.dump(),
                                      "application/json");
                // After the kill, each writer reaches a failed or non-200 answer and returns; that
                // is what lets the joins below finish.
                if (!answer || answer->status != 200) return;
                std::lock_guard lock(mutex);
                acknowledged.insert(key);
                ++count;
            }
        });
    }
    while (count < 200) std::this_thread::yield();
    server->kill();
    for (auto& writer : writers) writer.join();

    server = std::make_unique<ServerProcess>(flags);
    ASSERT_GT(server->port(), 0);
    httplib::Client after("127.0.0.1", server->port());
    const Json stored = bodyOf(after.Get(path.c_str(), bearer(session)));
    ASSERT_TRUE(stored.is_object()) << "the session survives the restart too";
    for (const auto& key : acknowledged)
        EXPECT_TRUE(stored.contains(key)) << key << " was acknowledged";
    // A write in flight at the kill may be stored without its answer arriving. The stored map may
    // therefore hold more keys than were acknowledged, but not fewer.
    EXPECT_GE(stored.size(), acknowledged.size());
}

INSTANTIATE_TEST_SUITE_P(Storages, KilledServerTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         storageName);

}  // namespace
}  // namespace tarnwick::cloud::testing
