/*
 * Hands the address to QDesktopServices::openUrl and passes its success flag straight back.
 */
#include "account/BrowserOpener.h"

#include <QDesktopServices>

namespace tarnwick {

bool DesktopBrowserOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace tarnwick
