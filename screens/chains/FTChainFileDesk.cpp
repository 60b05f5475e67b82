/*
 * Implements the desktop chain file desk with Qt's standard dialogs and paths. The export and
 * import dialogs share one localized ".json" filter, and the import dialog opens in
 * exportDirectory. Share copies the file's path to the clipboard, then asks the desktop to open
 * the containing folder and logs when that fails.
 */
#include "screens/chains/FTChainFileDesk.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

#include "core/Localization.h"
#include "core/Log.h"

namespace tarnwick {

namespace {

QString jsonFilter() {
    return localizedString(QStringLiteral("ChainDocumentFilter"),
                           QStringLiteral("Timer chains (*.json)"));
}

}  // namespace

std::optional<QString> FTDesktopChainFileDesk::chooseExportPath(QWidget* parent,
                                                               const QString& proposedPath) {
    const QString path = QFileDialog::getSaveFileName(
        parent, localizedString(QStringLiteral("A11yExportToFile"), QStringLiteral("Export to file")),
        proposedPath, jsonFilter());
    // QFileDialog returns an empty string when the user cancels, so an empty path becomes none.
    if (path.isEmpty()) return std::nullopt;
    // A name typed without the extension still saves a file the open dialog lists.
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        return path + QStringLiteral(".json");
    return path;
}

std::optional<QString> FTDesktopChainFileDesk::chooseImportPath(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(
        parent,
        localizedString(QStringLiteral("A11yImportFromFile"), QStringLiteral("Import from file")),
        exportDirectory(), jsonFilter());
    if (path.isEmpty()) return std::nullopt;
    return path;
}

QString FTDesktopChainFileDesk::exportDirectory() const {
    // The Documents folder when the desktop has one, else the home folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Checks that the folder exists as well, because writableLocation can name a Documents folder
    // that has not been created.
    return documents.isEmpty() || !QDir(documents).exists()
               ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
               : documents;
}

QString FTDesktopChainFileDesk::shareDirectory() const {
    // Only builds the path; nothing here creates the folder.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/shared-chains");
}

void FTDesktopChainFileDesk::share(QWidget*, const QString& path) {
    // The path reaches the clipboard even when opening the folder fails below.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(path);
    // Opens the folder that holds the file rather than the file itself.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!QDesktopServices::openUrl(folder))
        logLine(QStringLiteral("Could not open the folder of the shared chain: %1").arg(path));
}

}  // namespace tarnwick
