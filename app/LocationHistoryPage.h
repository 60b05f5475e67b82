#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace tarnwick {

class FTLocationService;
class FTUserDefaults;

// Makes the location history page the settings tab pushes for its "History" button: the tracks
// of the service `locationService` returns then (null: no track), over tiles of the server the
// `mapTileServerTemplate` setting names then, cached on disk. Each call makes a new page, so a
// changed setting applies the next time the page opens.
// Thread: the GUI thread.
std::function<QWidget*()> locationHistoryPageFactory(
    std::shared_ptr<FTUserDefaults> globalUserDefaults,
    std::function<std::shared_ptr<FTLocationService>()> locationService);

}  // namespace tarnwick
