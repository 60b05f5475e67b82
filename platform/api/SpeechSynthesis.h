#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tarnwick {

// An installed speech voice. `language` is a BCP-47 tag ("en-US", "zh-CN" …), `identifier`
// is stable across launches, `name` is for display.
struct SpeechVoice {
    QString language;
    QString identifier;
    QString name;
    bool operator==(const SpeechVoice&) const = default;
};

// Something to speak. `rate` 0 slowest, 0.5 normal, 1 fastest; `volume` 0 … 1. The engine
// hands over its own kind of utterance, which decorators of a synthesizer may look into.
struct SpeechUtterance {
    virtual ~SpeechUtterance() = default;
    QString text;
    SpeechVoice voice;
    float rate = 0.5f;
    float volume = 1.0f;
};

class SpeechSynthesizer;

// Told about each utterance exactly once as started, then exactly once as finished or
// cancelled (a stopped utterance is cancelled). Thread: a thread of the engine's choosing.
class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate() = default;
    virtual void didStartSpeechUtterance(SpeechSynthesizer& synthesizer, const std::shared_ptr<const SpeechUtterance>& utterance) = 0;
    virtual void didFinishSpeechUtterance(SpeechSynthesizer& synthesizer, const std::shared_ptr<const SpeechUtterance>& utterance) = 0;
    virtual void didCancelSpeechUtterance(SpeechSynthesizer& synthesizer, const std::shared_ptr<const SpeechUtterance>& utterance) = 0;
};

// One voice output. Separate synthesizers speak independently, at the same time if asked.
// Thread: any.
class SpeechSynthesizer {
public:
    virtual ~SpeechSynthesizer() = default;
    virtual void speakUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) = 0;
    virtual bool isSpeaking() const = 0;
    // Ends the current utterance at once (reported as cancelled).
    virtual void stopSpeakingImmediately() = 0;
    virtual void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) = 0;
};

// The speech engine: its installed voices and synthesizers. Thread: any.
class SpeechPlatform {
public:
    virtual ~SpeechPlatform() = default;
    virtual QList<SpeechVoice> speechVoices() const = 0;
    // The voice serving a language code ("en", "en-US", "zh-Hans" …), or none.
    virtual std::optional<SpeechVoice> voiceWithLanguage(const QString& code) const = 0;
    virtual std::optional<SpeechVoice> voiceWithIdentifier(const QString& identifier) const = 0;
    // The language of the system's current speech settings, for analytics and feedback texts.
    virtual QString currentLanguageCode() const = 0;
    virtual std::shared_ptr<SpeechSynthesizer> makeSynthesizer() = 0;
};

}  // namespace tarnwick
