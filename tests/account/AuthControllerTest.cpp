#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "account/AuthController.h"
#include "account/KeychainSecretStore.h"
#include "account/SecureRandom.h"
#include "core/VirtualRunLoop.h"
#include "tests/account/AccountTestSupport.h"
#include "tests/account/FollowingBrowser.h"
#include "tests/account/TestAuthorizationServer.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/ServerProcess.h"
#include "tests/support/InMemorySecretStore.h"

namespace tarnwick {
namespace {

using testing::eventually;
using Json = nlohmann::json;

const std::string kGoogleClient = "tarnwick-desktop.apps.example";
const std::string kAppleClient = "me.tarnwick.signin";

// The real tarnwick-cloud on SQLite, trusting a test identity provider for both Google and
// Apple; the providers' browser pages; a browser that follows them; an in-memory secret store.
class AuthControllerTest : public ::testing::Test {
  protected:
    AuthControllerTest()
        : authorization(identities, kGoogleClient, kAppleClient),
          server({"--db", "sqlite:" + scratch.path() + "/cloud.db", "--provider",
                  "google.com " + identities.issuer() + " " + kGoogleClient, "--provider",
                  "apple.com " + identities.issuer() + " " + kAppleClient + " nonce"},
                 scratch.path() + "/server.log") {
        secretStore = &store;
    }

    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        controller = makeController();
    }

    AuthConfiguration configuration() const {
        AuthConfiguration c;
        c.serviceAddress = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        c.googleClientID = QString::fromStdString(kGoogleClient);
        c.appleClientID = QString::fromStdString(kAppleClient);
        const QString base = QString::fromStdString(authorization.base());
        c.googleAuthorizationEndpoint = QUrl(base + QStringLiteral("/google/authorize"));
        c.googleTokenEndpoint = QUrl(base + QStringLiteral("/google/token"));
        c.appleAuthorizationEndpoint = QUrl(base + QStringLiteral("/apple/authorize"));
        c.browserTimeoutSeconds = 300;
        return c;
    }

    std::unique_ptr<AuthController> makeController() {
        return std::make_unique<AuthController>(AuthController::Dependencies{
            loop, *secretStore, browser, random,
            [this] { return configurationOverride ? *configurationOverride : configuration(); }});
    }

    // Signs in through the browser as `subject` and waits for the named user.
    AuthUser signIn(SupportedProvider provider, const std::string& subject,
                    const std::string& name) {
        authorization.setPerson(subject, name);
        controller->signInWith(provider);
        EXPECT_TRUE(eventually([this] { return controller->cachedNamedUser().has_value(); }));
        return controller->cachedNamedUser().value_or(AuthUser{});
    }

    // A request to the service as another client would make it.
    httplib::Result service(const std::string& method, const std::string& path,
                            const std::string& token, const std::string& body = {}) {
        httplib::Client client("127.0.0.1", server.port());
        const httplib::Headers headers{{"Authorization", "Bearer " + token}};
        if (method == "GET") return client.Get(path, headers);
        if (method == "PATCH") return client.Patch(path, headers, body, "application/json");
        if (method == "DELETE") return client.Delete(path, headers);
        return client.Post(path, headers, body, "application/json");
    }
    int userStatus(const QString& token) {
        auto answer = service("GET", "/v1/auth/user", token.toStdString());
        return answer ? answer->status : -1;
    }
    std::string serverLog() const {
        std::ifstream file(scratch.path() + "/server.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    QCoreApplication& application = testing::accountTestApplication();  // before any QObject here
    cloud::testing::ScratchDirectory scratch;
    cloud::testing::TestIdentityProvider identities;
    testing::TestAuthorizationServer authorization;
    cloud::testing::ServerProcess server;
    VirtualRunLoop loop;
    testing::InMemorySecretStore store;
    SecretStore* secretStore = nullptr;
    testing::FollowingBrowser browser;
    SystemSecureRandom random;
    std::optional<AuthConfiguration> configurationOverride;
    std::unique_ptr<AuthController> controller;
};

TEST_F(AuthControllerTest, GoogleSignInRunsCodeAndPkceThroughTheBrowserAndKeepsTheServicesSession) {
    std::vector<std::optional<QString>> tokens;
    Subscription subscription =
        controller->tokenChanges().subscribe([&](const auto& t) { tokens.push_back(t); });

    authorization.setPerson("alice", "Alice Example");
    controller->signInWith(SupportedProvider::google);
    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrlQuery request(browser.opened[0]);
    EXPECT_EQ(request.queryItemValue(QStringLiteral("code_challenge_method")),
              QStringLiteral("S256"));
    ASSERT_TRUE(controller->currentNonce());
    EXPECT_EQ(request.queryItemValue(QStringLiteral("nonce")),
              hashedNonce(*controller->currentNonce()));
    EXPECT_TRUE(controller->isSigningIn());

    ASSERT_TRUE(eventually([&] { return controller->cachedNamedUser().has_value(); }));
    const AuthUser user = *controller->cachedNamedUser();
    EXPECT_EQ(displayNameOf(user), QStringLiteral("Alice Example"));
    ASSERT_TRUE(userHasProvider(user, SupportedProvider::google));
    EXPECT_FALSE(userHasProvider(user, SupportedProvider::apple));
    EXPECT_EQ(providerEntry(user, SupportedProvider::google)->email,
              QStringLiteral("alice@example.org"));
    EXPECT_EQ(browser.finishedStatus, 200);
    EXPECT_EQ(authorization.codesExchanged(), 1);
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_FALSE(controller->currentNonce());

    ASSERT_TRUE(controller->currentToken());
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], controller->currentToken());
    EXPECT_EQ(userStatus(*controller->currentToken()), 200);
    ASSERT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::secretStore; }));
    EXPECT_TRUE(
        store.secrets().value(QStringLiteral("session")).contains(*controller->currentToken()));
}

TEST_F(AuthControllerTest, AppleSignInGoesThroughTheServicesRedirectAndOneTimeCode) {
    const AuthUser user = signIn(SupportedProvider::apple, "bob", "Bob Builder");
    ASSERT_TRUE(userHasProvider(user, SupportedProvider::apple));
    // Apple tells the name only in its form_post; the service keeps it from there.
    EXPECT_EQ(displayNameOf(user), QStringLiteral("Bob Builder"));
    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrlQuery request(browser.opened[0]);
    EXPECT_EQ(request.queryItemValue(QStringLiteral("response_mode")), QStringLiteral("form_post"));
    EXPECT_TRUE(request.queryItemValue(QStringLiteral("redirect_uri"))
                    .endsWith(QStringLiteral("/v1/auth/redirect/apple.com")));
    EXPECT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::secretStore; }));
}

TEST_F(AuthControllerTest, LinkingTheOtherProviderAddsItToTheSameAccount) {
    struct Case {
        const char* name;
        SupportedProvider first, second;
        std::string person, personAtSecond;
    };
    const Case cases[] = {
        {"Apple by its one-time code to a Google account", SupportedProvider::google,
         SupportedProvider::apple, "alice", "alice-at-apple"},
        {"Google by its ID token to an Apple account", SupportedProvider::apple,
         SupportedProvider::google, "bob", "bob-at-google"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthUser first = signIn(c.first, c.person, "Someone");

        authorization.setPerson(c.personAtSecond, "Someone");
        controller->linkProvider(c.second);
        ASSERT_TRUE(controller->userToLinkTo());
        EXPECT_EQ(controller->userToLinkTo()->uid, first.uid);
        ASSERT_TRUE(
            eventually([&] { return userHasProvider(*controller->cachedNamedUser(), c.second); }));
        EXPECT_EQ(controller->cachedNamedUser()->uid, first.uid);
        EXPECT_TRUE(userHasProvider(*controller->cachedNamedUser(), c.first));
        EXPECT_FALSE(controller->userToLinkTo());

        // The linked provider now signs in to that account.
        controller->signOut();
        ASSERT_TRUE(eventually([&] { return !controller->cachedNamedUser(); }));
        EXPECT_EQ(signIn(c.second, c.personAtSecond, "").uid, first.uid);
        controller->signOut();
        ASSERT_TRUE(eventually([&] { return !controller->cachedNamedUser(); }));
    }
}

TEST_F(AuthControllerTest, AFailedLinkChangesNothingAndKeepsTheUserToLinkTo) {
    signIn(SupportedProvider::apple, "bob",
           "Bob Builder");  // bob's Apple identity has its own account
    controller->signOut();
    ASSERT_TRUE(eventually([&] { return !controller->cachedNamedUser(); }));
    const AuthUser alice = signIn(SupportedProvider::google, "alice", "Alice Example");

    authorization.setPerson("bob", "Bob Builder");
    controller->linkProvider(SupportedProvider::apple);
    ASSERT_TRUE(eventually(
        [&] { return serverLog().find("POST /v1/auth/link 409") != std::string::npos; }));
    eventually([] { return false; }, std::chrono::milliseconds(300));  // lets the answer arrive
    EXPECT_EQ(controller->cachedNamedUser(), alice);
    ASSERT_TRUE(controller->userToLinkTo());
    EXPECT_EQ(controller->userToLinkTo()->uid, alice.uid);
}

TEST_F(AuthControllerTest, SignOutEndsTheSessionHereAndAtTheService) {
    signIn(SupportedProvider::google, "alice", "Alice Example");
    const QString token = *controller->currentToken();
    ASSERT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::secretStore; }));
    controller->setUserToLinkTo(controller->cachedNamedUser());

    controller->signOut();
    ASSERT_TRUE(eventually([&] { return !controller->cachedNamedUser(); }));
    EXPECT_FALSE(controller->userToLinkTo());
    EXPECT_FALSE(controller->currentToken());
    EXPECT_EQ(controller->sessionKeeping(), SessionKeeping::none);
    EXPECT_TRUE(store.secrets().isEmpty());
    EXPECT_TRUE(eventually([&] { return userStatus(token) == 401; }));
}

TEST_F(AuthControllerTest, DeletingTheAccountRemovesItsBackupsAndTheAccountThenSignsOut) {
    const AuthUser alice = signIn(SupportedProvider::google, "alice", "Alice Example");
    const std::string token = controller->currentToken()->toStdString();
    const std::string backups = "/v1/db/users/" + alice.uid.toStdString() + "/backups";
    ASSERT_EQ(
        service("PATCH", backups, token, R"({"B1":{"uuid":"B1","timerCount":3,"chainCount":1}})")
            ->status,
        200);

    std::optional<bool> signedOut;
    controller->deleteAccount([&](bool done) { signedOut = done; });
    ASSERT_TRUE(eventually([&] { return signedOut.has_value(); }));
    EXPECT_TRUE(*signedOut);
    EXPECT_FALSE(controller->cachedNamedUser());
    EXPECT_TRUE(store.secrets().isEmpty());
    EXPECT_EQ(userStatus(QString::fromStdString(token)), 401);

    // The same person signing in again gets a new, empty account.
    const AuthUser again = signIn(SupportedProvider::google, "alice", "Alice Example");
    EXPECT_NE(again.uid, alice.uid);
    const auto listed = service("GET", "/v1/db/users/" + again.uid.toStdString() + "/backups",
                                controller->currentToken()->toStdString());
    EXPECT_EQ(Json::parse(listed->body), Json(nullptr));
}

TEST_F(AuthControllerTest, WhenTheBackupsCannotBeRemovedTheUserStaysSignedIn) {
    const AuthUser alice = signIn(SupportedProvider::google, "alice", "Alice Example");
    server.kill();
    std::optional<bool> signedOut;
    controller->deleteAccount([&](bool done) { signedOut = done; });
    ASSERT_TRUE(eventually([&] { return signedOut.has_value(); }));
    EXPECT_FALSE(*signedOut);
    EXPECT_EQ(controller->cachedNamedUser(), alice);
    EXPECT_TRUE(controller->currentToken());
}

TEST_F(AuthControllerTest, ANewRunTakesOverTheKeptSessionUnlessTheServiceEndedIt) {
    const AuthUser alice = signIn(SupportedProvider::google, "alice", "Alice Example");
    const QString token = *controller->currentToken();
    ASSERT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::secretStore; }));

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE(eventually([&] { return controller->cachedNamedUser().has_value(); }));
    EXPECT_EQ(controller->cachedNamedUser(), alice);
    EXPECT_EQ(controller->currentToken(), token);

    ASSERT_EQ(service("POST", "/v1/auth/signout", token.toStdString())->status, 200);
    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE(eventually(
        [&] { return controller->cachedNamedUser().has_value(); }));  // from the store first
    ASSERT_TRUE(
        eventually([&] { return !controller->cachedNamedUser(); }));  // then the service's word
    EXPECT_FALSE(controller->currentToken());
    EXPECT_TRUE(eventually([&] { return store.secrets().isEmpty(); }));
}

TEST_F(AuthControllerTest, WithoutASecretStoreTheUserIsSignedInForThisRunOnly) {
    store.setAvailable(false);
    signIn(SupportedProvider::google, "alice", "Alice Example");
    ASSERT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::thisRunOnly; }));
    EXPECT_EQ(userStatus(*controller->currentToken()), 200);

    controller->signOut();
    EXPECT_TRUE(eventually([&] { return !controller->cachedNamedUser(); }));
}

TEST_F(AuthControllerTest, ABrowserThatNeverComesBackEndsTheWaitAndChangesNothing) {
    browser.follows = false;
    controller->signInWith(SupportedProvider::google);
    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrl redirect(QUrlQuery(browser.opened[0])
                            .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_TRUE(controller->isSigningIn());
    loop.advanceBy(300);
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_FALSE(controller->currentNonce());
    EXPECT_FALSE(controller->cachedNamedUser());
    EXPECT_EQ(testing::httpRequest("GET", redirect).status, 0);  // the listener is closed
}

TEST_F(AuthControllerTest, ARedirectWithACodeTheProviderNeverIssuedDoesNotSignIn) {
    browser.follows = false;
    controller->signInWith(SupportedProvider::google);
    const QUrlQuery request(browser.opened.at(0));
    QUrl redirect(request.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    redirect.setQuery(QStringLiteral("code=made-up&state=") +
                      request.queryItemValue(QStringLiteral("state")));
    EXPECT_EQ(testing::httpRequest("GET", redirect).status, 200);
    ASSERT_TRUE(eventually([&] { return authorization.exchangesRefused() == 1; }));
    eventually([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(controller->cachedNamedUser());
    EXPECT_FALSE(controller->currentToken());
}

TEST_F(AuthControllerTest, NothingStartsWithoutAUsableConfiguration) {
    struct Case {
        const char* name;
        std::function<void(AuthConfiguration&)> change;
        SupportedProvider provider;
        const char* problem;
    };
    const Case cases[] = {
        {"no service address", [](AuthConfiguration& c) { c.serviceAddress = QUrl(); },
         SupportedProvider::google, "cloudServiceAddress"},
        {"plain http to another computer",
         [](AuthConfiguration& c) {
             c.serviceAddress = QUrl(QStringLiteral("http://backup.example.org"));
         },
         SupportedProvider::apple, "https"},
        {"no Google client", [](AuthConfiguration& c) { c.googleClientID.clear(); },
         SupportedProvider::google, "googleClientID"},
        {"no Apple client", [](AuthConfiguration& c) { c.appleClientID.clear(); },
         SupportedProvider::apple, "appleClientID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuthConfiguration changed = configuration();
        c.change(changed);
        configurationOverride = changed;
        const auto problem = controller->configurationProblem(c.provider);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->contains(QLatin1String(c.problem))) << problem->toStdString();
        controller->signInWith(c.provider);
        EXPECT_TRUE(browser.opened.empty());
        EXPECT_FALSE(controller->isSigningIn());
    }
}

// The desktop's real secret store where no secret service answers: a session bus of the
// test's own with nothing on it that could be started.
TEST_F(AuthControllerTest, WithNoSecretServiceOnTheBusTheSessionLastsThisRunOnly) {
    testing::BareSessionBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";

    KeychainSecretStore keychain(loop, QStringLiteral("Tarnwick test"));
    std::optional<SecretStoreStatus> written;
    keychain.write(QStringLiteral("probe"), QStringLiteral("x"),
                   [&](SecretStoreStatus s) { written = s; });
    ASSERT_TRUE(eventually([&] { return written.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(*written, SecretStoreStatus::unavailable);

    secretStore = &keychain;
    controller = makeController();
    controller->restoreSession();
    signIn(SupportedProvider::google, "alice", "Alice Example");
    ASSERT_TRUE(
        eventually([&] { return controller->sessionKeeping() == SessionKeeping::thisRunOnly; },
                   std::chrono::seconds(10)));
    EXPECT_EQ(userStatus(*controller->currentToken()), 200);
    controller.reset();
}

}  // namespace
}  // namespace tarnwick
