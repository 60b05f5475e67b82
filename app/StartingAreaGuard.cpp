/*
 * Stops the timers and announces it when the location service reports that the device left its
 * starting area. Also starts that service lazily, only once tracking is first switched on.
 */
#include "app/StartingAreaGuard.h"

#include "device/FTLocationService.h"
#include "voice/FTSpeechUtterance.h"
#include "core/Localization.h"

namespace tarnwick {

namespace {

// locationServiceUsage: 2 stops the timers when the device leaves the starting area.
constexpr uint64_t kStopTimersWhenLeaving = 2;

}  // namespace

StartingAreaGuard::StartingAreaGuard(Environment environment, Signal<bool> hasLeftStartingArea)
    : env_(std::move(environment)) {
    // The callback checks a weak copy of alive_ before touching this. Once the guard is destroyed
    // and alive_ released, a late signal does nothing.
    subscription_ = hasLeftStartingArea.subscribe([this, alive = std::weak_ptr<bool>(alive_)](const bool& left) {
        if (alive.lock()) hasLeftStartingAreaChangedTo(left);
    });
}

void StartingAreaGuard::hasLeftStartingAreaChangedTo(bool left) {
    if (!left || env_.globalUserDefaults->locationServiceUsage() != kStopTimersWhenLeaving) return;
    env_.stopAllActiveTimers();
    std::weak_ptr<FTSpeechSynthesizer> weakSynthesizer = env_.speechSynthesizer;
    // The synthesizer is held weakly, so if it is gone when the delay ends nothing is spoken; the
    // timers were already stopped either way.
    env_.mainLoop->postAfter(kAnnouncementDelaySeconds, [weakSynthesizer] {
        auto synthesizer = weakSynthesizer.lock();
        if (!synthesizer) return;
        auto utterance = FTSpeechUtterance::speechUtteranceWithString(localizedString(
            QStringLiteral("LeavingCurrentArea"), QStringLiteral("Leaving current area. Timers are paused.")));
        if (auto voice = synthesizer->speechPlatform()->voiceWithLanguage(Localization::systemFirstLanguage()))
            utterance->voice = *voice;
        synthesizer->speakUtterance(utterance);
    });
}

void LocationServiceSwitch::tryToStart() {
    if (!service_) {
        // A factory that returns null leaves tracking off, and the next tryToStart() asks it
        // again. Once the service is made, its signal is relayed into hasLeft_ for everyone
        // subscribed to hasLeftStartingArea().
        service_ = factory_();
        if (!service_) return;
        forwarding_ = service_->hasLeftStartingAreaSignal().subscribe([this](const bool& left) { hasLeft_.send(left); });
    }
    service_->tryToStart();
}

void LocationServiceSwitch::stop() {
    // Stopping before any start does nothing, since no service has been made yet.
    if (service_) service_->stop();
}

}  // namespace tarnwick
