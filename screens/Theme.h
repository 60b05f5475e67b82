#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

class QApplication;
class QWidget;

namespace tarnwick {

// Light or dark, as the screens draw themselves.
enum class Appearance { Light, Dark };

// The colours the screens use, in one appearance.
struct ThemeColors {
    QColor background;               // the screen's background
    QColor secondaryBackground;      // buttons, traffic-light container
    QColor groupedBackground;        // behind grouped lists
    QColor groupedCellBackground;    // grouped list rows
    QColor label;
    QColor secondaryLabel;
    QColor separator;
    QColor gray;
    QColor blue;
    QColor purple;
    QColor red;
    QColor orange;
    QColor yellow;
    QColor green;
    // The remaining time while a timer runs, and the repeat label.
    QColor runningBlue;
};

// The application's appearance: the `theme` setting (0 follows the desktop, 1 dark, 2 light),
// the palettes that go with it and the screens' colours. Thread: the GUI thread.
class Theme {
public:
    // The appearance of a theme value; 0 (and unknown values) follow the desktop's palette.
    static Appearance appearanceForTheme(uint64_t theme);
    // The desktop's own appearance: its window colour's lightness, as first seen by this
    // process (before any palette of ours was applied).
    static Appearance desktopAppearance();
    // The appearance a widget is drawn in now: read from its palette.
    static Appearance appearanceOf(const QWidget* widget);
    static Appearance appearanceOfPalette(const QPalette& palette);

    static const ThemeColors& colors(Appearance appearance);
    static const ThemeColors& colorsFor(const QWidget* widget) { return colors(appearanceOf(widget)); }
    static QPalette palette(Appearance appearance);

    // Applies the palette of `theme` to the whole application; widgets get a PaletteChange.
    static void applyToApplication(uint64_t theme);
};

}  // namespace tarnwick
