#pragma once

#include <QString>

namespace quendle {

// Opens a widget's link. Main thread.
class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    // Whether the link was handed on; a failure is reported by the implementation.
    virtual bool open(const QString& url) = 0;
};

// Hands links to the desktop (QDesktopServices → xdg-open → the scheme's handler, Tarnwick),
// which starts the handler when it does not run.
class DesktopLinkOpener : public LinkOpener {
  public:
    bool open(const QString& url) override;
};

}  // namespace quendle
