#pragma once

#include <memory>

#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// A speech utterance as the speech queue takes it. `isCountdown` marks a per-second reminder:
// the ducking rule lowers other audio for a countdown even when it would not for speech alone.
// `timerUUID` names the timer that speaks (empty: the quick timer, or no timer);
// `announcesEnd` marks the announcement of a cycle's end, which another timer's utterance
// never cuts off. Immutable once handed to FTSpeechSynthesizer::speakUtterance().
struct FTSpeechUtterance : SpeechUtterance {
    bool isCountdown = false;
    bool announcesEnd = false;
    QString timerUUID;

    static std::shared_ptr<FTSpeechUtterance> speechUtteranceWithString(const QString& text) {
        auto utterance = std::make_shared<FTSpeechUtterance>();
        utterance->text = text;
        return utterance;
    }
};

}  // namespace tarnwick
