#include "screens/Theme.h"

#include <QApplication>
#include <QWidget>
#include <optional>

namespace tarnwick {

namespace {

QColor rgb(int r, int g, int b, double alpha = 1.0) {
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

const ThemeColors kLight = {
    rgb(255, 255, 255),         // background
    rgb(242, 242, 247),         // secondary background
    rgb(242, 242, 247),         // grouped background
    rgb(255, 255, 255),         // grouped cell
    rgb(0, 0, 0),               // label
    rgb(60, 60, 67, 0.6),       // secondary label
    rgb(60, 60, 67, 0.29),      // separator
    rgb(142, 142, 147),         // gray
    rgb(0, 122, 255),           // blue
    rgb(175, 82, 222),          // purple
    rgb(255, 59, 48),           // red
    rgb(255, 149, 0),           // orange
    rgb(255, 204, 0),           // yellow
    rgb(52, 199, 89),           // green
    QColor::fromRgbF(0.1f, 0.3f, 0.8f),  // running blue
};

const ThemeColors kDark = {
    rgb(0, 0, 0),
    rgb(28, 28, 30),
    rgb(0, 0, 0),
    rgb(28, 28, 30),
    rgb(255, 255, 255),
    rgb(235, 235, 245, 0.6),
    rgb(84, 84, 88, 0.6),
    rgb(142, 142, 147),
    rgb(10, 132, 255),
    rgb(191, 90, 242),
    rgb(255, 69, 58),
    rgb(255, 159, 10),
    rgb(255, 214, 10),
    rgb(48, 209, 88),
    QColor::fromRgbF(0.3f, 0.6f, 1.0f),
};

std::optional<Appearance>& firstSeenDesktopAppearance() {
    static std::optional<Appearance> appearance;
    return appearance;
}

}  // namespace

Appearance Theme::appearanceOfPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

Appearance Theme::desktopAppearance() {
    auto& seen = firstSeenDesktopAppearance();
    if (!seen) seen = appearanceOfPalette(QGuiApplication::palette());
    return *seen;
}

Appearance Theme::appearanceForTheme(uint64_t theme) {
    switch (theme) {
        case 1: return Appearance::Dark;
        case 2: return Appearance::Light;
        default: return desktopAppearance();
    }
}

Appearance Theme::appearanceOf(const QWidget* widget) {
    return appearanceOfPalette(widget ? widget->palette() : QGuiApplication::palette());
}

const ThemeColors& Theme::colors(Appearance appearance) { return appearance == Appearance::Dark ? kDark : kLight; }

QPalette Theme::palette(Appearance appearance) {
    const ThemeColors& c = colors(appearance);
    QPalette p;
    const QColor opaqueSecondary = appearance == Appearance::Dark ? rgb(152, 152, 159) : rgb(133, 133, 139);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.label);
        p.setColor(group, QPalette::Base, c.groupedCellBackground);
        p.setColor(group, QPalette::AlternateBase, c.secondaryBackground);
        p.setColor(group, QPalette::Text, c.label);
        p.setColor(group, QPalette::Button, c.secondaryBackground);
        p.setColor(group, QPalette::ButtonText, c.blue);
        p.setColor(group, QPalette::BrightText, c.red);
        p.setColor(group, QPalette::Highlight, c.blue);
        p.setColor(group, QPalette::HighlightedText, rgb(255, 255, 255));
        p.setColor(group, QPalette::Link, c.blue);
        p.setColor(group, QPalette::PlaceholderText, opaqueSecondary);
        p.setColor(group, QPalette::ToolTipBase, c.secondaryBackground);
        p.setColor(group, QPalette::ToolTipText, c.label);
        p.setColor(group, QPalette::Mid, c.gray);
        p.setColor(group, QPalette::Light, c.secondaryBackground);
        p.setColor(group, QPalette::Dark, c.gray);
        p.setColor(group, QPalette::Shadow, rgb(0, 0, 0));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, c.background);
    p.setColor(QPalette::Disabled, QPalette::Base, c.groupedCellBackground);
    p.setColor(QPalette::Disabled, QPalette::Button, c.secondaryBackground);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, opaqueSecondary);
    return p;
}

void Theme::applyToApplication(uint64_t theme) {
    desktopAppearance();  // remember the desktop's before ours replaces it
    QApplication::setPalette(palette(appearanceForTheme(theme)));
}

}  // namespace tarnwick
