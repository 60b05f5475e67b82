#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/api/AudioOutput.h"
#include "core/DispatchQueue.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

class EspeakEngine;

// SpeechPlatform over the espeak-ng library. espeak-ng keeps global state, so the process has
// one engine: every espeak-ng call runs on one serial queue labelled
// "me.ovrin.Talvano.VoiceQueue", shared by all platform objects and their synthesizers, where
// synthesis runs about a thousand times faster than real time.
//
// Voices: every installed espeak-ng voice, tagged with a BCP-47 language (EspeakVoiceLanguages.h).
// Utterances: rate 0 … 1 maps to espeak-ng's 80 … 450 words per minute with 0.5 → 175 (its
// normal rate); volume 0 … 1 scales the samples. An utterance without a voice, or with one
// that is not installed, is spoken by the voice for its language, else by the "en-US" voice.
//
// Each synthesizer plays on its own stream of the audio output ("Tarnwick voice 1", "Tarnwick
// voice 2" …), so two synthesizers sound at once.
//
// When espeak-ng cannot start (no voice data), one line on stderr says so, there are no
// voices, and every utterance is reported as started and finished at once.
//
// Thread: any.
class EspeakSpeechPlatform final : public SpeechPlatform {
public:
    // `output`: where synthesizers play; null means the desktop's sound server
    // (PulseAudioOutput), connected when the first synthesizer is made.
    explicit EspeakSpeechPlatform(std::shared_ptr<AudioOutput> output = nullptr);
    ~EspeakSpeechPlatform() override;

    QList<SpeechVoice> speechVoices() const override;
    std::optional<SpeechVoice> voiceWithLanguage(const QString& code) const override;
    std::optional<SpeechVoice> voiceWithIdentifier(const QString& identifier) const override;
    // The system locale as a BCP-47 tag ("en-US"); "en-US" for the C locale.
    QString currentLanguageCode() const override;
    std::shared_ptr<SpeechSynthesizer> makeSynthesizer() override;

    // The speech queue. It lives for the process.
    DispatchQueue& speechQueue() const;
    // The output synthesizers play on (opened on first use).
    std::shared_ptr<AudioOutput> audioOutput();

    // True when espeak-ng started.
    bool isAvailable() const;
    // Samples per second of synthesized speech (16-bit mono); 22050 with espeak-ng 1.51.
    int sampleRate() const;
    // Synthesizes without playing: the samples an utterance would play, before its volume.
    // Blocks while it runs on the speech queue.
    std::vector<int16_t> synthesize(const SpeechUtterance& utterance) const;

    // espeak-ng words per minute for a rate on the 0 … 1 scale: 0 → 80, 0.5 → 175, 1 → 450,
    // linear in between on either side of 0.5. Out-of-range rates are clamped.
    static int wordsPerMinuteForRate(float rate);

private:
    EspeakEngine& engine_;
    std::mutex mutex_;
    std::shared_ptr<AudioOutput> output_;
    int synthesizersMade_ = 0;
};

}  // namespace tarnwick
