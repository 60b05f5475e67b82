#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <optional>
#include <vector>

#include "widget/ShortcutConfiguration.h"
#include "widget/ShortcutViews.h"

namespace quendle {

// A widget on the desktop: what it shows, where, and its configuration.
struct PlacedWidget {
    QString id;  // stable for the widget's life, a UUID
    WidgetConfiguration configuration;
    WidgetFamily family = WidgetFamily::SystemMedium;
    std::optional<QPoint> position;  // top left, screen coordinates; none: placed by the host
};

// What was read from the configuration file.
struct StoredWidgets {
    std::vector<PlacedWidget> widgets;
    bool fileExisted = false;
    // When the file could not be read: the reason, and where the damaged file was moved.
    QString problem;
    QString movedAsideTo;
};

// The widgets of a configuration file's contents; refused, with the reason, when the text is
// not such JSON or holds a widget that is refused.
Parsed<std::vector<PlacedWidget>> widgetsFromJson(const QByteArray& text);

// The host's widgets kept as JSON in one file (by default $XDG_CONFIG_HOME/quendle/widgets.json):
//   {"widgets": [{"id": "…", "kind": "HybridShortcutWidget", "family": "medium",
//                 "x": 40, "y": 60, "configuration": {"button1Duration": 45}}]}
// A file that is not such JSON, or holds a configuration that is refused, is never
// overwritten: it is moved aside as widgets.json.damaged-<UTC timestamp> and the host starts
// without widgets. Saving replaces the file atomically. Main thread.
class WidgetStore {
  public:
    explicit WidgetStore(QString filePath);
    static QString defaultPath();

    QString filePath() const { return filePath_; }
    StoredWidgets load() const;
    // Empty when saved, else the reason.
    QString save(const std::vector<PlacedWidget>& widgets) const;

  private:
    QString filePath_;
};

}  // namespace quendle
