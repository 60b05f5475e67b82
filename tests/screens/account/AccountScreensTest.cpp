// The account tab as a user meets it: the account screen in its navigation stack at the
// window's real size, over a double of the sign-in, and backup management over the real
// database controller on the in-memory database double. Rows are reached by clicks at window
// coordinates, so a row that is hidden, covered or outside the window fails the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimeZone>

#include "backup/DatabaseController.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/account/AccountView.h"
#include "screens/account/BackupView.h"
#include "screens/table/FTTableViewCell.h"
#include "settings/FTUserDefaults.h"
#include "tests/screens/account/FakeAccountSession.h"
#include "tests/support/FakeCloudDatabase.h"

namespace tarnwick {
namespace {

using testing::FakeAccountSession;
using testing::FakeCloudDatabase;

// The user most tests sign in with. Its uid "u1" is the path segment storeBackups writes under.
// Its one provider entry supplies the name and address that the account_name and linked rows show.
AuthUser googleUser() {
    return {"u1", false, "", {{"google.com", "g-1", "Ada Lovelace", "ada@example.org"}}};
}

// The payload text depends on the uuid, and the time is UTC. The last two aggregate fields are
// chains, then timers, the reverse of this function's parameters: backupAt("NEW", 3000000, 3, 2)
// holds 2 chains and 3 timers, which the list shows as "3 advanced timers, 2 timer chains".
BackupModel backupAt(const QString& uuid, qint64 createdSeconds, int64_t timers = 1,
                     int64_t chains = 0) {
    return {uuid, QByteArray("payload of ") + uuid.toUtf8(),
            QDateTime::fromSecsSinceEpoch(createdSeconds, QTimeZone::utc()), chains, timers};
}

// Each test builds a fresh world, so no settings, database contents or window carry over. The
// settings store and the backup controller share one virtual loop, and its tasks run only inside
// settle.
struct AccountWorld {
    AccountWorld() {
        // The service address is set here so that open() shows the sign-in rows; a test wanting
        // the setup form clears it before open().
        Theme::applyToApplication(2);
        store->setCloudServiceAddress("http://127.0.0.1:8750");
        // Each notification is recorded together with the store's timer count at that moment. The
        // subscription is declared after both lists, so it is destroyed before the lists its
        // callback appends to.
        subscription = notifications.signal().subscribe([this](const QString& name) {
            posted << name;
            // What the store holds when the notification goes out.
            timersAtNotification << store->customTimerUUIDs().size();
        });
    }
    ~AccountWorld() {
        // Dialogs and menus are separate top-level windows, so they are closed here rather than
        // left to the stack.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) || qobject_cast<QMenu*>(top)) top->close();
        // The stack goes first. Settling afterwards runs the deferred deletions from the teardown
        // while the loop and the database double still exist, because members are destroyed only
        // after this body.
        stack.reset();
        settle();
    }

    void open() {
        // The backups function returns the one shared controller, so every backup page the screen
        // opens works on the same controller and database double.
        AccountScreenDependencies deps{store, session, [this] { return backups; }, notifications};
        stack.reset(AccountView::create(deps));
        stack->resize(400, 700);  // the default window less its tab bar
        // The stack is shown before settling because isVisible is false for unshown widgets, and
        // row() and click() both need visible cells.
        stack->show();
        settle();
    }
    // Lets the database double answer, runs what reached the main loop, then the Qt events.
    void settle() {
        // Three rounds let a chain of steps finish: a database answer, then a loop task, then the
        // Qt events it posts, then any new request those events make. A chain longer than three
        // rounds needs another settle call.
        for (int i = 0; i < 3; ++i) {
            db->drain();
            loop->runDueTasks();
            // Deferred deletes are sent explicitly so that cells replaced with deleteLater are
            // gone before row() searches. processEvents alone does not deliver them here.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    void signIn(AuthUser user = googleUser()) {
        // This reaches the screen the way a finished sign-in would, through the session's user
        // channel; the rows change only after settle.
        session->user.send(user);
        settle();
    }
    void storeBackups(const std::vector<BackupModel>& list) {
        // The backups are written straight into the double under uid u1, so callers do this before
        // open() and the first fetch lists them.
        for (const auto& b : list) db->setValue("users/u1/backups/" + b.uuid, b.databaseRecord());
    }
    // Signs in and opens Manage Backups through its row.
    BackupView* openBackups() {
        // Signs in only when the session reports no named user, so a test that signed in with
        // another user keeps that user.
        if (!session->cachedNamedUser()) signIn();
        click(row("manage_backups"));
        // Returns null when the click pushed no BackupView; callers assert on that.
        return qobject_cast<BackupView*>(stack->topPage());
    }

    FTTableViewCell* row(const QString& name) const {
        // Several cells can share a name, for example on a page below the top or a replaced cell
        // awaiting deletion. Only the first visible one is returned.
        for (auto* cell : stack->findChildren<FTTableViewCell*>(name))
            if (cell->isVisible()) return cell;
        return nullptr;
    }
    bool shows(const QString& name) const { return row(name) != nullptr; }
    // Rows are ordered by their y position in the stack, so tests compare the on-screen order, not
    // the creation order. Rows at the same y are ordered by name. An empty prefix matches every
    // visible cell.
    QStringList visibleRowsStartingWith(const QString& prefix) const {
        std::vector<std::pair<int, QString>> found;
        for (auto* cell : stack->findChildren<FTTableViewCell*>())
            if (cell->isVisible() && cell->objectName().startsWith(prefix))
                found.push_back({cell->mapTo(stack.get(), QPoint(0, 0)).y(), cell->objectName()});
        std::sort(found.begin(), found.end());
        QStringList names;
        for (const auto& [y, name] : found) names << name;
        return names;
    }
    FTTableViewController* top() const {
        // Null when the top page is not a table controller.
        return qobject_cast<FTTableViewController*>(stack->topPage());
    }

    // A press and release at the centre of `widget`, at the window's coordinates: the window
    // decides which widget is hit. Then the service answers, unless `answer` is false.
    void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, bool answer = true) {
        // A failed ASSERT ends only this helper. The test goes on but is marked failed.
        ASSERT_TRUE(widget);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QWidget* window = widget->window();
        const QPoint at = widget->mapTo(window, widget->rect().center());
        // Fails for a row whose centre lies outside the window, for example one pushed below 700
        // pixels.
        ASSERT_TRUE(window->rect().contains(at))
            << "outside the window: " << widget->objectName().toStdString();
        // childAt returns the topmost widget at that point. A label inside the cell counts as a
        // hit, while a sibling drawn over the cell does not. This is an EXPECT, so the click is
        // still sent and the test can see where it went.
        QWidget* hit = window->childAt(at);
        EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit))
            << widget->objectName().toStdString() << " is covered by " << (hit ? hit->objectName().toStdString() : "nothing");
        // The click goes to the window handle, so Qt routes it as it would a real click. A
        // disabled row receives it and does nothing.
        QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, at);
        // With answer false, only the Qt events run. Database answers and loop tasks stay queued,
        // so the test can look at the in-between state.
        if (answer)
            settle();
        else
            QApplication::processEvents();
    }
    void rightClick(QWidget* widget) {
        ASSERT_TRUE(widget);
        QWidget* window = widget->window();
        const QPoint local = widget->rect().center();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          widget->mapTo(window, local));
        // Offscreen windows get no context-menu event from the platform for a right click.
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &event);
        settle();
    }
    template <class T = QWidget>
    T* dialog(const char* name) const {
        // Only visible top-level windows count. The result is null when none has the name, or when
        // the one found is not a T.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String(name))
                return qobject_cast<T*>(w);
        return nullptr;
    }
    QAbstractButton* dialogButton(const char* dialogName, const char* buttonName) const {
        QWidget* d = dialog(dialogName);
        // Returns null when the dialog is not shown or has no such button, which the ASSERT in
        // click catches.
        return d ? d->findChild<QAbstractButton*>(QLatin1String(buttonName)) : nullptr;
    }
    void triggerMenuAction(const char* name) {
        QPointer<QMenu> menu = dialog<QMenu>("backup_menu");
        ASSERT_TRUE(menu) << "no context menu";
        QAction* action = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_TRUE(action) << name;
        // The click lands at the centre of the action's rectangle inside the menu, so the menu's
        // own click handling triggers it.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
        settle();
    }

    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800000000.0);
    std::shared_ptr<InMemoryUserDefaultsStorage> storage =
        std::make_shared<InMemoryUserDefaultsStorage>();
    // The store shares the world's loop, so its scheduled work also waits for settle.
    std::shared_ptr<FTUserDefaults> store = FTUserDefaults::initWithStorage(storage, loop);
    std::shared_ptr<FakeAccountSession> session = std::make_shared<FakeAccountSession>();
    std::shared_ptr<FakeCloudDatabase> db = std::make_shared<FakeCloudDatabase>();
    // The real controller runs over the database double, so each request is answered only when
    // settle drains the double.
    std::shared_ptr<BackupMainController> backups =
        std::make_shared<BackupMainController>(db, loop);
    Subject<QString> notifications;
    // Notification names in the order they were posted.
    QStringList posted;
    // Parallel to posted: entry i is the store's timer count when notification i went out.
    QList<qsizetype> timersAtNotification;
    Subscription subscription;
    // Declared last, so it is the first member destroyed.
    std::unique_ptr<NavigationStack> stack;
};

// --- the account screen ---------------------------------------------------------------------

TEST(AccountScreenTest, SignedOutOffersTheProvidersAndSwitchesWithTheSignedInUser) {
    AccountWorld w;
    // A problem text from the double marks that provider unusable, and the screen shows the text
    // as the row's detail.
    w.session->appleProblem = QStringLiteral("Sign in with Apple needs the setting appleClientID.");
    w.open();
    EXPECT_EQ(w.top()->windowTitle(), "Account");
    EXPECT_EQ(w.top()->headerTexts(), QStringList{"Sign-In Required"});
    EXPECT_TRUE(w.top()->footerTexts().contains(
        "Signing in allows you to perform cloud backup and restore."));
    ASSERT_TRUE(w.shows("sign_in_google"));
    EXPECT_EQ(w.row("sign_in_google")->title(), "Sign In with Google");
    EXPECT_EQ(w.row("sign_in_apple")->title(), "Sign In with Apple");
    // The provider that cannot be used says why and takes no click.
    EXPECT_FALSE(w.row("sign_in_apple")->isEnabled());
    EXPECT_EQ(w.row("sign_in_apple")->detailText(), *w.session->appleProblem);
    // The click is delivered to the disabled row. The calls checked two lines below show that only
    // the enabled provider's sign-in was requested.
    w.click(w.row("sign_in_apple"));
    w.click(w.row("sign_in_google"));
    EXPECT_EQ(w.session->calls, QStringList{"signIn google.com"});

    w.signIn();
    EXPECT_FALSE(w.shows("sign_in_google"));
    // An empty prefix lists every visible row from top to bottom, so this checks both the order
    // and that no other row shows.
    EXPECT_EQ(w.visibleRowsStartingWith(""),
              (QStringList{"manage_backups", "account_name", "link_apple", "linked_google",
                           "sign_out", "delete_account"}));
    EXPECT_EQ(w.top()->headerTexts(), QStringList{"Account"});
    EXPECT_EQ(w.row("account_name")->detailText(), "Ada Lovelace");
    EXPECT_EQ(w.row("linked_google")->title(), "Linked Google Account");
    EXPECT_EQ(w.row("linked_google")->detailText(), "ada@example.org");
    EXPECT_EQ(w.row("link_apple")->title(), "Link Apple Account");
    EXPECT_EQ(w.row("delete_account")->tint(), FTCellTint::Red);

    w.click(w.row("link_apple"));
    w.click(w.row("sign_out"));
    EXPECT_EQ(w.session->calls, (QStringList{"signIn google.com", "link apple.com", "signOut"}));
    // The signed-out state comes through the user channel, as the session would send it after
    // signOut. The screen switches back only then.
    w.session->user.send(std::nullopt);
    w.settle();
    EXPECT_TRUE(w.shows("sign_in_google"));
    EXPECT_FALSE(w.shows("sign_out"));
}

TEST(AccountScreenTest, ProvidersWithoutNamesOrAddressesShowUnknown) {
    AccountWorld w;
    w.open();
    // Both providers are linked with empty names and addresses. Each empty text shows "Unknown",
    // and no link row is offered for a provider that is already linked.
    w.signIn({"u2", false, "", {{"apple.com", "a-1", "", ""}, {"google.com", "g-1", "", ""}}});
    EXPECT_EQ(w.row("account_name")->detailText(), "Unknown");
    EXPECT_EQ(w.row("linked_apple")->detailText(), "Unknown");
    EXPECT_FALSE(w.shows("link_apple"));
    EXPECT_FALSE(w.shows("link_google"));
}

TEST(AccountScreenTest, WithoutAServiceAddressTheSetupFormStoresTheSettings) {
    AccountWorld w;
    // An empty address replaces the provider rows with the setup form.
    w.store->setCloudServiceAddress("");
    w.open();
    EXPECT_FALSE(w.shows("sign_in_google"));
    ASSERT_TRUE(w.shows("setup_address"));

    // An address the sign-in cannot use keeps the form up and says why.
    auto* address = w.row("setup_address")->findChild<QLineEdit*>("setup_address_field");
    ASSERT_TRUE(address);
    w.click(address);
    QTest::keyClicks(address, "ftp://backup.example.org");
    w.click(w.row("setup_save"));
    // The rejected address is still stored, yet the form stays up.
    EXPECT_EQ(w.store->cloudServiceAddress(), "ftp://backup.example.org");
    ASSERT_TRUE(w.shows("setup_address"));

    // The field is looked up again after saving, since the form may have been rebuilt.
    address = w.row("setup_address")->findChild<QLineEdit*>("setup_address_field");
    address->clear();
    w.click(address);
    // The surrounding spaces are trimmed before storing, as the address check after Save expects.
    QTest::keyClicks(address, " https://backup.example.org ");
    auto* google = w.row("setup_google")->findChild<QLineEdit*>("setup_google_field");
    w.click(google);
    QTest::keyClicks(google, "1234.apps.example");
    w.click(w.row("setup_save"));
    EXPECT_EQ(w.store->cloudServiceAddress(), "https://backup.example.org");
    EXPECT_EQ(w.store->googleClientID(), "1234.apps.example");
    EXPECT_FALSE(w.shows("setup_address"));
    ASSERT_TRUE(w.shows("sign_in_google"));
    // After a valid save the form gives way to the sign-in rows, and the service row shows the
    // stored address.
    EXPECT_EQ(w.row("service_row")->detailText(), "https://backup.example.org");

    // The service row opens the form again.
    w.click(w.row("service_row"));
    EXPECT_TRUE(w.shows("setup_address"));
}

TEST(AccountScreenTest, SaysSignedInForThisRunOnlyWhenNoSecretStoreKeepsTheSession) {
    AccountWorld w;
    w.open();
    w.signIn();
    const auto thisRunOnly = [&w] {
        // True when any footer carries the this-run-only notice.
        for (const QString& footer : w.top()->footerTexts())
            if (footer.contains("for this run only")) return true;
        return false;
    };
    // The keeping state reaches the screen through its own channel, separate from the user
    // channel, and takes effect after settle.
    w.session->keeping.send(SessionKeeping::secretStore);
    w.settle();
    EXPECT_FALSE(thisRunOnly());
    w.session->keeping.send(SessionKeeping::thisRunOnly);
    w.settle();
    EXPECT_TRUE(thisRunOnly());
}

TEST(AccountScreenTest, DeleteAccountRunsOnlyAfterTheWarningIsConfirmed) {
    AccountWorld w;
    w.open();
    w.signIn();
    w.click(w.row("delete_account"));
    auto* sheet = w.dialog<QMessageBox>("delete_account_sheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), "Delete Account");
    EXPECT_EQ(sheet->informativeText(),
              "All your existing backups will be deleted together with the account.");
    // Cancelling closes the sheet without calling the session.
    w.click(w.dialogButton("delete_account_sheet", "delete_account_cancel"));
    EXPECT_TRUE(w.session->calls.isEmpty());

    w.click(w.row("delete_account"));
    w.click(w.dialogButton("delete_account_sheet", "delete_account_confirm"));
    EXPECT_EQ(w.session->calls, QStringList{"deleteAccount"});
}

TEST(AccountScreenTest, SigningOutLeavesBackupManagement) {
    AccountWorld w;
    w.open();
    ASSERT_TRUE(w.openBackups());
    // The backup page sits on top of the account root, at depth 2.
    EXPECT_EQ(w.stack->depth(), 2);
    w.session->user.send(std::nullopt);
    w.settle();
    // Signing out pops back to the root page.
    EXPECT_EQ(w.stack->depth(), 1);
    EXPECT_TRUE(w.shows("sign_in_google"));
}

// --- backup management -----------------------------------------------------------------------

TEST(BackupScreenTest, ListsTheLoadedBackupsNewestFirstWithTheirCounts) {
    AccountWorld w;
    // The backups are stored out of time order. The list sorts them newest first: NEW at 3000000,
    // MID at 2000000, OLD at 1000000. MID keeps the defaults of 1 timer and 0 chains.
    w.storeBackups(
        {backupAt("OLD", 1000000, 1, 0), backupAt("NEW", 3000000, 3, 2), backupAt("MID", 2000000)});
    w.open();
    BackupView* view = w.openBackups();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->windowTitle(), "Manage Backups");
    EXPECT_EQ(w.visibleRowsStartingWith("backup_"),
              (QStringList{"backup_NEW", "backup_MID", "backup_OLD"}));
    EXPECT_EQ(w.row("backup_NEW")->detailText(), "3 advanced timers, 2 timer chains");
    // The title is the UTC creation time passed through backupDateText.
    EXPECT_EQ(w.row("backup_NEW")->title(),
              backupDateText(QDateTime::fromSecsSinceEpoch(3000000, QTimeZone::utc())));
    EXPECT_EQ(w.row("backup_NEW")->toolTip(), "Tap to restore from this backup");
    EXPECT_EQ(view->headerTexts(), QStringList{"Uploaded Backups"});
    EXPECT_EQ(view->footerTexts(),
              (QStringList{"A backup includes all adavanced timers and all timer chains.",
                           "You can upload a maximum of 10 backups."}));
}

TEST(BackupScreenTest, AnEmptyListSaysSo) {
    AccountWorld w;
    w.open();
    w.openBackups();
    ASSERT_TRUE(w.shows("no_backups"));
    EXPECT_EQ(w.row("no_backups")->title(), "No Uploaded Backups");
    EXPECT_TRUE(w.row("upload_backup")->isEnabled());
}

TEST(BackupScreenTest, TheUploadButtonAndFooterFollowTheTenBackupLimit) {
    struct Case {
        int count;
        bool uploadEnabled;
        const char* footer;
        bool red;
    };
    // 9 backups are one below the limit and 10 reach it. Each is created one second apart,
    // starting at 1000000.
    for (const Case& c :
         {Case{9, true, "You can upload a maximum of 10 backups.", false},
          Case{10, false, "You have reached the maximum number of backups.", true}}) {
        SCOPED_TRACE(c.count);
        AccountWorld w;
        std::vector<BackupModel> list;
        for (int i = 0; i < c.count; ++i)
            list.push_back(backupAt(QStringLiteral("B%1").arg(i), 1000000 + i));
        w.storeBackups(list);
        w.open();
        BackupView* view = w.openBackups();
        ASSERT_TRUE(view);
        EXPECT_EQ(w.visibleRowsStartingWith("backup_").size(), c.count);
        EXPECT_EQ(w.row("upload_backup")->isEnabled(), c.uploadEnabled);
        EXPECT_EQ(view->footerTexts().value(1), c.footer);
        // footer_1 is the second footer, the line about the limit; it turns red only at the limit.
        auto* footer = view->findChild<QLabel*>("footer_1");
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->palette().color(QPalette::WindowText) == Theme::colorsFor(view).red,
                  c.red);

        // A click on the button uploads only below the limit.
        w.store->setCustomTimerUUIDs({"T1"});
        w.click(w.row("upload_backup"));
        // 9 rows grow to 10, while 10 stays 10 because the disabled button ignores the click.
        EXPECT_EQ(w.visibleRowsStartingWith("backup_").size(), c.count + (c.uploadEnabled ? 1 : 0));
    }
}

TEST(BackupScreenTest, UploadShowsProgressUntilTheServiceAnswersThenListsTheBackup) {
    AccountWorld w;
    w.store->setCustomTimerUUIDs({"T1", "T2", "T3"});
    // Three chain lists, one of them empty. The detail expected below counts two chains.
    w.store->setTimerChains({QVariantList{"C1"}, QVariantList{"C2"}, QVariantList{}});
    w.open();
    BackupView* view = w.openBackups();
    ASSERT_TRUE(view);
    // The click goes through without settling, so the database double still holds the write.
    w.click(w.row("upload_backup"), Qt::LeftButton, false);
    // The click ran the upload; the answer has not been let through yet.
    EXPECT_TRUE(view->isUploadingBackup());
    EXPECT_TRUE(w.shows("upload_progress"));
    EXPECT_FALSE(w.shows("upload_backup"));
    w.settle();
    EXPECT_FALSE(view->isUploadingBackup());
    EXPECT_TRUE(w.shows("upload_backup"));
    const QStringList rows = w.visibleRowsStartingWith("backup_");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(w.row(rows[0])->detailText(), "3 advanced timers, 2 timer chains");
    // Exactly one record now sits under users/u1/backups in the double.
    EXPECT_EQ(w.db->tree()
                  .toMap()
                  .value("users")
                  .toMap()
                  .value("u1")
                  .toMap()
                  .value("backups")
                  .toMap()
                  .size(),
              1);
}

TEST(BackupScreenTest, AFailedUploadEndsTheProgressAndListsNothing) {
    AccountWorld w;
    w.store->setCustomTimerUUIDs({"T1"});
    // Every write to the double fails from here on, including the upload.
    w.db->failWrites = true;
    w.open();
    BackupView* view = w.openBackups();
    w.click(w.row("upload_backup"));
    // A second settle lets the failure finish travelling back to the page.
    w.settle();
    EXPECT_FALSE(view->isUploadingBackup());
    EXPECT_TRUE(w.shows("no_backups"));
}

TEST(BackupScreenTest, DeletedBackupGoesToRecentlyDeletedAndATapUndeletesIt) {
    AccountWorld w;
    w.storeBackups({backupAt("OLD", 1000000), backupAt("NEW", 2000000)});
    w.open();
    BackupView* view = w.openBackups();
    ASSERT_TRUE(view);
    const auto storedUUIDs = [&w] {
        return w.db->tree().toMap().value("users").toMap().value("u1").toMap().value("backups").toMap().keys();
    };

    // The Delete key on the focused newest backup.
    w.row("backup_NEW")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.row("backup_NEW"), Qt::Key_Delete);
    w.settle();
    EXPECT_EQ(w.visibleRowsStartingWith("backup_"), QStringList{"backup_OLD"});
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), QStringList{"deleted_NEW"});
    EXPECT_EQ(view->headerTexts(), (QStringList{"Uploaded Backups", "Recently Deleted"}));
    EXPECT_EQ(view->footerTexts().value(2), "Tap to undelete.");
    // The deletion also removed the record from the database double.
    EXPECT_EQ(storedUUIDs(), QStringList{"OLD"});

    // The next deleted one joins at the top of Recently Deleted.
    w.row("backup_OLD")->setFocus(Qt::TabFocusReason);
    // Backspace deletes just as Delete does.
    QTest::keyClick(w.row("backup_OLD"), Qt::Key_Backspace);
    w.settle();
    EXPECT_TRUE(w.shows("no_backups"));
    // The newer deletion sits above the earlier one.
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), (QStringList{"deleted_OLD", "deleted_NEW"}));

    // A tap uploads it again under the same uuid.
    w.click(w.row("deleted_NEW"));
    EXPECT_EQ(w.visibleRowsStartingWith("backup_"), QStringList{"backup_NEW"});
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), QStringList{"deleted_OLD"});
    EXPECT_EQ(storedUUIDs(), QStringList{"NEW"});
}

TEST(BackupScreenTest, TheContextMenuDeletesABackup) {
    AccountWorld w;
    w.storeBackups({backupAt("OLD", 1000000), backupAt("NEW", 2000000)});
    w.open();
    w.openBackups();
    // Opens the row's context menu, which triggerMenuAction then finds among the top-level
    // windows.
    w.rightClick(w.row("backup_OLD"));
    w.triggerMenuAction("backup_menu_delete");
    EXPECT_EQ(w.visibleRowsStartingWith("backup_"), QStringList{"backup_NEW"});
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), QStringList{"deleted_OLD"});
}

TEST(BackupScreenTest, AFailedDeleteKeepsTheBackupUnderRecentlyDeleted) {
    AccountWorld w;
    w.storeBackups({backupAt("ONLY", 1000000)});
    w.open();
    w.openBackups();
    // Writes are made to fail only after the list has loaded, so the backup is shown first.
    w.db->failWrites = true;
    w.row("backup_ONLY")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.row("backup_ONLY"), Qt::Key_Delete);
    w.settle();
    // Even a failed delete moves the row under Recently Deleted.
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), QStringList{"deleted_ONLY"});
    // A failed undelete leaves it there too.
    w.click(w.row("deleted_ONLY"));
    EXPECT_EQ(w.visibleRowsStartingWith("deleted_"), QStringList{"deleted_ONLY"});
    EXPECT_TRUE(w.shows("no_backups"));
}

TEST(BackupScreenTest, CancellingTheRestoreSheetPostsNothingAndChangesNothing) {
    AccountWorld w;
    w.store->setCustomTimerUUIDs({"T1", "T2", "T3"});
    w.open();
    w.openBackups();
    w.click(w.row("upload_backup"));
    w.settle();
    // The store is changed after the upload, so any restore would show in customTimerUUIDs.
    w.store->setCustomTimerUUIDs({"OTHER"});

    // With no backup rows, value(0) is empty, row("") is null, and click's ASSERT fails.
    const QString row = w.visibleRowsStartingWith("backup_").value(0);
    w.click(w.row(row));
    auto* sheet = w.dialog<QMessageBox>("restore_sheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(),
              "All your existing advanced timers and timer chains will be replaced with the ones "
              "from this backup.");
    w.click(w.dialogButton("restore_sheet", "restore_cancel"));
    EXPECT_TRUE(w.posted.isEmpty());
    EXPECT_EQ(w.store->customTimerUUIDs(), QVariantList{"OTHER"});
    // Cancelling also clears the pending-restore state.
    EXPECT_FALSE(qobject_cast<BackupView*>(w.stack->topPage())->attemptingToRestoreBackup());
}

TEST(BackupScreenTest, ConfirmedRestoreReplacesTheTimersBetweenTheTwoNotifications) {
    AccountWorld w;
    w.store->setCustomTimerUUIDs({"T1", "T2", "T3"});
    w.open();
    w.openBackups();
    w.click(w.row("upload_backup"));
    w.settle();
    w.store->setCustomTimerUUIDs({"OTHER"});

    // Through the context menu this time.
    w.rightClick(w.row(w.visibleRowsStartingWith("backup_").value(0)));
    w.triggerMenuAction("backup_menu_restore");
    w.click(w.dialogButton("restore_sheet", "restore_confirm"));
    // The page posts two notifications, one before the restore and one after, in that order.
    EXPECT_EQ(w.posted,
              (QStringList{"com.kestrelle.WillRestoreBackup", "com.kestrelle.DidRestoreBackup"}));
    // Timers are stopped over the old lists and reloaded from the restored ones.
    EXPECT_EQ(w.timersAtNotification, (QList<qsizetype>{1, 3}));
    EXPECT_EQ(w.store->customTimerUUIDs(), (QVariantList{"T1", "T2", "T3"}));
}

}  // namespace
}  // namespace tarnwick
