#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tarnwick {

// The screens' images, drawn as vectors so that they are sharp at every size and take any
// tint: the desktop has no system symbol set to take them from.
enum class IconKind {
    Settings,     // a gear
    Clear,        // reset: a filled circle with a cross
    Start,        // a filled circle with a play triangle
    Pause,        // a filled circle with two bars
    Resume,       // a filled circle with a play triangle
    Warning,      // a triangle with an exclamation mark
    Close,        // a filled circle with a cross
    FullScreen,   // two arrows pointing to opposite corners
    BackChevron,  // "‹"
    Checkmark,
    Disclosure,   // "›"
    Stop,         // a filled circle with a square
    Trash,        // a waste bin
    Duplicate,    // two overlapping sheets
    Plus,         // a plus sign
    MoveToFirst,  // an arrow to a bar at the left
    MoveFront,    // an arrow pointing left
    MoveBack,     // an arrow pointing right
    MoveToLast,   // an arrow to a bar at the right
};

// Draws `kind` centered in `box` (the largest square that fits) in `tint`.
void paintIcon(QPainter& painter, IconKind kind, const QRectF& box, const QColor& tint);
// The same as an icon for actions and tool buttons.
QIcon makeIcon(IconKind kind, const QColor& tint);

}  // namespace tarnwick
