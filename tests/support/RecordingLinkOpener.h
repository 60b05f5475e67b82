#pragma once

#include <QStringList>

#include "widget/host/DesktopPlacement.h"
#include "widget/host/LinkOpener.h"

namespace quendle::testing {

// Records the links a widget opens, in order, instead of handing them to the desktop.
class RecordingLinkOpener : public LinkOpener {
  public:
    bool open(const QString& url) override {
        opened << url;
        return true;
    }
    QStringList opened;
};

// Counts the windows it was asked to keep on the desktop and does nothing else.
class RecordingDesktopPlacement : public DesktopPlacement {
  public:
    void keepOnDesktop(QWidget&) override { ++windowsPlaced; }
    int windowsPlaced = 0;
};

}  // namespace quendle::testing
