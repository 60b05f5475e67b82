/*
 * Checks whether a link can be opened before handing it to QDesktopServices, asking xdg-mime for
 * the handler registered for the link's scheme.
 */
#include "app/DesktopLinkOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace tarnwick {

QString desktopHandlerForScheme(const QString& scheme) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return QString();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // A timeout, a crash or a non-zero exit all count as "no handler"; kill ends an xdg-mime that
    // is still running before the QProcess is destroyed.
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return QString();
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

bool openDesktopUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    const bool always = url.isLocalFile() || scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!always && desktopHandlerForScheme(scheme).isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace tarnwick
