#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tarnwick {

// The images of the account and backup screens, drawn as vectors in any tint: the desktop has
// no system symbol set, and no emoji font is guaranteed.
enum class AccountIconKind {
    AppleLogo,         // an apple with a bite and a leaf
    GoogleLogo,        // a filled circle with a "G" cut out
    Cloud,             // a cloud outline
    DriveWithCloud,    // a drive with a small cloud over it (backup management)
    PersonCircle,      // a filled circle with a person cut out (the name row)
    PersonCropCircle,  // a circle outline with a person (the tab)
    PersonCropCircleFilled,
};

// Draws `kind` centered in `box` (the largest square that fits) in `tint`.
void paintAccountIcon(QPainter& painter, AccountIconKind kind, const QRectF& box,
                      const QColor& tint);
// The account tab's icon, outlined or (selected) filled.
QIcon accountTabIcon(bool filled, const QColor& tint);

}  // namespace tarnwick
