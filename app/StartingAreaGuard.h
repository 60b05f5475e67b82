#pragma once

#include <functional>
#include <memory>

#include "voice/FTSpeechSynthesizer.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/LocationServiceControl.h"
#include "core/RunLoop.h"
#include "core/Signal.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

class FTLocationService;

// Stops every running timer when the device has left the area where they started, if the
// global locationServiceUsage is 2, and a second later says so ("LeavingCurrentArea") through
// the shared speech queue, in the voice of the system's first preferred language. Other values
// of the setting, and the area being entered again, change nothing. Thread: the main thread.
class StartingAreaGuard {
public:
    struct Environment {
        std::shared_ptr<FTUserDefaults> globalUserDefaults;
        RunLoop* mainLoop = nullptr;
        std::shared_ptr<FTSpeechSynthesizer> speechSynthesizer;
        std::function<void()> stopAllActiveTimers;
    };
    static constexpr double kAnnouncementDelaySeconds = 1.0;

    StartingAreaGuard(Environment environment, Signal<bool> hasLeftStartingArea);
    StartingAreaGuard(const StartingAreaGuard&) = delete;
    StartingAreaGuard& operator=(const StartingAreaGuard&) = delete;

    void hasLeftStartingAreaChangedTo(bool left);

private:
    Environment env_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription subscription_;
};

// The wakeness controller's handle on the location service: tracking starts and stops with
// keeping the process awake. The service is made by `factory` the first time tracking is to
// start, so that a machine where nobody uses it never loads the positioning back end.
// Thread: the main thread.
class LocationServiceSwitch final : public LocationServiceControl {
public:
    using Factory = std::function<std::shared_ptr<FTLocationService>()>;
    explicit LocationServiceSwitch(Factory factory) : factory_(std::move(factory)) {}

    void tryToStart() override;
    void stop() override;

    // The service's hasLeftStartingArea (false until it exists): its current value first.
    Signal<bool> hasLeftStartingArea() const { return hasLeft_.signal(); }
    const std::shared_ptr<FTLocationService>& service() const { return service_; }

private:
    Factory factory_;
    std::shared_ptr<FTLocationService> service_;
    BehaviorSubject<bool> hasLeft_{false};
    Subscription forwarding_;
};

}  // namespace tarnwick
