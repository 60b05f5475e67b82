// Renders the quick timer's screens offscreen into PNG files, on virtual time:
//   tarnwick_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <functional>
#include <memory>

#include "screens/FTFullScreenViewController.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/FTSimpleTimerViewController.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "platform/linux/IcuLanguageDisplayNames.h"
#include "screens/NavigationStack.h"
#include "tests/support/QuickTimerTestSupport.h"
#include "screens/Theme.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A phone-like window: the quick timer under its navigation bar.
constexpr QSize kWindowSize(390, 720);
constexpr QSize kFullScreenSize(1280, 720);
// Tall enough for the whole timer settings screen.
constexpr QSize kSettingsWindowSize(390, 1180);
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

// One quick timer screen in its navigation stack over a fresh world, in one theme.
struct Scene {
    explicit Scene(uint64_t theme, uint64_t mode = 0) {
        world.global->setTheme(theme);
        world.global->setQuickTimerInputMode(mode);
        Theme::applyToApplication(theme);
        screen = new FTSimpleTimerViewController(world.deps);
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(kWindowSize);
        stack->show();
        settle();
    }
    void settle() {
        world.loop->runDueTasks();
        QApplication::processEvents();
    }
    bool save(const QString& directory, const QString& name) {
        settle();
        return writePng(stack->grab(), directory, name);
    }
    static bool writePng(const QPixmap& pixmap, const QString& directory, const QString& name) {
        // Opaque RGB keeps the files small.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
        const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
        const bool ok = image.save(path, "PNG", 9);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
        return ok;
    }

    // Language names from the locale data, as the program shows them.
    QuickTimerWorld world{{.languageDisplayNames = std::make_shared<IcuLanguageDisplayNames>()}};
    FTSimpleTimerViewController* screen = nullptr;
    std::unique_ptr<NavigationStack> stack;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;

    for (uint64_t theme : {kLight, kDark}) {
        const QString suffix = theme == kDark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Scene scene(theme, 0);
            ok &= scene.save(out, QStringLiteral("idle-shortcuts-") + suffix);
        }
        {
            Scene scene(theme, 1);
            ok &= scene.save(out, QStringLiteral("idle-keypad-") + suffix);
        }
    }
    {
        // Typed 1, 3, 0: the entry reads 01:30 and start is enabled.
        Scene scene(kLight, 1);
        for (int32_t key : {1, 3, 0}) scene.screen->timerDialView()->keypadEventReceived(key);
        ok &= scene.save(out, QStringLiteral("keypad-entry"));
    }
    {
        // The first second of the initial delay: red light.
        Scene scene(kDark, 0);
        scene.screen->quickTimer()->send(300);
        ok &= scene.save(out, QStringLiteral("initial-delay"));
    }
    {
        // Three cycles of one minute, 25 s into the first; titles show "﹢".
        Scene scene(kLight, 0);
        scene.world.global->setEnableAutoRepeat(true);
        scene.world.global->setAutoRepeatTotalCycles(3);
        scene.world.global->setSecondsBetweenAutoRepeats(5);
        scene.screen->quickTimer()->send(60);
        scene.world.loop->advanceBy(27);
        ok &= scene.save(out, QStringLiteral("running-repeats"));
    }
    {
        Scene scene(kDark, 0);
        scene.world.global->setEnableInitialDelay(false);
        scene.screen->quickTimer()->send(600);
        scene.world.loop->advanceBy(163);
        scene.screen->quickTimer()->pauseOrResume();
        ok &= scene.save(out, QStringLiteral("paused"));
    }
    {
        Scene scene(kLight, 0);
        scene.world.global->setEnableInitialDelay(false);
        scene.world.global->setOvertimeReminderInterval(30);
        scene.screen->quickTimer()->send(10);
        scene.world.loop->advanceBy(17);
        ok &= scene.save(out, QStringLiteral("overtime"));
    }
    {
        // A long press on the third button: the duration choices.
        Scene scene(kLight, 0);
        scene.screen->didLongPressedOnButton(scene.screen->timerDialView()->allTimeButtons().at(2));
        ok &= scene.save(out, QStringLiteral("edit-duration"));
    }
    for (uint64_t theme : {kDark, kLight}) {
        Scene scene(theme, 0);
        scene.world.global->setEnableInitialDelay(false);
        scene.screen->quickTimer()->send(3600);
        scene.world.loop->advanceBy(1234);
        FTFullScreenViewController view(scene.screen->timerModel(), scene.world.global, scene.screen);
        view.resize(kFullScreenSize);
        view.show();
        scene.settle();
        ok &= Scene::writePng(view.grab(), out,
                              theme == kDark ? QStringLiteral("full-screen-dark") : QStringLiteral("full-screen-light"));
    }
    // The timer settings screen and what it opens, in both themes.
    auto tapRow = [](Scene& scene, const char* name) {
        scene.stack->topPage()->findChild<FTTableViewCell*>(QString::fromLatin1(name))->click();
        scene.settle();
    };
    for (uint64_t theme : {kLight, kDark}) {
        const QString suffix = theme == kDark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            // The quick timer's, opened from the dial's settings button.
            Scene scene(theme, 0);
            scene.stack->resize(kSettingsWindowSize);
            scene.screen->timerDialView()->settingsButton()->click();
            ok &= scene.save(out, QStringLiteral("settings-quick-timer") + suffix);

            // The in-progress format list with a custom template stored.
            scene.world.global->setCustomReminderFormat(QStringLiteral("%3$@: %1$@ to go"), FTReminderCategoryRegular);
            scene.stack->resize(kWindowSize);
            tapRow(scene, "in_progress_format");
            ok &= scene.save(out, QStringLiteral("settings-format-list") + suffix);
            scene.stack->pop();
            scene.settle();

            // The frequency screen.
            tapRow(scene, "frequency");
            ok &= scene.save(out, QStringLiteral("settings-frequency") + suffix);
            scene.stack->pop();
            scene.settle();

            // The template editor, from choosing the custom format.
            tapRow(scene, "starting_format");
            auto* list = qobject_cast<FTMultipleChoiceController*>(scene.stack->topPage());
            list->didSelectRowAt(int(list->choiceValues().size()) - 1);
            ok &= scene.save(out, QStringLiteral("settings-template-editor") + suffix);
        }
        {
            // An advanced timer set by ending time: no Auto Repeat, no Tips, Count Upwards.
            Scene scene(theme, 0);
            scene.stack->resize(kSettingsWindowSize.width(), 900);
            auto profile = scene.world.global->timerUserDefaultsForUUID(QStringLiteral("advanced"));
            profile->setTimingMode(1);
            profile->setTimerName(QStringLiteral("Tea"));
            profile->setUserPreferredVoiceLanguage(QStringLiteral("de-DE"));
            scene.stack->push(new FTTimerSettingsViewController(scene.world.global, FTTimerCategoryAdvanced, profile,
                                                                QStringLiteral("advanced"), scene.world.deps));
            ok &= scene.save(out, QStringLiteral("settings-advanced-ending-time") + suffix);
        }
    }
    return ok ? 0 : 1;
}
