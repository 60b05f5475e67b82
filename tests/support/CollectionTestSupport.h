#pragma once

#include <memory>

#include "collections/FTAdvancedTimersCollection.h"
#include "device/FTCommonDeps.h"
#include "tests/support/VoiceModelTestSupport.h"

namespace tarnwick::testing {

// The advanced timers collection over the real registries, timer pairs and speech queue, all
// on one virtual-time loop with the fake speech platform of VoiceWorld.
struct CollectionWorld : VoiceWorld {
    CollectionWorld() {
        deps = commonDeps();
        deps.createTimerRegistries([this] { return applicationActive; });
        collection = FTAdvancedTimersCollection::initWithCommonDeps(deps);
    }

    std::shared_ptr<FTUserDefaults> profile(const QString& uuid) const {
        return global->timerUserDefaultsForUUID(uuid);
    }
    // "AllTimerUUIDs" as stored.
    QStringList storedList() const {
        QStringList list;
        for (const QVariant& uuid : global->customTimerUUIDs()) list.append(uuid.toString());
        return list;
    }

    FTCommonDeps deps;
    std::shared_ptr<FTAdvancedTimersCollection> collection;
};

}  // namespace tarnwick::testing
