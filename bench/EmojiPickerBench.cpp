// The emoji picker's costs: the catalogue from ICU's data, the font check of every entry (what
// the first opening of the picker pays once per process), a search as the user types, and
// opening the dialog with the catalogue already built, and painting the grid. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/emoji_bench
// "rss_growth_kib" is the process's resident memory growth over the first opening, of which
// "catalogue_rss_kib" over building the drawable catalogue (ICU data, emoji font tables, entries).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <chrono>

#include "screens/emoji/EmojiPickerDialog.h"
#include "screens/emoji/EmojiPickerWidget.h"
#include "screens/emoji/logic/EmojiCatalogue.h"

using namespace tarnwick;

namespace {

// Resident set size in KiB, from /proc/self/status.
long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void BM_FirstOpening(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        const auto catalogue = drawableEmojiCatalogue();
        const long afterCatalogue = residentKiB();
        EmojiPickerDialog dialog(QStringLiteral("😊"));
        const auto end = std::chrono::steady_clock::now();
        state.counters["first_open_ms"] =
            std::chrono::duration<double, std::milli>(end - start).count();
        state.counters["catalogue_rss_kib"] = double(afterCatalogue - before);
        state.counters["rss_growth_kib"] = double(residentKiB() - before);
        state.counters["entries"] = double(catalogue->entries().size());
    }
}
BENCHMARK(BM_FirstOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CatalogueFromUnicodeData(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(EmojiCatalogue::fromUnicodeData());
}
BENCHMARK(BM_CatalogueFromUnicodeData)->Unit(benchmark::kMillisecond);

void BM_CatalogueWithFontCheck(benchmark::State& state) {
    for (auto _ : state) {
        const EmojiFontCheck fontCheck(emojiFont(30));
        benchmark::DoNotOptimize(EmojiCatalogue::fromUnicodeData(
            [&fontCheck](const QString& emoji) { return fontCheck.draws(emoji); }));
    }
}
BENCHMARK(BM_CatalogueWithFontCheck)->Unit(benchmark::kMillisecond);

void BM_SearchAsTyped(benchmark::State& state) {
    const auto catalogue = drawableEmojiCatalogue();
    const QString typed[] = {QStringLiteral("f"),      QStringLiteral("fa"),
                             QStringLiteral("fac"),    QStringLiteral("face"),
                             QStringLiteral("face w"), QStringLiteral("face wi")};
    for (auto _ : state)
        for (const QString& query : typed) benchmark::DoNotOptimize(catalogue->search(query));
}
BENCHMARK(BM_SearchAsTyped)->Unit(benchmark::kMicrosecond);

void BM_OpenDialogWithBuiltCatalogue(benchmark::State& state) {
    drawableEmojiCatalogue();
    for (auto _ : state) {
        EmojiPickerDialog dialog(QStringLiteral("🥚"));
        benchmark::DoNotOptimize(dialog.picker());
    }
}
BENCHMARK(BM_OpenDialogWithBuiltCatalogue)->Unit(benchmark::kMillisecond);

// One full paint of the grid as shown (about 80 cells of colour emoji).
void BM_PaintGrid(benchmark::State& state) {
    EmojiPickerDialog dialog(QStringLiteral("😊"));
    dialog.show();
    QApplication::processEvents();
    QWidget* viewport = dialog.picker()->gridView()->viewport();
    for (auto _ : state) benchmark::DoNotOptimize(viewport->grab());
}
BENCHMARK(BM_PaintGrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
