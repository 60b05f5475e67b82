// Renders the timer chains tab offscreen into PNG files, on virtual time, in both themes: the
// chains idle (default and smallest window, and scrolled to the end), a chain running mid hand-over with its link lit,
// editing mode, and the repeat list.
//   tarnwick_chains_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>

#include "collections/FTTimerChainsCollection.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/chains/FTTimerChainViewController.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

bool writePng(const QImage& image, const QString& directory, const QString& name) {
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    const bool ok = image.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Two chains as a user who set them up would have them, and the empty slot below.
struct Scene {
    Scene(uint64_t theme, QSize size) {
        world.global->setTheme(theme);
        Theme::applyToApplication(theme);
        world.deps.createTimerRegistries();
        chains = FTTimerChainsCollection::initWithCommonDeps(world.deps);
        const struct {
            int section;
            const char* name;
            const char* emoji;
            int64_t seconds;
        } timers[] = {
            {0, "Warm up", "🤸", 300}, {0, "Plank", "🧘", 60},  {0, "Push-ups", "💪", 45},
            {0, "Stretch", "🙆", 120}, {1, "Steep tea", "🍵", 180}, {1, "Let it cool", "❄️", 240},
        };
        for (const auto& t : timers) {
            const auto uuid = chains->addTimer(t.section, FTTimingModeByDuration);
            auto profile = chains->profileForUUID(*uuid);
            profile->setTimerName(QString::fromUtf8(t.name));
            profile->setTimerEmoji(QString::fromUtf8(t.emoji));
            profile->setTimerFaceValue(t.seconds);
        }
        chains->setRepeats(0, 2);
        screen = new FTTimerChainViewController(world.deps, chains);
        stack = std::make_unique<NavigationStack>(screen);
        stack->resize(size);
        stack->show();
        settle();
    }
    void settle() {
        world.loop->runDueTasks();
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    void runFor(double seconds) {
        const double end = world.loop->now() + seconds;
        while (world.loop->now() < end - 1e-9) {
            world.loop->advanceBy(0.5);
            for (const auto& synthesizer : world.platform->synthesizers())
                synthesizer->finishSpeaking();
            settle();
        }
    }
    QImage grab() {
        settle();
        return stack->grab().toImage();
    }

    QuickTimerWorld world;
    std::shared_ptr<FTTimerChainsCollection> chains;
    FTTimerChainViewController* screen = nullptr;
    std::unique_ptr<NavigationStack> stack;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_chains_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    for (uint64_t theme : {kLight, kDark}) {
        const QString suffix = theme == kDark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            Scene small(theme, QSize(320, 560));
            ok &= writePng(small.grab(), out, QStringLiteral("chains-idle-smallest") + suffix);
        }
        Scene scene(theme, QSize(400, 720));
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-idle") + suffix);
        // Scrolled to the end: the divider, the tea chain and the empty slot with import.
        QScrollBar* scroll = scene.screen->scrollArea()->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-idle-end") + suffix);
        scroll->setValue(0);

        // The first chain running: "Plank" (60 s) has just ended, "Push-ups" follows after
        // the gap, the link between them lit; the tea chain runs beside it.
        const auto& first = scene.chains->chainAtSection(0)->timerUUIDs;
        scene.chains->profileForUUID(first.at(0))->setTimerFaceValue(5);
        scene.chains->profileForUUID(first.at(1))->setTimerFaceValue(6);
        scene.screen->didTapStartInCell(scene.screen->cardAt(0, 0));
        scene.screen->didTapStartInCell(scene.screen->cardAt(1, 0));
        scene.runFor(12.5);
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-running") + suffix);
        scene.runFor(3);
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-running-next") + suffix);
        for (const auto& chain : scene.chains->chains())
            for (const QString& uuid : chain->timerUUIDs)
                if (scene.screen->cardForUUID(uuid)->activeTimer())
                    scene.screen->didTapStopInCell(scene.screen->cardForUUID(uuid));
        scene.settle();

        scene.screen->didTapStartEditing();
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-editing") + suffix);
        scene.screen->didTapDoneEditing();

        scene.screen->didTapRepeatButtonInTailCell(scene.screen->tailCellAt(0));
        ok &= writePng(scene.grab(), out, QStringLiteral("chains-repeat-list") + suffix);
    }
    return ok ? 0 : 1;
}
