#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tarnwick {

// Tells when someone else holds this process's watched streams: a watched stream that
// becomes muted or corked and still is `kConfirmDelay` later begins a hold; our own output
// corks a stream just before it lets it go, so a shorter one does not count. The hold lasts
// until one of the watched streams plays neither muted nor corked (recovery replaces a held
// stream with a new one, which may be held again). A stream that starts held (the server
// remembering a mute, or someone holding all our streams) neither begins a hold nor ends one.
//
// Knows nothing of the sound server: the owner reports what it sees, runs the confirmation
// timer when told to, and asks the server again when it fires.
// Thread: one at a time (the ducker's, under the connection's lock); `holdChanged` runs on it.
class OwnStreamHoldDetector {
public:
    static constexpr std::chrono::milliseconds kConfirmDelay{300};

    enum class Next {
        Nothing,
        // Start the confirmation timer: after kConfirmDelay, call confirmationDue() and report
        // with confirm() whether the stream it names is still held.
        ConfirmLater,
    };

    explicit OwnStreamHoldDetector(std::function<void(bool held)> holdChanged)
        : holdChanged_(std::move(holdChanged)) {}

    // `held`: muted or corked.
    void streamAppeared(uint32_t index, bool held);
    Next streamChanged(uint32_t index, bool held);
    void streamRemoved(uint32_t index);
    // The confirmation timer fired: the stream to ask about, if a confirmation is still due.
    std::optional<uint32_t> confirmationDue();
    void confirm(bool stillHeld);
    // The server went away with every stream: forgets them, and a hold ends.
    void reset();

    bool isHeld() const { return held_; }

private:
    void setHeld(bool held);

    const std::function<void(bool)> holdChanged_;
    // Each watched stream and whether it was held when last seen.
    std::map<uint32_t, bool> streams_;
    bool held_ = false;
    std::optional<uint32_t> candidate_;
    bool confirmationPending_ = false;
};

}  // namespace tarnwick
