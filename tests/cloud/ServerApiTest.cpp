/*
 * Tests the server's HTTP API in-process over each storage kind. It covers provider sign-in,
 * anonymous sign-in and linking, the apple.com form-post redirect with one-time codes, access
 * control on /v1/db paths, body limits, sessions, rate limits, forwarded client addresses and slow
 * clients. The fixture's SetUp fills a CloudConfig with two providers backed by
 * TestIdentityProvider. Tests may adjust it before start() builds the InProcessServer, so settings
 * must change before start(). The server reads time from a ManualClock that moves only when a test
 * advances it, which makes expiry and rate-limit refill exact.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud/Crypto.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/TestIdentityProvider.h"

namespace tarnwick::cloud::testing {
namespace {

using Json = nlohmann::json;

// These are the audiences the two configured providers accept; googleToken signs for the first,
// and the wrong-audience case borrows the second.
const std::string kGoogleClient = "desktop-client";
const std::string kAppleClient = "me.ovrin.tarnwick";

// The whole HTTP API on each storage, with the test identity provider standing in for Apple
// and Google.
class ServerApiTest : public ::testing::TestWithParam<StorageKind> {
  protected:
    // apple.com is configured to require a nonce, which the one-time-code tests rely on;
    // google.com is not.
    void SetUp() override {
        SKIP_WITHOUT_POSTGRES(GetParam());
        config.database = freshDatabaseUrl(GetParam(), scratch);
        ASSERT_FALSE(config.database.empty());
        config.providers = {provider.config("google.com", {kGoogleClient}),
                            provider.config("apple.com", {kAppleClient}, /*requiresNonce=*/true)};
        config.allowAnonymous = true;
        config.databaseConnections = 4;
        config.threads = 8;
    }
    void start() {
        // The server reads the manual clock, so clock.advance moves session, code and rate-limit
        // expiry for it.
        server = std::make_unique<InProcessServer>(config, makeHttpFetcher(), clock.clock());
    }

    std::string googleToken(const std::string& subject) {
        // Stamped with the manual clock's current time, so the token is fresh as far as the server
        // can tell.
        return provider.sign(provider.claims(subject, kGoogleClient, clock.now()));
    }
    httplib::Result post(const std::string& path, const Json& body,
                         const std::string& session = "") {
        return server->client().Post(path.c_str(), bearer(session), body.dump(),
                                     "application/json");
    }
    // Signs in with Google as `subject`; returns {session token, uid}.
    std::pair<std::string, std::string> signIn(const std::string& subject) {
        // A failure here is recorded with EXPECT and returns empty strings, so the calling test
        // continues and fails on the empty token or uid.
        auto answer = post("/v1/auth/signin",
                           {{"providerId", "google.com"}, {"idToken", googleToken(subject)}});
        EXPECT_EQ(statusOf(answer), 200) << (answer ? answer->body : "");
        const Json body = bodyOf(answer);
        // The contains check matters because body is const, and nlohmann's const operator[] on a
        // missing key is undefined behaviour.
        return {body.value("sessionToken", ""),
                body.contains("user") ? body["user"].value("uid", "") : ""};
    }
    httplib::Result get(const std::string& path, const std::string& session) {
        return server->client().Get(path.c_str(), bearer(session));
    }
    httplib::Result patch(const std::string& path, const std::string& body,
                          const std::string& session) {
        return server->client().Patch(path.c_str(), bearer(session), body, "application/json");
    }

    ScratchDirectory scratch;
    TestIdentityProvider provider;
    ManualClock clock;
    CloudConfig config;
    std::unique_ptr<InProcessServer> server;
};

// One backup record keyed by its uuid. It holds a fractional date and integer counts, so the round
// trip also checks that number types survive.
const Json kBackup = {{"B1",
                       {{"uuid", "B1"},
                        {"data", "YnBsaXN0"},
                        {"createdDate", 1765000000.25},
                        {"chainCount", 2},
                        {"timerCount", 3},
                        {"version", 0}}}};

// Bob gets 403 for reading, writing and deleting in Alice's subtree, and a missing or unknown
// token gets 401. The read after the refusals proves none of them changed the data.
TEST_P(ServerApiTest, AUserWritesAndReadsOwnBackupsAndNoOneElseCan) {
    start();
    auto [alice, aliceUid] = signIn("alice");
    auto [bob, bobUid] = signIn("bob");
    ASSERT_NE(aliceUid, bobUid);
    const std::string backups = "/v1/db/users/" + aliceUid + "/backups";

    ASSERT_EQ(statusOf(patch(backups, kBackup.dump(), alice)), 200);
    auto read = get(backups, alice);
    ASSERT_EQ(statusOf(read), 200);
    EXPECT_EQ(bodyOf(read), kBackup);

    EXPECT_EQ(statusOf(get(backups, bob)), 403);
    EXPECT_EQ(statusOf(patch(backups, R"({"B1":null})", bob)), 403);
    EXPECT_EQ(statusOf(server->client().Delete(backups.c_str(), bearer(bob))), 403);
    EXPECT_EQ(statusOf(get(backups, "")), 401);
    EXPECT_EQ(statusOf(get(backups, "not-a-session")), 401);
    EXPECT_EQ(bodyOf(get(backups, alice)), kBackup) << "refused requests changed nothing";

    ASSERT_EQ(statusOf(server->client().Delete((backups + "/B1").c_str(), bearer(alice))), 200);
    // Removing the only child leaves nothing, which reads back as JSON null rather than an empty
    // object.
    EXPECT_EQ(bodyOf(get(backups, alice)), Json());
}

// Every target is tried with GET, PATCH and DELETE. Well-formed paths outside the caller's own
// subtree get 403. Malformed ones get 400: dot segments (plain or percent-encoded), encoded
// slashes, an empty segment, an encoded NUL, a 600-character segment and a 40-level path. Bob's
// data must be unchanged at the end.
TEST_P(ServerApiTest, EverySpellingOfAnotherPathIsRefused) {
    start();
    auto [alice, a] = signIn("alice");
    auto [bob, b] = signIn("bob");
    ASSERT_EQ(statusOf(patch("/v1/db/users/" + b, R"({"secret":"bob's"})", bob)), 200);
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"/v1/db/users/" + b, 403},
        {"/v1/db/users", 403},
        {"/v1/db/backups/" + a, 403},
        {"/v1/db/users/" + a + "/../" + b, 400},
        {"/v1/db/users/" + a + "/%2e%2e/" + b, 400},
        {"/v1/db/users/%2e%2e/" + b, 400},
        {"/v1/db/users/" + a + "%2F..%2F" + b, 400},
        {"/v1/db/users//" + b, 400},
        {"/v1/db/users/" + b + "%00", 400},
        {"/v1/db/", 400},
        {"/v1/db/users/" + a + "/" + std::string(600, 'x'), 400},
        {"/v1/db/users/" + a +
             [] {
                 std::string s;
                 // Appends forty one-letter segments, deeper than the server is expected to
                 // accept.
                 for (int i = 0; i < 40; ++i) s += "/d";
                 return s;
             }(),
         400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusOf(get(c.target, alice)), c.status) << "GET " << c.target;
        EXPECT_EQ(statusOf(patch(c.target, R"({"x":1})", alice)), c.status) << "PATCH " << c.target;
        EXPECT_EQ(statusOf(server->client().Delete(c.target.c_str(), bearer(alice))), c.status)
            << "DELETE " << c.target;
    }
    EXPECT_EQ(bodyOf(get("/v1/db/users/" + b, bob)), (Json{{"secret", "bob's"}}));
}

// A 4096-byte limit makes the 5000-character string fail as too large (413). Five hundred levels
// of nesting fail as malformed (400), and so does a small array. The final read shows nothing was
// stored.
TEST_P(ServerApiTest, OversizeAndDeeplyNestedBodiesAreRefused) {
    config.maxBodyBytes = 4096;
    start();
    auto [alice, a] = signIn("alice");
    const std::string path = "/v1/db/users/" + a;
    EXPECT_EQ(statusOf(patch(path, R"({"x":")" + std::string(5000, 'x') + "\"}", alice)), 413);
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += R"({"a":)";
    deep += "1" + std::string(500, '}');
    EXPECT_EQ(statusOf(patch(path, deep, alice)), 400);
    EXPECT_EQ(statusOf(patch(path, R"({"list":[1,2]})", alice)), 400);
    EXPECT_EQ(bodyOf(get(path, alice)), Json());
}

// The forged cases are alg none, HS256 under the RSA key id, and a correct signature for the other
// provider's audience. Each must get 401 and no session token.
TEST_P(ServerApiTest, ForgedOrUnfitTokensDoNotSignIn) {
    start();
    const Json fresh = provider.claims("alice", kGoogleClient, clock.now());
    Json wrongAudience = fresh;
    wrongAudience["aud"] = kAppleClient;
    const std::string tokens[] = {
        provider.signWithHeader({{"alg", "none"}, {"kid", provider.rsaKid()}}, fresh),
        provider.signWithHeader({{"alg", "HS256"}, {"kid", provider.rsaKid()}}, fresh),
        provider.sign(wrongAudience),
    };
    for (const auto& token : tokens) {
        auto answer = post("/v1/auth/signin", {{"providerId", "google.com"}, {"idToken", token}});
        EXPECT_EQ(statusOf(answer), 401);
        EXPECT_FALSE(bodyOf(answer).contains("sessionToken"));
    }
    // A provider id that is not configured is a bad request (400), not an authentication failure.
    EXPECT_EQ(statusOf(post("/v1/auth/signin",
                            {{"providerId", "example.com"}, {"idToken", googleToken("a")}})),
              400);
}

// Signing in twice with one identity gives two sessions for the same uid. Signing out ends only
// the session used. Deleting the account ends the rest, and the next sign-in creates a new uid
// with empty data.
TEST_P(ServerApiTest, SessionsEndOnSignOutExpiryAndAccountDeletion) {
    start();
    auto [first, uid] = signIn("alice");
    auto [second, sameUid] = signIn("alice");
    ASSERT_EQ(uid, sameUid) << "one provider identity, one user";
    ASSERT_EQ(statusOf(patch("/v1/db/users/" + uid, R"({"b":1})", first)), 200);

    ASSERT_EQ(statusOf(post("/v1/auth/signout", Json::object(), first)), 200);
    EXPECT_EQ(statusOf(get("/v1/auth/user", first)), 401);
    EXPECT_EQ(statusOf(get("/v1/auth/user", second)), 200) << "other sessions live on";

    ASSERT_EQ(statusOf(server->client().Delete("/v1/auth/user", bearer(second))), 200);
    EXPECT_EQ(statusOf(get("/v1/auth/user", second)), 401);
    auto [again, newUid] = signIn("alice");
    EXPECT_NE(newUid, uid) << "a deleted account does not come back";
    EXPECT_EQ(bodyOf(get("/v1/db/users/" + newUid, again)), Json());

    // Advancing exactly sessionDays days in seconds must already expire the session; StorageTest
    // checks the same boundary on sessionUid.
    clock.advance(config.sessionDays * 86400);
    EXPECT_EQ(statusOf(get("/v1/auth/user", again)), 401);
}

TEST_P(ServerApiTest, LinkingAddsAProviderAndAnonymousUsersKeepTheirData) {
    start();
    // Anonymous sign-in needs no body fields and returns a user flagged isAnonymous.
    auto anonymous = bodyOf(post("/v1/auth/anonymous", Json::object()));
    const std::string session = anonymous.value("sessionToken", "");
    const std::string uid = anonymous["user"].value("uid", "");
    EXPECT_TRUE(anonymous["user"].value("isAnonymous", false));
    ASSERT_EQ(statusOf(patch("/v1/db/users/" + uid, R"({"kept":"yes"})", session)), 200);

    // Linking is called with the anonymous session, so the google.com identity joins that uid and
    // the user stops being anonymous.
    auto linked = post("/v1/auth/link",
                       {{"providerId", "google.com"}, {"idToken", googleToken("carol")}}, session);
    ASSERT_EQ(statusOf(linked), 200) << (linked ? linked->body : "");
    const Json user = bodyOf(linked)["user"];
    EXPECT_FALSE(user.value("isAnonymous", true));
    ASSERT_EQ(user["providerData"].size(), 1u);
    EXPECT_EQ(user["providerData"][0].value("providerId", ""), "google.com");
    // The expected email is the one TestIdentityProvider puts in the claims for this subject.
    EXPECT_EQ(user["providerData"][0].value("email", ""), "carol@example.org");

    // A later sign-in with the linked identity lands on the former anonymous uid and sees its
    // data.
    auto [carol, carolUid] = signIn("carol");
    EXPECT_EQ(carolUid, uid);
    EXPECT_EQ(bodyOf(get("/v1/db/users/" + uid, carol)), (Json{{"kept", "yes"}}));

    // Linking an identity that already belongs to another user is a conflict (409).
    auto [dave, daveUid] = signIn("dave");
    EXPECT_EQ(
        statusOf(post("/v1/auth/link",
                      {{"providerId", "google.com"}, {"idToken", googleToken("carol")}}, dave)),
        409);
}

// The apple.com form post carries an id token, a state and a user JSON field. The server answers
// 303 to the loopback port written before the dot in state, with a one-time code. The client
// redeems that code with the raw nonce, whose SHA-256 hex the token's claims must carry. A code
// works once, only with the matching nonce, and not 301 seconds later.
TEST_P(ServerApiTest, AppleFormPostReachesTheDesktopThroughAOneTimeCode) {
    start();
    const std::string rawNonce = "Zq3-._abcdefghijklmnopqrstuvxyz0";
    Json claims = provider.claims("apple-ann", kAppleClient, clock.now());
    claims["nonce"] = sha256Hex(rawNonce);
    auto redirect = [&] {
        return server->client().Post(
            "/v1/auth/redirect/apple.com",
            httplib::Params{
                {"id_token", provider.sign(claims, TestIdentityProvider::Signer::Es256)},
                {"state", "50123.xyz"},
                {"user", R"({"name":{"firstName":"Ann","lastName":"Lee"}})"}});
    };
    // Takes the text between "code=" and the first '&'. If there is no '&', find returns npos, the
    // length wraps to a huge value, and substr stops at the end of the string. Without a Location
    // header it returns an empty string.
    auto codeFrom = [](const httplib::Result& answer) {
        const std::string location = answer ? answer->get_header_value("Location") : "";
        const size_t start = location.find("code=");
        return start == std::string::npos
                   ? std::string()
                   : location.substr(start + 5, location.find('&') - start - 5);
    };

    auto answer = redirect();
    ASSERT_EQ(statusOf(answer), 303);
    EXPECT_EQ(answer->get_header_value("Location").rfind("http://127.0.0.1:50123/apple?code=", 0),
              0u);
    const std::string code = codeFrom(answer);
    auto signedIn = post("/v1/auth/code", {{"code", code}, {"rawNonce", rawNonce}});
    ASSERT_EQ(statusOf(signedIn), 200) << (signedIn ? signedIn->body : "");
    // The display name is built from the first and last names in the form's user field.
    EXPECT_EQ(bodyOf(signedIn)["user"].value("displayName", ""), "Ann Lee");
    EXPECT_EQ(statusOf(post("/v1/auth/code", {{"code", code}, {"rawNonce", rawNonce}})), 401)
        << "used once";

    const std::string second = codeFrom(redirect());
    EXPECT_EQ(statusOf(post("/v1/auth/code", {{"code", second}, {"rawNonce", "another nonce"}})),
              401);
    const std::string late = codeFrom(redirect());
    clock.advance(301);
    EXPECT_EQ(statusOf(post("/v1/auth/code", {{"code", late}, {"rawNonce", rawNonce}})), 401)
        << "expired";
}

// Here the code goes to /v1/auth/link with a session, so apple.com joins that account and
// providerData grows to two entries. Like sign-in codes, link codes need the right nonce and work
// only once. A fresh code used for sign-in then lands on the same uid.
TEST_P(ServerApiTest, AnAppleCodeLinksAppleToTheSignedInAccountOnce) {
    start();
    const std::string rawNonce = "Zq3-._abcdefghijklmnopqrstuvxyz0";
    Json claims = provider.claims("apple-ann", kAppleClient, clock.now());
    claims["nonce"] = sha256Hex(rawNonce);
    auto codeOfRedirect = [&] {
        auto answer = server->client().Post(
            "/v1/auth/redirect/apple.com",
            httplib::Params{{"id_token", provider.sign(claims)}, {"state", "50123.xyz"}});
        const std::string location = answer ? answer->get_header_value("Location") : "";
        const size_t start = location.find("code=") + 5;
        return location.substr(start, location.find('&') - start);
    };
    auto [session, uid] = signIn("ann");

    const std::string wrongNonce = codeOfRedirect();
    EXPECT_EQ(statusOf(post("/v1/auth/link", {{"code", wrongNonce}, {"rawNonce", "another"}}, session)),
              401);
    const std::string code = codeOfRedirect();
    auto linked = post("/v1/auth/link", {{"code", code}, {"rawNonce", rawNonce}}, session);
    ASSERT_EQ(statusOf(linked), 200) << (linked ? linked->body : "");
    const Json user = bodyOf(linked)["user"];
    EXPECT_EQ(user.value("uid", ""), uid);
    ASSERT_EQ(user["providerData"].size(), 2u);
    EXPECT_EQ(statusOf(post("/v1/auth/link", {{"code", code}, {"rawNonce", rawNonce}}, session)), 401)
        << "used once";

    auto signedIn = post("/v1/auth/code", {{"code", codeOfRedirect()}, {"rawNonce", rawNonce}});
    EXPECT_EQ(bodyOf(signedIn)["user"].value("uid", ""), uid);
}

// With a burst of 3, the fourth anonymous request is refused. So is a provider sign-in, which
// shows both endpoints draw on one per-client allowance. Advancing the clock by
// signInSecondsPerRequest restores room for one more request.
TEST_P(ServerApiTest, SignInIsRateLimitedPerClient) {
    config.signInBurst = 3;
    start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(post("/v1/auth/anonymous", Json::object())), 200);
    EXPECT_EQ(statusOf(post("/v1/auth/anonymous", Json::object())), 429);
    EXPECT_EQ(statusOf(post("/v1/auth/signin",
                            {{"providerId", "google.com"}, {"idToken", googleToken("a")}})),
              429);
    clock.advance(int64_t(config.signInSecondsPerRequest));
    EXPECT_EQ(statusOf(post("/v1/auth/anonymous", Json::object())), 200);
}

// A second InProcessServer on the same config shares the database. A write made through one server
// reads back through the other, and a sign-out on the second ends the session on the first.
TEST_P(ServerApiTest, ServersOverOneDatabaseShareSessionsAndData) {
    start();
    InProcessServer second(config, makeHttpFetcher(), clock.clock());
    auto [alice, a] = signIn("alice");
    ASSERT_EQ(statusOf(patch("/v1/db/users/" + a, R"({"from":"first"})", alice)), 200);
    auto other = second.client();
    auto read = other.Get(("/v1/db/users/" + a).c_str(), bearer(alice));
    EXPECT_EQ(statusOf(read), 200);
    EXPECT_EQ(bodyOf(read), (Json{{"from", "first"}}));
    ASSERT_EQ(statusOf(other.Post("/v1/auth/signout", bearer(alice), "{}", "application/json")),
              200);
    EXPECT_EQ(statusOf(get("/v1/auth/user", alice)), 401) << "signed out on one, out on all";
}

// With trustForwardedFor and a burst of 1, each distinct X-Forwarded-For client gets its own
// single request.
TEST_P(ServerApiTest, BehindATrustedProxyEachForwardedClientHasItsOwnLimit) {
    config.signInBurst = 1;
    config.trustForwardedFor = true;
    start();
    auto anonymousFrom = [&](const std::string& forwardedFor) {
        return statusOf(server->client().Post(
            "/v1/auth/anonymous", {{"X-Forwarded-For", forwardedFor}}, "{}", "application/json"));
    };
    EXPECT_EQ(anonymousFrom("203.0.113.7"), 200);
    EXPECT_EQ(anonymousFrom("203.0.113.7"), 429);
    EXPECT_EQ(anonymousFrom("198.51.100.9"), 200) << "another client behind the same proxy";
    // A client cannot escape its limit by sending its own X-Forwarded-For: the proxy appends
    // the real address last, and that is the one counted.
    EXPECT_EQ(anonymousFrom("10.9.9.9, 203.0.113.7"), 429);
}

// A raw socket sends headers promising a 100-byte body but sends only a few bytes. With two worker
// threads, another request is still served. The one-second read timeout must then make the server
// close the socket, and the partial PATCH must not be applied.
TEST_P(ServerApiTest, ASlowClientIsDroppedWhileOthersAreServed) {
    config.readTimeoutSeconds = 1;
    config.threads = 2;
    start();
    auto [alice, a] = signIn("alice");

    int slow = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string partial = "PATCH /v1/db/users/" + a +
                                " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + alice +
                                "\r\nContent-Length: 100\r\n\r\n{\"slow\":";
    ASSERT_EQ(send(slow, partial.data(), partial.size(), 0), ssize_t(partial.size()));

    EXPECT_EQ(statusOf(get("/v1/db/users/" + a, alice)), 200) << "served beside the slow client";

    // The server gives up on the silent client and closes its connection.
    pollfd watch{slow, POLLIN, 0};
    // poll reports the socket readable when data arrives or the peer closes it; 30 seconds bounds
    // the wait.
    ASSERT_EQ(poll(&watch, 1, 30000), 1) << "the slow client was never dropped";
    char buffer[512];
    ssize_t received;
    // Drains whatever the server sends before closing until recv stops returning data.
    while ((received = recv(slow, buffer, sizeof buffer, 0)) > 0) {
    }
    // Zero means an orderly close by the server, as opposed to -1 for an error.
    EXPECT_EQ(received, 0);
    close(slow);
    EXPECT_EQ(bodyOf(get("/v1/db/users/" + a, alice)), Json()) << "half a write is no write";
}

INSTANTIATE_TEST_SUITE_P(Storages, ServerApiTest,
                         ::testing::Values(StorageKind::Sqlite, StorageKind::Postgres),
                         storageName);

}  // namespace
}  // namespace tarnwick::cloud::testing
