// Renders the advanced timers tab offscreen into PNG files, on virtual time, in both themes:
// the grid idle, two timers running, arranging, the three editors and the emoji picker.
//   tarnwick_advanced_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "collections/FTAdvancedTimersCollection.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/advanced/FTCustomTimersViewController.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/emoji/EmojiPickerDialog.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr QSize kWindowSize(400, 720);
// Theme values are handed to both world.global->setTheme and Theme::applyToApplication; only kDark
// switches the file suffix to -dark.
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

// Writes directory/name.png as RGB888 at compression level 9, so any alpha is dropped, and prints
// wrote or FAILED with the path; the result is and-ed into main's exit status.
bool writePng(const QImage& image, const QString& directory, const QString& name) {
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    const bool ok = image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The tab with four timers, as a user who set them up would have it.
struct Scene {
    // The theme goes into the settings and onto the application before the registries, the
    // collection and the screen are built.
    explicit Scene(uint64_t theme) {
        world.global->setTheme(theme);
        Theme::applyToApplication(theme);
        world.deps.createTimerRegistries();
        collection = FTAdvancedTimersCollection::initWithCommonDeps(world.deps);
        const struct {
            const char* name;
            const char* emoji;
            // Seconds: a duration for the by-duration timers, and for the stand-up 9*3600+30*60 =
            // 34200, a 9:30 ending time counted from midnight.
            int64_t face;
            FTTimingMode mode;
        } timers[] = {
            {"Tea", "🍵", 180, FTTimingModeByDuration},
            {"Boiled eggs", "🥚", 420, FTTimingModeByDuration},
            {"Stand-up meeting", "🗓️", 9 * 3600 + 30 * 60, FTTimingModeByEndingTime},
            {"Pizza", "🍕", 12 * 60, FTTimingModeByDuration},
        };
        // Added in this order, so cardAt(0) is Tea, 1 is Boiled eggs, 2 is the stand-up and 3 is
        // Pizza, which main relies on.
        for (const auto& t : timers)
            collection->addTimer(QString::fromUtf8(t.name), t.mode, t.face,
                                 QString::fromUtf8(t.emoji));
        screen = new FTCustomTimersViewController(world.deps, collection);
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(kWindowSize);
        stack->show();
        settle();
    }
    // Runs only the virtual-time tasks already due, without moving time, then three rounds of
    // events so the layout and painting they queue are done.
    void settle() {
        world.loop->runDueTasks();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QImage grab() {
        settle();
        return stack->grab().toImage();
    }
    // The screen dimmed with `dialog` drawn over its middle, as a modal alert shows.
    QImage grabWithDialog(QWidget* dialog) {
        // Example: a 400x720 screen with a 300x200 dialog stays 400x720; a 500x200 dialog widens
        // the image to 516x720, with the screen centred and the side margins filled with the
        // background colour.
        const QImage screen = grab();
        settle();
        const QImage front = dialog->grab().toImage();
        // A dialog larger than the window shows whole, over the window's middle.
        QImage image(screen.size().expandedTo(front.size() + QSize(16, 16)), QImage::Format_RGB32);
        image.fill(Theme::colors(Theme::appearanceOf(screen_())).background);
        QPainter p(&image);
        QRect at(QPoint(0, 0), screen.size());
        at.moveCenter(image.rect().center());
        p.drawImage(at, screen);
        // Dims the screen and the margins alike; the dialog is drawn afterwards, so it stays
        // undimmed.
        p.fillRect(image.rect(), QColor(0, 0, 0, 90));
        QRect dialogAt(QPoint(0, 0), front.size());
        dialogAt.moveCenter(image.rect().center());
        p.drawImage(dialogAt, front);
        p.setPen(QColor(128, 128, 128));
        p.drawRect(dialogAt.adjusted(-1, -1, 0, 0));
        return image;
    }
    // Needed because the local image named screen in grabWithDialog hides the member.
    QWidget* screen_() const { return screen; }
    // Returns the first visible top-level widget with that object name, or nullptr; main then
    // skips that shot without marking a failure.
    QWidget* dialog(const char* name) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QLatin1String(name)) return top;
        return nullptr;
    }

    QuickTimerWorld world;
    std::shared_ptr<FTAdvancedTimersCollection> collection;
    FTCustomTimersViewController* screen = nullptr;
    std::unique_ptr<NavigationStack> stack;
};

}  // namespace

// Light first, then dark, each with a fresh Scene; exits 2 on a wrong argument count and 1 if any
// image failed to save.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_advanced_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The result is not checked: an unusable directory shows up as FAILED lines and exit status 1.
    QDir().mkpath(out);
    bool ok = true;
    for (uint64_t theme : {kLight, kDark}) {
        const QString suffix = theme == kDark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            Scene scene(theme);
            ok &= writePng(scene.grab(), out, QStringLiteral("advanced-idle") + suffix);

            // Two timers side by side, one of them in its repeats.
            auto eggs = scene.collection->profileForUUID(scene.collection->timerUUIDs().at(1));
            eggs->setEnableAutoRepeat(true);
            eggs->setAutoRepeatTotalCycles(3);
            scene.screen->didTapStartInCell(scene.screen->cardAt(0));
            scene.screen->didTapStartInCell(scene.screen->cardAt(1));
            // Forty-seven virtual seconds pass, so both cards show a countdown under way.
            scene.world.loop->advanceBy(47);
            ok &= writePng(scene.grab(), out, QStringLiteral("advanced-running") + suffix);
            // Both are stopped and one more second is run so the later shots show idle cards.
            scene.screen->didTapStopInCell(scene.screen->cardAt(0));
            scene.screen->didTapStopInCell(scene.screen->cardAt(1));
            scene.world.loop->advanceBy(1);

            scene.screen->didTapStartArranging();
            ok &= writePng(scene.grab(), out, QStringLiteral("advanced-arranging") + suffix);
            scene.screen->didTapDoneArranging();

            scene.screen->startEditingNameForCell(scene.screen->cardAt(0));
            if (QWidget* editor = scene.dialog("edit_name")) {
                ok &= writePng(scene.grabWithDialog(editor), out,
                               QStringLiteral("advanced-edit-name") + suffix);
                editor->close();
            }
            scene.screen->startEditingTimeForCell(scene.screen->cardAt(1));
            if (auto* editor = qobject_cast<FTTextFieldAlert*>(scene.dialog("edit_time"))) {
                // By the duration mask, 1230 shows as 1, 12, 1:23, then 12:30.
                QTest::keyClicks(editor->field(), "1230");
                ok &= writePng(scene.grabWithDialog(editor), out,
                               QStringLiteral("advanced-edit-duration") + suffix);
                editor->close();
            }
            scene.screen->startEditingTimeForCell(scene.screen->cardAt(2));
            if (auto* editor = qobject_cast<FTTextFieldAlert*>(scene.dialog("edit_time"))) {
                // On the target-time mask, 183 shows as 1-:--, 18:--, then 18:3-, a half-typed
                // time.
                QTest::keyClicks(editor->field(), "183");
                ok &= writePng(scene.grabWithDialog(editor), out,
                               QStringLiteral("advanced-edit-target-time") + suffix);
                editor->close();
            }
            scene.screen->didTapAddInCell();
            if (QWidget* question = scene.dialog("timing_mode_question")) {
                ok &= writePng(scene.grabWithDialog(question), out,
                               QStringLiteral("advanced-timing-mode") + suffix);
                question->close();
            }
            // The picker runs its own loop: grab it from inside, then close it.
            QTimer::singleShot(0, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* picker = qobject_cast<EmojiPickerDialog*>(top);
                    if (!picker || !picker->isVisible()) continue;
                    for (int i = 0; i < 5; ++i) QApplication::processEvents();
                    ok &= writePng(scene.grabWithDialog(picker), out,
                                   QStringLiteral("advanced-emoji-picker") + suffix);
                    picker->reject();
                }
            });
            scene.screen->startEditingEmojiForCell(scene.screen->cardAt(0));
        }
    }
    return ok ? 0 : 1;
}
