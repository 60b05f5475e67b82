#pragma once

#include <QString>
#include <functional>

#include "core/DispatchQueue.h"

namespace tarnwick {

// Keeps the screen and the process awake on behalf of running timers and speech. A reason is
// present or absent; repeated requests under one reason count once. Thread: any.
class FTWakenessController {
public:
    virtual ~FTWakenessController() = default;
    virtual void setScreenAwake(bool awake, const QString& forReason) = 0;
    // `completionHandler`, when given, runs on `completionQueue` once the change took effect.
    virtual void setProcessAwake(bool awake, const QString& forReason, bool ducksAudio, bool useLocation,
                                 DispatchQueue* completionQueue, std::function<void()> completionHandler) = 0;
    virtual bool keepScreenAwakeEnabled() const = 0;
    virtual void setKeepScreenAwakeEnabled(bool enabled) = 0;
};

}  // namespace tarnwick
