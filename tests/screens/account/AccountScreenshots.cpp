// Renders the account tab's states offscreen into PNG files, on virtual time:
//   tarnwick_account_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimeZone>
#include <cstdio>

#include "backup/DatabaseController.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/account/AccountView.h"
#include "screens/account/BackupView.h"
#include "settings/FTUserDefaults.h"
#include "tests/screens/account/FakeAccountSession.h"
#include "tests/support/FakeCloudDatabase.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The tab's page at the window's default size, below the window's tab bar.
constexpr QSize kWindowSize(400, 700);
// The smallest window the shell allows.
constexpr QSize kSmallestSize(320, 500);
// Theme values passed both to Theme and to the store's theme setting.
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

// Builds and shows the account screen as soon as it is constructed, so each screenshot gets a
// fresh screen. serviceSet false leaves the address empty and shows the setup form instead.
struct Scene {
    Scene(uint64_t theme, QSize size, bool serviceSet = true) {
        Theme::applyToApplication(theme);
        // The store keeps the same theme that is applied to the application.
        store->setTheme(theme);
        if (serviceSet) store->setCloudServiceAddress(QStringLiteral("https://backup.example.org"));
        AccountScreenDependencies deps{store, session, [this] { return backups; }, notifications};
        stack.reset(AccountView::create(deps));
        stack->resize(size);
        stack->show();
        settle();
    }
    void settle() {
        // Three rounds, so a database answer, the loop task it queues and the Qt events that
        // follow can all finish before a grab.
        for (int i = 0; i < 3; ++i) {
            db->drain();
            loop->runDueTasks();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    void signIn() {
        session->user.send(
            AuthUser{"u1", false, "", {{"google.com", "g-1", "Ada Lovelace", "ada@example.org"}}});
        settle();
    }
    void storeBackups(int count) {
        for (int i = 0; i < count; ++i) {
            // Backup i falls on day 1+i at hour 9+i, with i%3 chains and 3+i timers. For 10
            // backups the days run 1 to 10 and the hours 9 to 18. For example, i=2 gives 2 chains
            // and 5 timers.
            BackupModel backup{
                QStringLiteral("B%1").arg(i), QByteArray("payload"),
                QDateTime(QDate(2026, 12, 1 + i), QTime(9 + i, 30, 15), QTimeZone::utc()), i % 3,
                3 + i};
            db->setValue(QStringLiteral("users/u1/backups/") + backup.uuid,
                         backup.databaseRecord());
        }
    }
    BackupView* openBackups() {
        auto* account = qobject_cast<InternalAccountView*>(stack->rootPage());
        // The button's click() is called directly rather than clicked at window coordinates. The
        // scene must already be signed in so that the button is there.
        account->findChild<QAbstractButton*>(QStringLiteral("manage_backups"))->click();
        settle();
        return qobject_cast<BackupView*>(stack->topPage());
    }
    // The window with its open sheet drawn over it, centred near the top as a sheet shows.
    bool save(const QString& directory, const QString& name, QWidget* sheet = nullptr) {
        // Settles first, so the last changes are drawn before the grab.
        settle();
        QPixmap pixmap = stack->grab();
        if (sheet) {
            sheet->adjustSize();
            QPainter painter(&pixmap);
            // A translucent black fill dims the page under the sheet.
            painter.fillRect(pixmap.rect(), QColor(0, 0, 0, 60));
            // The sheet is a window of its own; drawn no wider than the page.
            QPixmap sheetPixmap = sheet->grab();
            // Leaves at least 12 pixels on each side. A sheet wider than the page minus 24 is
            // scaled down to that width.
            if (sheetPixmap.width() > pixmap.width() - 24)
                sheetPixmap = sheetPixmap.scaledToWidth(pixmap.width() - 24, Qt::SmoothTransformation);
            // Centred horizontally, 90 pixels from the top.
            painter.drawPixmap((pixmap.width() - sheetPixmap.width()) / 2, 90, sheetPixmap);
        }
        // RGB888 drops the alpha channel, so the PNG has no transparency.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
        const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
        const bool ok = image.save(path, "PNG", 9);
        // Each file is reported on stdout as written or failed.
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }

    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800000000.0);
    std::shared_ptr<FTUserDefaults> store =
        FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), loop);
    std::shared_ptr<FakeAccountSession> session = std::make_shared<FakeAccountSession>();
    std::shared_ptr<FakeCloudDatabase> db = std::make_shared<FakeCloudDatabase>();
    std::shared_ptr<BackupMainController> backups =
        std::make_shared<BackupMainController>(db, loop);
    Subject<QString> notifications;
    std::unique_ptr<NavigationStack> stack;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Exits with 2 unless exactly one output directory is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_account_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // Combined with &=, so every screenshot is still attempted after one fails.
    bool ok = true;

    for (uint64_t theme : {kLight, kDark}) {
        const QString suffix = theme == kDark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Scene scene(theme, kWindowSize, false);
            ok &= scene.save(out, QStringLiteral("account-setup-") + suffix);
        }
        {
            Scene scene(theme, kWindowSize);
            ok &= scene.save(out, QStringLiteral("account-signed-out-") + suffix);
        }
        {
            Scene scene(theme, kWindowSize);
            scene.signIn();
            ok &= scene.save(out, QStringLiteral("account-signed-in-") + suffix);
        }
        {
            Scene scene(theme, kWindowSize);
            // With signingIn true, the screen shows its waiting state.
            scene.session->signingIn.send(true);
            ok &= scene.save(out, QStringLiteral("account-waiting-for-browser-") + suffix);
        }
        {
            Scene scene(theme, kWindowSize);
            scene.signIn();
            scene.openBackups();
            ok &= scene.save(out, QStringLiteral("account-backups-empty-") + suffix);
        }
        {
            Scene scene(theme, kWindowSize);
            scene.storeBackups(3);
            scene.signIn();
            BackupView* view = scene.openBackups();
            // A click on a backup row opens the restore sheet, which the second save draws over
            // the page.
            view->findChild<QAbstractButton*>(QStringLiteral("backup_B1"))->click();
            scene.settle();
            // Deleted and shown under Recently Deleted.
            scene.backups->databaseController()->deleteBackup(QStringLiteral("B0"), {});
            scene.settle();
            ok &= scene.save(out, QStringLiteral("account-backups-") + suffix);
            ok &= scene.save(out, QStringLiteral("account-restore-sheet-") + suffix,
                             view->restoreSheet());
        }
    }
    {
        Scene scene(kLight, kSmallestSize);
        // Ten backups at the smallest window size: the limit state, with the disabled button and
        // the red footer.
        scene.storeBackups(10);
        scene.signIn();
        scene.openBackups();
        ok &= scene.save(out, QStringLiteral("account-backups-full-smallest"));
    }
    {
        Scene scene(kLight, kSmallestSize);
        // Sent before signing in, so the signed-in page shows the this-run-only footer.
        scene.session->keeping.send(SessionKeeping::thisRunOnly);
        scene.signIn();
        ok &= scene.save(out, QStringLiteral("account-this-run-only-smallest"));
    }
    // Exits with 1 when any file failed to save.
    return ok ? 0 : 1;
}
