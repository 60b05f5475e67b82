/*
 * Hands a widget's link to the desktop. When that fails, it prints the link and a hint on stderr
 * and returns false.
 */
#include "widget/host/LinkOpener.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

namespace quendle {

bool DesktopLinkOpener::open(const QString& url) {
    if (QDesktopServices::openUrl(QUrl(url))) return true;
    std::fprintf(stderr,
                 "quendle: the desktop could not open %s (is Tarnwick registered for "
                 "ovrintalvano:// links?)\n",
                 qPrintable(url));
    return false;
}

}  // namespace quendle
