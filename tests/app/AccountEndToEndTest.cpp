// The Account tab as a user goes through it, in the application's real window (offscreen, at
// the default size, clicks at coordinates) against the real tarnwick-cloud on SQLite, with a
// test identity provider and its browser pages standing in for Google and Apple.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "account/AuthController.h"
#include "app/FTAppDelegate.h"
#include "app/MainWindow.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "collections/FTTimerChainsCollection.h"
#include "screens/NavigationStack.h"
#include "screens/account/AccountView.h"
#include "screens/account/BackupView.h"
#include "screens/advanced/FTCustomTimerCellView.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "screens/chains/FTTimerChainViewController.h"
#include "screens/table/FTTableViewCell.h"
#include "settings/FTUserDefaults.h"
#include "tests/account/FollowingBrowser.h"
#include "tests/account/TestAuthorizationServer.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/ServerProcess.h"
#include "tests/cloud/TestIdentityProvider.h"
#include "tests/support/Eventually.h"
#include "tests/support/ShellWindowTestSupport.h"

using namespace tarnwick;
using tarnwick::testing::clickCentre;
using tarnwick::testing::eventually;
using tarnwick::testing::settle;

namespace {

// The same client IDs go to the application's settings, the authorization server, and the
// service's --provider flags, so token audiences match everywhere.
const std::string kGoogleClient = "tarnwick-desktop.apps.example";
const std::string kAppleClient = "me.tarnwick.signin";
// Indices of buttons in the main window's tab bar, clicked by openTab.
constexpr int kAccountTab = 4;
constexpr int kAdvancedTab = 1;
constexpr int kChainsTab = 2;
// Upper bound for each wait on a round trip through the service or the browser.
constexpr auto kServiceAnswers = std::chrono::seconds(20);

QApplication& application() { return tarnwick::testing::offscreenApplicationWithoutDesktop("account_end_to_end_tests"); }



// The visible message box named `name` (a sheet over the window), or null.
QMessageBox* sheetNamed(const QString& name) {
    // First looks for a top-level box with that object name, then for one inside any top-level
    // window, such as a sheet parented to the window. Only visible boxes count.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->objectName() == name)
            return box;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (auto* box : top->findChildren<QMessageBox*>(name))
            if (box->isVisible()) return box;
    return nullptr;
}

// The number of database nodes the service keeps below users/<uid>, read from its SQLite file.
int serverNodesOfUser(const std::string& databaseFile, const QString& uid) {
    sqlite3* db = nullptr;
    // The handle is closed on failure too, because sqlite3_open_v2 can hand back a handle even
    // when opening fails.
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    // -1 reports a file or query failure, which differs from a count of 0 nodes.
    int count = -1;
    const std::string prefix = "users/" + uid.toStdString();
    // Matches the node users/<uid> itself and every path below users/<uid>/, but not a sibling
    // that merely starts the same. For uid "ab", users/ab/x counts and users/abc does not.
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM nodes WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 || '/'",
                           -1, &statement, nullptr) == SQLITE_OK) {
        // SQLITE_TRANSIENT makes SQLite copy the prefix text.
        sqlite3_bind_text(statement, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// How long each step of the story took, printed at the end (not checked: timing lives in bench/).
class StepClock {
  public:
    // Each call ends the previous step, so a step's time runs until the next step() or the
    // destructor.
    void step(const char* name) {
        finish();
        name_ = name;
        clock_.start();
    }
    ~StepClock() {
        finish();
        // Steps are printed in the order they began.
        for (const auto& [name, ms] : steps_) std::printf("[ step ] %-58s %6lld ms\n", name.c_str(), ms);
    }

  private:
    void finish() {
        // The first call has no pending name and records nothing.
        if (!name_.empty()) steps_.emplace_back(name_, clock_.elapsed());
        name_.clear();
    }
    std::string name_;
    QElapsedTimer clock_;
    std::vector<std::pair<std::string, qint64>> steps_;
};

// The service and the providers, then the application launched over them with its real
// services; the only stand-ins are the providers' endpoints and the browser that follows them.
class AccountEndToEnd : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so scratch and identities exist before
    // authorization and databaseFile. The service starts here, and SetUp checks its port with an
    // assertion, which a constructor cannot use.
    AccountEndToEnd()
        : authorization(identities, kGoogleClient, kAppleClient),
          databaseFile(scratch.path() + "/cloud.db") {
        startService(0);
    }

    void SetUp() override {
        // A port of zero or less means startService got no listening service.
        ASSERT_GT(port, 0) << "tarnwick-cloud did not start";
        ShellServiceOptions options;
        options.noAudio = true;
        const QString base = QString::fromStdString(authorization.base());
        // The browser and the three provider endpoints point at the test authorization server in
        // place of Google and Apple.
        options.providerStandIns.browser = browser;
        options.providerStandIns.googleAuthorizationEndpoint = QUrl(base + "/google/authorize");
        options.providerStandIns.googleTokenEndpoint = QUrl(base + "/google/token");
        options.providerStandIns.appleAuthorizationEndpoint = QUrl(base + "/apple/authorize");
        QString error;
        auto created = ShellServices::create(options, &error);
        ASSERT_TRUE(created) << error.toStdString();
        // The raw pointer is taken before `created` moves into the delegate, which then owns the
        // services.
        services = created.get();
        global = created->globalUserDefaults();
        // The ordinary settings a user enters (or sets with tarnwick --set).
        global->setCloudServiceAddress(QStringLiteral("http://127.0.0.1:%1").arg(port));
        global->setGoogleClientID(QString::fromStdString(kGoogleClient));
        global->setAppleClientID(QString::fromStdString(kAppleClient));
        // The delegate takes ownership of the services, and didFinishLaunching builds the window
        // used below.
        delegate = std::make_unique<FTAppDelegate>(std::move(created), &bus);
        delegate->didFinishLaunching({});
        window = delegate->window();
        // Clicks are made at coordinates, so the window is set to its default size before anything
        // is clicked.
        window->resize(MainWindow::kDefaultWidth, MainWindow::kDefaultHeight);
        settle();
    }

    void TearDown() override {
        // Running timers are stopped before the delegate is destroyed. settle() then flushes the
        // events the teardown left behind.
        if (delegate) delegate->stopAllActiveTimers();
        delegate.reset();
        settle();
    }

    // Starts tarnwick-cloud on the SQLite file, trusting the test provider for both Google and
    // Apple; `fixedPort` 0 picks a free one.
    void startService(int fixedPort) {
        // Every start uses the same database file, so a restarted service sees what the one before
        // it stored.
        std::vector<std::string> flags{
            "--db", "sqlite:" + databaseFile, "--provider", "google.com " + identities.issuer() + " " + kGoogleClient,
            "--provider", "apple.com " + identities.issuer() + " " + kAppleClient + " nonce"};
        // A fixed port lets a restarted service come back at the address the application already
        // uses.
        if (fixedPort > 0) flags.insert(flags.end(), {"--listen", "127.0.0.1:" + std::to_string(fixedPort)});
        // Assigning replaces, and so destroys, any ServerProcess held before.
        server = std::make_unique<cloud::testing::ServerProcess>(flags, scratch.path() + "/server.log");
        port = server->port();
    }

    AuthController& auth() { return services->authController(); }

    // The account tab's screens.
    NavigationStack* accountStack() { return window->findChild<NavigationStack*>("account_stack"); }
    // Null when the stack is missing or its root page is not an InternalAccountView.
    InternalAccountView* accountView() {
        NavigationStack* stack = accountStack();
        return stack ? qobject_cast<InternalAccountView*>(stack->rootPage()) : nullptr;
    }
    BackupView* backupView() {
        InternalAccountView* view = accountView();
        return view ? view->backupView() : nullptr;
    }
    // The row named `name` of the top page, scrolled into view; null while there is none.
    FTTableViewCell* row(const QString& name) {
        // A hidden cell counts as absent, so waits treat a row being rebuilt as not there yet.
        // Scrolling it into view first makes a click at its centre land on it.
        NavigationStack* stack = accountStack();
        if (!stack) return nullptr;
        QWidget* page = stack->topPage();
        auto* cell = page->findChild<FTTableViewCell*>(name);
        if (!cell || !cell->isVisible()) return nullptr;
        if (auto* scroll = page->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(cell, 0, 0);
        settle();
        return cell;
    }
    bool rowShows(const QString& name) {
        // Polls until the row appears or kServiceAnswers has passed.
        return eventually([&] { return row(name) != nullptr; }, kServiceAnswers);
    }
    void clickRow(const QString& name) {
        ASSERT_TRUE(rowShows(name)) << name.toStdString();
        clickCentre(row(name));
    }
    void openTab(int index) {
        // Clicks the tab button and then checks that the tab really switched.
        clickCentre(window->tabs()->button(index));
        ASSERT_EQ(window->tabs()->currentIndex(), index);
    }
    void grab(const char* name) {
        settle();
        // Files are named account-e2e-<name>.png in the directory given by TARNWICK_GRAB_DIR.
        window->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/account-e2e-%1.png").arg(name));
    }
    void goBack() {
        NavigationStack* stack = accountStack();
        ASSERT_TRUE(stack);
        clickCentre(stack->navigationBar()->backButton());
        // After going back, only the root page is left on the stack.
        ASSERT_EQ(stack->depth(), 1);
    }
    // Clicks the provider's sign-in button and waits for the signed-in account screen.
    void signInWith(const char* provider) {
        clickRow(QStringLiteral("sign_in_") + provider);
        // The account_name row appears only once signed in, so its arrival ends the wait.
        ASSERT_TRUE(rowShows(QStringLiteral("account_name"))) << "signed in with " << provider;
    }
    // The backups the Manage Backups screen lists.
    QList<FTTableViewCell*> listedBackups() {
        QList<FTTableViewCell*> listed;
        // Only visible cells named backup_... count, so cells hidden from an earlier list are left
        // out.
        if (BackupView* view = backupView())
            for (auto* cell : view->findChildren<FTTableViewCell*>())
                if (cell->objectName().startsWith("backup_") && cell->isVisible()) listed << cell;
        return listed;
    }
    // Backups the service holds for the signed-in user, read over its HTTP API with the session.
    int serverBackupCount() {
        // Returns -1 when there is no session or user, or when the request fails or answers other
        // than 200.
        const auto token = auth().currentToken();
        const auto user = auth().cachedNamedUser();
        if (!token || !user) return -1;
        httplib::Client client("127.0.0.1", port);
        auto answer = client.Get("/v1/db/users/" + user->uid.toStdString() + "/backups",
                                 httplib::Headers{{"Authorization", "Bearer " + token->toStdString()}});
        if (!answer || answer->status != 200) return -1;
        // Parsing without exceptions yields a discarded value on bad JSON instead of throwing, and
        // that value is counted as 0.
        const auto tree = nlohmann::json::parse(answer->body, nullptr, false);
        // The service answers one child key per backup.
        return tree.is_object() ? int(tree.size()) : 0;
    }

    QApplication& app = application();  // before any QObject here
    cloud::testing::ScratchDirectory scratch;
    cloud::testing::TestIdentityProvider identities;
    tarnwick::testing::TestAuthorizationServer authorization;
    const std::string databaseFile;
    std::unique_ptr<cloud::testing::ServerProcess> server;
    int port = -1;
    // Shared with the application's services through the options, so the test can flip `follows`
    // and read `opened`.
    std::shared_ptr<tarnwick::testing::FollowingBrowser> browser = std::make_shared<tarnwick::testing::FollowingBrowser>();
    ApplicationBusObject bus;
    ShellServices* services = nullptr;  // owned by the delegate
    std::shared_ptr<FTUserDefaults> global;
    std::unique_ptr<FTAppDelegate> delegate;
    MainWindow* window = nullptr;
};

TEST_F(AccountEndToEnd, SignInBackUpRestoreLinkSignOutAndDeleteTheAccount) {
    StepClock steps;
    ASSERT_TRUE(delegate);

    steps.step("1 sign in with Google from the Account tab");
    openTab(kAccountTab);
    ASSERT_TRUE(rowShows("sign_in_google"));
    grab("1-signed-out");
    // The person is set before the click, because the authorize step snapshots it into the grant.
    authorization.setPerson("alice", "Alice Example");
    // The browser has not come back yet: the screen says that it waits for it.
    browser->follows = false;
    clickRow("sign_in_google");
    ASSERT_TRUE(rowShows("signing_in"));
    grab("1-waiting-for-the-browser");
    // A second click starts the sign-in again, and this time the browser comes back.
    browser->follows = true;
    signInWith("google");
    // Two opens: the one left hanging and the one that completed.
    EXPECT_EQ(browser->opened.size(), 2u);
    EXPECT_FALSE(row("signing_in"));
    EXPECT_EQ(row("account_name")->detailText(), "Alice Example");
    ASSERT_TRUE(row("linked_google"));
    EXPECT_EQ(row("linked_google")->detailText(), "alice@example.org");
    EXPECT_TRUE(row("link_apple")) << "Apple is not linked yet";
    // Kept to check that later sign-ins land in the same account, and to count its nodes on the
    // server.
    const QString uid = auth().cachedNamedUser()->uid;
    // The screen rebuilt under the clicked row keeps the keyboard in the account screen (not
    // on a tab button, which would show a focus frame).
    EXPECT_TRUE(accountStack()->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    grab("1-signed-in");

    steps.step("2 three advanced timers and a chain, uploaded");
    auto advanced = delegate->advancedTimers();
    auto chains = delegate->timerChains();
    const int timersBefore = advanced->count();
    for (const char* name : {"Tea", "Eggs", "Bread"}) {
        const QString uuid = advanced->addTimer(FTTimingModeByDuration);
        advanced->profileForUUID(uuid)->setTimerName(QString::fromLatin1(name));
    }
    ASSERT_EQ(advanced->count(), timersBefore + 3);
    // Two timers added to chain 0 form one chain; chainCount also counts the empty slot after it.
    ASSERT_TRUE(chains->addTimer(0, FTTimingModeByDuration));
    ASSERT_TRUE(chains->addTimer(0, FTTimingModeByDuration));
    ASSERT_EQ(chains->chainCount(), 2) << "a chain and the empty slot after it";
    const QStringList timerUUIDs = advanced->timerUUIDs();

    openTab(kAccountTab);
    clickRow("manage_backups");
    ASSERT_TRUE(backupView());
    ASSERT_TRUE(rowShows("no_backups"));
    clickRow("upload_backup");
    ASSERT_TRUE(eventually([&] { return listedBackups().size() == 1; }, kServiceAnswers));
    ASSERT_TRUE(rowShows("upload_backup")) << "the upload has finished";
    // The subtitle counts chains without the empty slot, as offlineSubtitle does below.
    EXPECT_EQ(listedBackups().at(0)->detailText(), "3 advanced timers, 1 timer chains");
    EXPECT_EQ(serverBackupCount(), 1);
    grab("2-backup-listed");

    steps.step("3 delete locally, restore, see them back and start one");
    while (advanced->count() > 0) ASSERT_TRUE(advanced->deleteTimerAtIndex(0));
    ASSERT_TRUE(chains->deleteChainAt(0));
    ASSERT_EQ(chains->chainCount(), 1) << "only the empty slot";
    openTab(kAdvancedTab);
    EXPECT_FALSE(delegate->advancedTimersViewController()->cardAt(0));
    openTab(kAccountTab);
    ASSERT_EQ(listedBackups().size(), 1);
    // Clicking a listed backup opens a confirmation sheet instead of restoring at once.
    clickCentre(listedBackups().at(0));
    QMessageBox* sheet = sheetNamed("restore_sheet");
    ASSERT_TRUE(sheet) << "the restore asks first";
    sheet->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/account-e2e-3-restore-sheet.png"));
    clickCentre(sheet->findChild<QAbstractButton*>("restore_confirm"));
    // The restore brings back the same timer UUIDs in the same order, plus the chain and its empty
    // slot.
    EXPECT_EQ(advanced->timerUUIDs(), timerUUIDs);
    EXPECT_EQ(chains->chainCount(), 2);

    openTab(kAdvancedTab);
    FTCustomTimersViewController* advancedScreen = delegate->advancedTimersViewController();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(advancedScreen->cardAt(i)) << i;
        EXPECT_TRUE(advancedScreen->cardAt(i)->isVisible()) << i;
    }
    grab("3-advanced-restored");
    // Starting a restored timer shows it works and is not merely listed.
    clickCentre(advancedScreen->cardAt(0)->startOrStopButton());
    EXPECT_TRUE(advancedScreen->cardAt(0)->activeTimer()) << "a restored timer starts";
    EXPECT_EQ(delegate->activeTimerCount(), 1);

    openTab(kChainsTab);
    FTTimerChainViewController* chainsScreen = delegate->timerChainViewController();
    ASSERT_TRUE(chainsScreen->cardAt(0, 0));
    ASSERT_TRUE(chainsScreen->cardAt(0, 1));
    EXPECT_TRUE(chainsScreen->cardAt(0, 1)->isVisible());
    grab("3-chains-restored");
    clickCentre(chainsScreen->cardAt(0, 0)->startOrStopButton());
    EXPECT_TRUE(chainsScreen->cardAt(0, 0)->activeTimer()) << "the restored chain starts";
    // Stopped so that no timer runs on through the rest of the story.
    delegate->stopAllActiveTimers();

    steps.step("4 link Apple, sign out, sign in again and see the backups");
    openTab(kAccountTab);
    // The link and sign-out rows are on the root page, so the test leaves Manage Backups first.
    goBack();
    // Apple signs in as a different subject; linking must still keep the same uid.
    authorization.setPerson("alice.apple", "Alice Example");
    clickRow("link_apple");
    ASSERT_TRUE(rowShows("linked_apple"));
    EXPECT_TRUE(row("linked_google")) << "Google stays linked";
    EXPECT_EQ(auth().cachedNamedUser()->uid, uid) << "the same account";
    grab("4-both-linked");
    clickRow("sign_out");
    ASSERT_TRUE(rowShows("sign_in_google"));
    EXPECT_FALSE(auth().currentToken());
    // Back to the Google subject, so the sign-in returns to the same account.
    authorization.setPerson("alice", "Alice Example");
    signInWith("google");
    EXPECT_EQ(auth().cachedNamedUser()->uid, uid);
    EXPECT_TRUE(row("linked_apple"));
    clickRow("manage_backups");
    ASSERT_TRUE(eventually([&] { return listedBackups().size() == 1; }, kServiceAnswers));
    grab("4-backups-after-sign-in");

    steps.step("5 delete the account; the service keeps nothing of it");
    // Counted straight from the SQLite file, apart from the service's API.
    ASSERT_GT(serverNodesOfUser(databaseFile, uid), 0) << "the backup is on the server before";
    // Saved before the deletion, so the check afterwards can show the service refuses it.
    const QString oldToken = *auth().currentToken();
    goBack();
    clickRow("delete_account");
    QMessageBox* warning = sheetNamed("delete_account_sheet");
    ASSERT_TRUE(warning);
    warning->grab().save(QStringLiteral(TARNWICK_GRAB_DIR "/account-e2e-5-delete-warning.png"));
    clickCentre(warning->findChild<QAbstractButton*>("delete_account_confirm"));
    ASSERT_TRUE(rowShows("sign_in_google")) << "signed out after the deletion";
    // After the deletion, no node is left at users/<uid> or below it.
    EXPECT_EQ(serverNodesOfUser(databaseFile, uid), 0);
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Get("/v1/auth/user", httplib::Headers{{"Authorization", "Bearer " + oldToken.toStdString()}});
    ASSERT_TRUE(answer);
    // The token no longer authenticates: the service answers 401.
    EXPECT_EQ(answer->status, 401) << "the old session is gone with the account";
}

TEST_F(AccountEndToEnd, OfflineTheListShowsFromTheCacheAndAnUploadArrivesLater) {
    StepClock steps;
    ASSERT_TRUE(delegate);

    steps.step("6a sign in and upload a backup");
    openTab(kAccountTab);
    authorization.setPerson("bob", "Bob Example");
    signInWith("google");
    for (int i = 0; i < 3; ++i) delegate->advancedTimers()->addTimer(FTTimingModeByDuration);
    clickRow("manage_backups");
    clickRow("upload_backup");
    ASSERT_TRUE(eventually([&] { return listedBackups().size() == 1; }, kServiceAnswers));
    ASSERT_TRUE(rowShows("upload_backup"));
    ASSERT_EQ(serverBackupCount(), 1);

    steps.step("6b service stopped: the list from the cache, an upload offline");
    // Saved so the restarted service listens where the application already points.
    const int fixedPort = port;
    // Only the service stops; the application keeps its session and cache.
    server->kill();
    goBack();
    clickRow("manage_backups");
    // With no service answering, the one backup can only come from the local cache.
    ASSERT_TRUE(eventually([&] { return listedBackups().size() == 1; }, kServiceAnswers))
        << "the list shows from the local cache";
    grab("6-offline-list");
    delegate->advancedTimers()->addTimer(FTTimingModeByDuration);
    // Computed from the counts at upload time; chainCount() - 1 leaves out the empty slot.
    const QString offlineSubtitle = QStringLiteral("%1 advanced timers, %2 timer chains")
                                        .arg(delegate->advancedTimers()->count())
                                        .arg(delegate->timerChains()->chainCount() - 1);
    // Started while nothing listens. Step 6c checks that this backup reaches the service later.
    clickRow("upload_backup");
    grab("6-offline-upload");

    steps.step("6c service back on the same file and port: the upload arrives");
    // Restarts on the same database file and the same port.
    startService(fixedPort);
    ASSERT_EQ(port, fixedPort);
    goBack();
    clickRow("manage_backups");
    // Waits for the server to hold both backups first, then for the list to show them.
    ASSERT_TRUE(eventually([&] { return serverBackupCount() == 2; }, kServiceAnswers)) << "the offline upload arrived";
    ASSERT_TRUE(eventually([&] { return listedBackups().size() == 2; }, kServiceAnswers));
    QStringList subtitles;
    for (auto* cell : listedBackups()) subtitles << cell->detailText();
    // Checked with contains, because the test does not rely on the list's order.
    EXPECT_TRUE(subtitles.contains(offlineSubtitle)) << subtitles.join(" | ").toStdString();
    grab("6-back-online");
}

// First run, no service address: the setup form's footer tells the command that sets it from a
// terminal; pasted into a shell, that command works with the real program.
TEST_F(AccountEndToEnd, TheSetupFormsCommandSetsTheAddressFromATerminal) {
    ASSERT_TRUE(delegate);
    // With an empty address, the Account tab shows the setup form instead of sign-in.
    global->setCloudServiceAddress(QString());
    openTab(kAccountTab);
    ASSERT_TRUE(rowShows("setup_address"));
    grab("0-setup");
    QString command;
    // The command is the text between backticks in a visible label; if several labels match, the
    // last one wins.
    static const QRegularExpression backticked(QStringLiteral("`([^`]*)`"));
    for (auto* label : accountView()->findChildren<QLabel*>())
        if (const auto match = backticked.match(label->text()); label->isVisible() && match.hasMatch())
            command = match.captured(1);
    ASSERT_TRUE(command.startsWith("tarnwick --set ")) << command.toStdString();

    QTemporaryDir data;
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A temporary data directory keeps the shell's tarnwick from writing to the real settings.
    environment.insert("TARNWICK_DATA_DIR", data.path());
    // The built executable's directory is put first on PATH, so "tarnwick" in the command runs
    // that build.
    environment.insert("PATH", QFileInfo(QStringLiteral(TARNWICK_EXECUTABLE)).absolutePath() + ":" +
                                   environment.value("PATH"));
    // A session bus address that leads nowhere keeps the shell's tarnwick off the test's bus and
    // the user's bus.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    shell.setProcessEnvironment(environment);
    // The && runs --get only when --set succeeded, and --get prints the stored value.
    shell.start("/bin/sh", {"-c", command + " && tarnwick --get CloudServiceAddress"});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The value is printed JSON-quoted, so the expected output includes the quotes.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), "\"https://backup.example.org\"");
}

}  // namespace
