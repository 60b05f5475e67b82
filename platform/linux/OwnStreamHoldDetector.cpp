/*
 * Tracks each watched stream's held flag. A change to held starts one pending confirmation, and
 * only confirm(true) begins a hold; a watched stream seen unheld ends it.
 */
#include "platform/linux/OwnStreamHoldDetector.h"

namespace tarnwick {

void OwnStreamHoldDetector::streamAppeared(uint32_t index, bool held) {
    streams_[index] = held;
    // A new unheld stream ends a hold; a new held stream does nothing.
    if (!held && held_) setHeld(false);
}

OwnStreamHoldDetector::Next OwnStreamHoldDetector::streamChanged(uint32_t index, bool held) {
    const auto known = streams_.find(index);
    const bool wasHeld = known != streams_.end() && known->second;
    streams_[index] = held;
    // Only a change from unheld or unknown to held starts a confirmation, and only one at a time.
    if (held && !wasHeld && !held_ && !confirmationPending_) {
        candidate_ = index;
        confirmationPending_ = true;
        return Next::ConfirmLater;
    }
    if (!held && held_) setHeld(false);
    return Next::Nothing;
}

void OwnStreamHoldDetector::streamRemoved(uint32_t index) { streams_.erase(index); }

std::optional<uint32_t> OwnStreamHoldDetector::confirmationDue() {
    if (!confirmationPending_) return std::nullopt;
    // Cleared so that a late timer firing gets nothing.
    confirmationPending_ = false;
    return candidate_;
}

void OwnStreamHoldDetector::confirm(bool stillHeld) {
    if (stillHeld && !held_) setHeld(true);
}

void OwnStreamHoldDetector::reset() {
    streams_.clear();
    confirmationPending_ = false;
    // holdChanged runs only when a hold was on.
    if (held_) setHeld(false);
}

void OwnStreamHoldDetector::setHeld(bool held) {
    held_ = held;
    if (holdChanged_) holdChanged_(held);
}

}  // namespace tarnwick
