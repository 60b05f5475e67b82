#pragma once

#include <QVariantMap>
#include <memory>
#include <optional>

#include "settings/FTUserDefaults.h"

namespace tarnwick {

// Yes/no answers that differ between builds of the application. One instance, created at
// launch with the global store.
class FTTargetDependantStuff {
public:
    explicit FTTargetDependantStuff(std::shared_ptr<FTUserDefaults> globalUserDefaults)
        : globalUserDefaults_(std::move(globalUserDefaults)) {}

    bool allowsLocationServiceUsage() const { return true; }
    bool isMac() const { return false; }
    // No built-in chain is offered in this build.
    std::optional<QVariantMap> defaultChainForType(int64_t /*type*/, bool /*ignoringVersion*/) const {
        return std::nullopt;
    }
    void willCreateApplicationWithGlobalUserDefaults(const std::shared_ptr<FTUserDefaults>& /*defaults*/) {}

private:
    std::shared_ptr<FTUserDefaults> globalUserDefaults_;
};

}  // namespace tarnwick
