#include "platform/linux/DataDirectory.h"

#include <QDir>

namespace tarnwick {

QString dataDirectory() {
    QString directory = qEnvironmentVariable("TARNWICK_DATA_DIR");
    if (directory.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
        directory = base + QStringLiteral("/tarnwick");
    }
    QDir().mkpath(directory);
    return directory;
}

}  // namespace tarnwick
