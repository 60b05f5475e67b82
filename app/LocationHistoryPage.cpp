/*
 * Returns a factory that reads the tile server template and asks for the location service at each
 * call, not when the factory is made. A null settings object gives an empty template, and a null
 * service function gives a page with no service.
 */
#include "app/LocationHistoryPage.h"

#include "device/FTLocationService.h"
#include "platform/linux/QtNetworkMapTileSource.h"
#include "screens/location/FTLocationHistoryViewController.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

std::function<QWidget*()> locationHistoryPageFactory(
    std::shared_ptr<FTUserDefaults> globalUserDefaults,
    std::function<std::shared_ptr<FTLocationService>()> locationService) {
    return [globalUserDefaults = std::move(globalUserDefaults),
            locationService = std::move(locationService)]() -> QWidget* {
        const QString serverTemplate =
            globalUserDefaults ? globalUserDefaults->mapTileServerTemplate() : QString();
        return new FTLocationHistoryViewController(
            locationService ? locationService() : nullptr,
            QtNetworkMapTileSource::forDesktop(serverTemplate));
    };
}

}  // namespace tarnwick
