// Renders the settings tab offscreen into PNG files, in the window at its default and its
// smallest size: the tab in light and dark, the developer screen and the help page.
//   tarnwick_app_settings_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "app/MainWindow.h"
#include "screens/account/AccountIcons.h"
#include "platform/linux/IcuLanguageDisplayNames.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/appsettings/FTAppSettingsViewController.h"
#include "screens/appsettings/FTHelpPage.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Theme codes passed to setTheme and Theme::applyToApplication; in the texts test themeName maps 1
// to Dark, 2 to Light and 0 to Follows System.
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

// The window with its tabs, the settings tab selected, in one theme and size.
struct Scene {
    // Builds the main window with five tabs, only the settings tab being a real screen in its
    // navigation stack, selects that tab, sizes and shows the window, then settles so the first
    // grab sees laid-out content. The window's initializer reads from the temporary directory,
    // which works only because directory is declared before window.
    Scene(uint64_t theme, QSize size) : window(directory.filePath(QStringLiteral("window.ini"))) {
        world.global->setTheme(theme);
        world.global->setFirstColdLaunchBuild(QStringLiteral("1"));
        Theme::applyToApplication(theme);
        const ThemeColors& colors = Theme::colors(Theme::appearanceForTheme(theme));
        FTAppSettingsEnvironment environment;
        // Fixed environment values keep every rendering the same: two active timers, a blank page
        // for location history and build number 1.
        environment.totalActiveTimerCount = Signal<int64_t>::just(2);
        environment.makeLocationHistoryPage = [] { return new QWidget; };
        environment.shortVersion = QStringLiteral(TARNWICK_VERSION);
        environment.buildNumber = QStringLiteral("1");
        screen = new FTAppSettingsViewController(world.deps, std::move(environment));
        stack = new NavigationStack(screen);
        TabBarController* tabs = window.tabs();
        tabs->addTab(new QWidget, QStringLiteral("Quick"), boltCircleIcon(false, colors.gray),
                     boltCircleIcon(true, colors.blue), QStringLiteral("tab_quick_timer"));
        tabs->addTab(new QWidget, QStringLiteral("Advanced"), cardGridIcon(false, colors.gray),
                     cardGridIcon(true, colors.blue), QStringLiteral("tab_advanced"));
        tabs->addTab(new QWidget, QStringLiteral("Chains"), linkCircleIcon(false, colors.gray),
                     linkCircleIcon(true, colors.blue), QStringLiteral("tab_chains"));
        // addTab returns the new tab's index, kept to select the settings tab below.
        const int index = tabs->addTab(stack, QStringLiteral("Settings"), FTAppSettingsViewController::tabIcon(false, colors.gray),
                                       FTAppSettingsViewController::tabIcon(true, colors.blue), QStringLiteral("tab_settings"));
        tabs->addTab(new QWidget, QStringLiteral("Account"), accountTabIcon(false, colors.gray),
                     accountTabIcon(true, colors.blue), QStringLiteral("tab_account"));
        tabs->setBadge(0, QStringLiteral("1"));
        tabs->setBadge(1, QStringLiteral("1"));
        tabs->setCurrentIndex(index);
        window.resize(size);
        window.show();
        settle();
    }
    // Runs the virtual loop's due tasks, then three rounds of Qt events so layouts and repaints
    // queued by those tasks are done.
    void settle() {
        world.loop->runDueTasks();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Settles, grabs the window, drops alpha by converting to RGB888 and writes OUT/NAME.png at
    // compression 9; prints wrote or FAILED with the path and returns whether saving worked.
    bool save(const QString& out, const QString& name) {
        settle();
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
        const QString path = QDir(out).filePath(name + QStringLiteral(".png"));
        const bool ok = image.save(path, "PNG", 9);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }

    QTemporaryDir directory;
    QuickTimerWorld world{{.languageDisplayNames = std::make_shared<IcuLanguageDisplayNames>()}};
    MainWindow window;
    FTAppSettingsViewController* screen = nullptr;
    NavigationStack* stack = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Exits with 2 when the output directory is missing; arguments past the first are ignored.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked; a directory that cannot be made shows up as FAILED
    // saves.
    QDir().mkpath(out);
    bool ok = true;
    // Each size runs the same five shots and the suffix tells them apart, e.g. app-settings-light
    // at the default size and app-settings-light-small at the minimum.
    const struct {
        QSize size;
        const char* suffix;
    } sizes[] = {{{MainWindow::kDefaultWidth, MainWindow::kDefaultHeight}, ""},
                 {{MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}, "-small"}};
    for (const auto& s : sizes) {
        const QString suffix = QString::fromLatin1(s.suffix);
        for (const uint64_t theme : {kLight, kDark}) {
            // A fresh Scene per shot, so no theme or navigation state carries over; each one is
            // destroyed at the end of its pass.
            Scene scene(theme, s.size);
            ok &= scene.save(out, QStringLiteral("app-settings-") + (theme == kDark ? "dark" : "light") + suffix);
        }
        {
            // The rest of the table: the clock, feedback, help and the version row.
            Scene scene(kDark, s.size);
            // Takes the first QScrollArea under the settings screen and scrolls to its maximum to
            // show the table's last rows.
            QScrollBar* bar = scene.screen->findChild<QScrollArea*>()->verticalScrollBar();
            bar->setValue(bar->maximum());
            ok &= scene.save(out, QStringLiteral("app-settings-end-dark") + suffix);
        }
        {
            Scene scene(kLight, s.size);
            // Developer mode is switched on before the version tap, so the tap leads to the
            // developer screen.
            scene.world.global->setDevModeEnabled(true);
            scene.screen->didTapVersionNumber();
            ok &= scene.save(out, QStringLiteral("app-settings-developer") + suffix);
        }
        {
            Scene scene(kLight, s.size);
            scene.screen->showHelp();
            ok &= scene.save(out, QStringLiteral("app-settings-help") + suffix);
        }
    }
    // Exit code 1 if any of the ten files failed to save.
    return ok ? 0 : 1;
}
