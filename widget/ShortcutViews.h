#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "widget/ShortcutConfiguration.h"
#include "widget/ShortcutStrings.h"

class QPainter;

namespace quendle {

// The places a widget can be shown, with a phone's widget sizes.
enum class WidgetFamily {
    SystemSmall,           // 158 × 158
    SystemMedium,          // 338 × 158
    SystemLarge,           // 338 × 354
    SystemExtraLarge,      // 715 × 338
    AccessoryCircular,     // 72 × 72
    AccessoryRectangular,  // 172 × 76
    AccessoryInline,       // 257 × 26
};
// "small", "medium", "large", "extraLarge", "circular", "rectangular", "inline" (also with the
// "system"/"accessory" prefix: "systemSmall", "accessoryCircular").
std::optional<WidgetFamily> familyNamed(const QString& name);
QString familyName(WidgetFamily family);
// Device-independent pixels.
QSizeF familySize(WidgetFamily family);
// The family a kind is shown in unless another is asked for: small for the single widget,
// medium for the hybrid.
WidgetFamily defaultFamily(WidgetKind kind);

enum class Appearance { Light, Dark };

// The colours of the system palette the widgets are drawn with.
struct WidgetPalette {
    QColor background;           // system background
    QColor secondaryBackground;  // secondary system background
    QColor primary;              // primary label
    QColor secondary;            // secondary label
    QColor red;
    QColor blue;
    static WidgetPalette of(Appearance appearance);
};
// The colour shown for a button colour; 0 and unknown raw values show orange.
QColor widgetColor(FTWidgetColor color, Appearance appearance);

// Where a click opens a link, in device-independent pixels of the widget.
struct TapTarget {
    QRectF rect;
    QString url;
};

// The nine cells of the hybrid widget in a widget of `size`: a 3 × 3 grid with 8 between
// cells, padded 12 at top and bottom and 16 at the sides; button order.
std::vector<QRectF> hybridCellRects(const QSizeF& size);

// One widget as drawn: a configuration in a family. Painting and clicking use the same layout.
// Texts come from `strings`. Stateless apart from its inputs; any thread with its own painter.
class WidgetView {
  public:
    WidgetView(WidgetConfiguration configuration, WidgetFamily family, Appearance appearance,
               ShortcutStrings strings);

    QSizeF size() const { return familySize(family_); }
    // Whether the kind shows its buttons in this family; else the view says "Unsupported family".
    bool supportsFamily() const;
    // Paints the widget with its top left corner at the painter's origin.
    void paint(QPainter& painter) const;
    std::vector<TapTarget> tapTargets() const;
    // The link under `point`, if any.
    std::optional<QString> urlAt(const QPointF& point) const;
    // The widget on a transparent image of size() × devicePixelRatio physical pixels.
    QImage render(qreal devicePixelRatio) const;

  private:
    void paintSingleSmall(QPainter& painter, const WidgetButtonInfo& info) const;
    void paintCircular(QPainter& painter, const WidgetButtonInfo& info) const;
    void paintHybrid(QPainter& painter) const;
    void paintUnsupported(QPainter& painter) const;

    WidgetConfiguration configuration_;
    WidgetFamily family_;
    Appearance appearance_;
    ShortcutStrings strings_;
};

}  // namespace quendle
