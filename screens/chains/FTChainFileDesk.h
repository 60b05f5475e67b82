#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace tarnwick {

// Where the chains screen meets the desktop for chain documents: the save dialog of "Export",
// the open dialog of "Import" (".json" files), and handing a written file to the user for
// "Share". Abstract so that tests answer without a modal dialog.
// Thread: the GUI thread.
class FTChainFileDesk {
  public:
    virtual ~FTChainFileDesk() = default;
    // Asks where to save a copy, proposing `proposedPath`; none when cancelled.
    virtual std::optional<QString> chooseExportPath(QWidget* parent, const QString& proposedPath) = 0;
    // Asks for one ".json" file to import; none when cancelled.
    virtual std::optional<QString> chooseImportPath(QWidget* parent) = 0;
    // The folder proposed for exports and the one shared files are written to.
    virtual QString exportDirectory() const = 0;
    virtual QString shareDirectory() const = 0;
    // Hands the written file at `path` to the user.
    virtual void share(QWidget* parent, const QString& path) = 0;
};

// The desktop's own: QFileDialog for export and import (starting in the Documents folder, or
// the home folder without one; an export name without ".json" gets it);
// share copies the file's path to the clipboard and opens its folder in the file manager.
// Shared files go to the cache folder's "shared-chains".
class FTDesktopChainFileDesk final : public FTChainFileDesk {
  public:
    std::optional<QString> chooseExportPath(QWidget* parent, const QString& proposedPath) override;
    std::optional<QString> chooseImportPath(QWidget* parent) override;
    QString exportDirectory() const override;
    QString shareDirectory() const override;
    void share(QWidget* parent, const QString& path) override;
};

}  // namespace tarnwick
