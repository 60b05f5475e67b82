// Renders the device owner's password dialog over the quick timer window, offscreen, at the
// window's default and smallest sizes in both themes:
//   tarnwick_authentication_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <cstdio>
#include <memory>

#include "screens/DeviceOwnerPasswordDialog.h"
#include "screens/FTSimpleTimerViewController.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Writes PNG screenshots of the password prompt over the quick timer screen at 400×760 in themes 2
// and 1 and at 320×560 in theme 2, and exits with 1 if any image fails. Each save builds a fresh
// QuickTimerWorld, sets the theme on the world and on the application, shows the screen in a
// NavigationStack and runs due tasks. It then opens the prompt, shows two service messages, asks a
// hidden question and types six characters. settle drains posted events five times so that show,
// layout and focus work lands before the grab. The dialog is grabbed on its own and painted onto
// the window image.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The window with the dialog centred over it, as a window manager places a window-modal dialog.
bool save(const QSize& windowSize, uint64_t theme, const QString& path) {
    QuickTimerWorld world;
    // The theme goes to both the world's settings and the application palette, so the screen and
    // the dialog match.
    world.global->setTheme(theme);
    Theme::applyToApplication(theme);
    auto* screen = new FTSimpleTimerViewController(world.deps);
    NavigationStack stack(screen);
    stack.resize(windowSize);
    stack.show();
    world.loop->runDueTasks();
    DeviceOwnerPasswordPrompt prompt(&stack);
    prompt.open(QStringLiteral("Authentication required to modify the timers."), QStringLiteral("ada"), [] {});
    prompt.showMessage(QStringLiteral("Place your finger on the fingerprint reader"), false);
    prompt.showMessage(QStringLiteral("Failed to match fingerprint"), true);
    prompt.ask(QStringLiteral("Password: "), false, [](SecretBytes) {});
    settle();
    for (QChar c : QStringLiteral("secret")) prompt.dialog()->field()->insert(c);
    settle();

    QImage image = stack.grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QPixmap dialog = prompt.dialog()->grab();
    QPainter painter(&image);
    // Horizontally centred, vertically a third of the way down: a 300×200 dialog on a 400×760
    // window lands at (50, 186).
    painter.drawPixmap((image.width() - dialog.width()) / 2, (image.height() - dialog.height()) / 3, dialog);
    // Theme 1 is the dark one, as main's calls show, so the outline is light on dark and dark on
    // light.
    painter.setPen(theme == 1 ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 60));
    painter.drawRect(QRect((image.width() - dialog.width()) / 2 - 1, (image.height() - dialog.height()) / 3 - 1,
                           dialog.width() + 1, dialog.height() + 1));
    painter.end();
    // A dialog wider than the window reports FAILED, and the short-circuit means no file is
    // written.
    const bool ok = dialog.width() <= windowSize.width() && image.save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_authentication_screenshots OUTPUT_DIRECTORY\n");
        // Exit status 2 for bad usage keeps it apart from 1, which means a screenshot failed.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    bool ok = true;
    ok &= save(QSize(400, 760), 2, out.filePath(QStringLiteral("authentication-dialog-light.png")));
    ok &= save(QSize(400, 760), 1, out.filePath(QStringLiteral("authentication-dialog-dark.png")));
    ok &= save(QSize(320, 560), 2, out.filePath(QStringLiteral("authentication-dialog-smallest.png")));
    return ok ? 0 : 1;
}
