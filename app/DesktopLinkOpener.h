#pragma once

#include <QString>
#include <QUrl>

namespace tarnwick {

// The desktop program registered for links of `scheme` ("mailto" …): the name of its desktop
// entry as xdg-mime reports it, empty when none is registered or xdg-mime is missing.
// Thread: any; waits up to two seconds for xdg-mime.
QString desktopHandlerForScheme(const QString& scheme);

// Opens `url` on the desktop; false when nothing will take it. The desktop's opener reports
// success as soon as it has started, whether or not a program takes the link, so a link other
// than a web page or a file is handed over only when a program is registered for its scheme.
// Thread: the GUI thread.
bool openDesktopUrl(const QUrl& url);

}  // namespace tarnwick
