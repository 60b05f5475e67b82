#include "platform/api/MapTileSource.h"

namespace tarnwick {

std::optional<QString> mapTileAddress(const QString& serverTemplate, const MapTileKey& key) {
    const QString trimmed = serverTemplate.trimmed();
    const bool knownScheme = trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                             trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                             trimmed.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
    if (!knownScheme) return std::nullopt;
    for (const char* placeholder : {"{z}", "{x}", "{y}"})
        if (!trimmed.contains(QLatin1String(placeholder))) return std::nullopt;
    QString address = trimmed;
    address.replace(QLatin1String("{z}"), QString::number(key.zoom));
    address.replace(QLatin1String("{x}"), QString::number(key.x));
    address.replace(QLatin1String("{y}"), QString::number(key.y));
    return address;
}

}  // namespace tarnwick
