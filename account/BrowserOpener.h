#pragma once

#include <QUrl>

namespace tarnwick {

// Opens an address in the user's web browser, for a provider's sign-in page.
// Thread: the main thread.
class BrowserOpener {
  public:
    virtual ~BrowserOpener() = default;
    // false when no browser could be asked to open it.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's default browser through QDesktopServices (xdg-open on Linux desktops).
class DesktopBrowserOpener final : public BrowserOpener {
  public:
    bool open(const QUrl& url) override;
};

}  // namespace tarnwick
