// Renders the emoji picker offscreen into PNG files, light and dark, and a search:
//   tarnwick_emoji_screenshots OUTPUT_DIRECTORY
// Run with QT_QPA_PLATFORM=offscreen (scripts/screenshots.sh does).

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>

#include "screens/Theme.h"
#include "screens/emoji/EmojiPickerDialog.h"
#include "screens/emoji/EmojiPickerWidget.h"

using namespace tarnwick;

namespace {

// Theme identifiers passed to Theme::applyToApplication.
constexpr uint64_t kDark = 1;
constexpr uint64_t kLight = 2;

bool save(QWidget* widget, const QString& directory, const QString& name) {
    // Pending layout and paint events are handled first, so the grab shows the dialog as it is
    // laid out.
    QApplication::processEvents();
    // The grab is converted to RGB888, which drops any alpha channel before the PNG is written.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    // Quality 9 is passed to the PNG writer. The result is printed and returned so that main can
    // combine the outcomes.
    const bool ok = image.save(path, "PNG", 9);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // QApplication is created before the argument check; a wrong count exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick_emoji_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates the output directory and any missing parents; an existing one is left alone.
    QDir().mkpath(out);
    bool ok = true;
    const QString egg = QString::fromUcs4(U"\U0001F95A", 1);
    // Light first, then dark. Each dialog is destroyed at the end of its iteration, before the
    // next theme is applied.
    for (const auto& [theme, suffix] : {std::pair{kLight, "light"}, std::pair{kDark, "dark"}}) {
        Theme::applyToApplication(theme);
        EmojiPickerDialog smileys(QString::fromUcs4(U"\U0001F60A", 1));
        smileys.show();
        ok &= save(&smileys, out, QStringLiteral("emoji-picker-%1").arg(suffix));

        EmojiPickerDialog search(egg);
        search.show();
        // Typing into the search field with setText filters the grid before the grab.
        search.picker()->searchField()->setText(QStringLiteral("face"));
        ok &= save(&search, out, QStringLiteral("emoji-picker-search-%1").arg(suffix));
    }
    // Returns 1 if any PNG failed to save.
    return ok ? 0 : 1;
}
