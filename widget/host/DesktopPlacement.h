#pragma once

#include <memory>

class QWidget;

namespace quendle {

// Keeps a widget window on the desktop: below other windows, on every workspace, out of the
// task bar and the pager, beyond what the window's own flags (frameless, kept below, a tool
// window) ask of the window manager. Main thread; call before the window is first shown.
class DesktopPlacement {
  public:
    virtual ~DesktopPlacement() = default;
    virtual void keepOnDesktop(QWidget& window) = 0;
};

// The X11 placement (window manager hints) when the program runs on X11; else one that says
// once on stderr what it cannot do.
std::unique_ptr<DesktopPlacement> makeDesktopPlacement();

}  // namespace quendle
