#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// A synthesizer that speaks nothing and records what it was asked. An utterance starts at
// once (reported as started) and stays "speaking" until finishSpeaking() reports it finished;
// stopSpeakingImmediately(), or a new utterance while one is speaking, reports it cancelled.
// Delegate calls happen on the caller's thread, outside the lock. Thread: any.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
public:
    void speakUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) override {
        endCurrent(&SpeechSynthesizerDelegate::didCancelSpeechUtterance);
        std::shared_ptr<SpeechSynthesizerDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            spoken_.push_back(utterance);
            current_ = utterance;
            delegate = delegate_.lock();
        }
        if (delegate) delegate->didStartSpeechUtterance(*this, utterance);
    }
    bool isSpeaking() const override {
        std::lock_guard lock(mutex_);
        return current_ != nullptr;
    }
    void stopSpeakingImmediately() override {
        {
            std::lock_guard lock(mutex_);
            ++stopCount_;
        }
        endCurrent(&SpeechSynthesizerDelegate::didCancelSpeechUtterance);
    }
    void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) override {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }

    // Ends the current utterance as if it had been spoken to the end.
    void finishSpeaking() { endCurrent(&SpeechSynthesizerDelegate::didFinishSpeechUtterance); }

    // Every utterance passed to speakUtterance(), in order.
    std::vector<std::shared_ptr<const SpeechUtterance>> spokenUtterances() const {
        std::lock_guard lock(mutex_);
        return spoken_;
    }
    int stopCount() const {
        std::lock_guard lock(mutex_);
        return stopCount_;
    }
    // Every utterance cut off (stopped, or replaced by a new one) before it finished, in order.
    std::vector<std::shared_ptr<const SpeechUtterance>> cancelledUtterances() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    using Callback = void (SpeechSynthesizerDelegate::*)(SpeechSynthesizer&,
                                                         const std::shared_ptr<const SpeechUtterance>&);
    void endCurrent(Callback callback) {
        std::shared_ptr<const SpeechUtterance> ended;
        std::shared_ptr<SpeechSynthesizerDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            ended = std::move(current_);
            current_.reset();
            delegate = delegate_.lock();
            if (ended && callback == &SpeechSynthesizerDelegate::didCancelSpeechUtterance) cancelled_.push_back(ended);
        }
        if (ended && delegate) ((*delegate).*callback)(*this, ended);
    }

    mutable std::mutex mutex_;
    std::weak_ptr<SpeechSynthesizerDelegate> delegate_;
    std::shared_ptr<const SpeechUtterance> current_;
    std::vector<std::shared_ptr<const SpeechUtterance>> spoken_;
    std::vector<std::shared_ptr<const SpeechUtterance>> cancelled_;
    int stopCount_ = 0;
};

// A speech platform with a voice list the test chooses. The voice for a language code is the
// first voice whose language equals the code (ignoring case, "_" read as "-"); for a bare code
// ("en") without such a voice, the first voice of that language ("en-US"); else the voice of
// the code's alias ("zh-Hans" → "zh-CN", "zh-Hant" → "zh-HK", as a real engine answers script
// subtags). Synthesizers are FakeSpeechSynthesizer and are kept for inspection. Thread: any.
class FakeSpeechPlatform final : public SpeechPlatform {
public:
    explicit FakeSpeechPlatform(QList<SpeechVoice> voices = typicalVoices(),
                                QString currentLanguageCode = QStringLiteral("en-US"))
        : voices_(std::move(voices)), currentLanguageCode_(std::move(currentLanguageCode)) {}

    // A small desktop's worth of voices: English, French, German, Spanish, Italian, Japanese,
    // Korean, Mandarin, Cantonese.
    static QList<SpeechVoice> typicalVoices() {
        auto voice = [](const char* language, const char* identifier, const char* name) {
            return SpeechVoice{QString::fromUtf8(language), QString::fromUtf8(identifier), QString::fromUtf8(name)};
        };
        return {voice("en-US", "fake/en-US", "English (America)"), voice("en-GB", "fake/en-GB", "English (Great Britain)"),
                voice("fr-FR", "fake/fr-FR", "French"),            voice("de-DE", "fake/de-DE", "German"),
                voice("es-ES", "fake/es-ES", "Spanish"),           voice("it-IT", "fake/it-IT", "Italian"),
                voice("ja-JP", "fake/ja-JP", "Japanese"),          voice("ko-KR", "fake/ko-KR", "Korean"),
                voice("zh-CN", "fake/zh-CN", "Chinese (Mandarin)"), voice("zh-HK", "fake/zh-HK", "Chinese (Cantonese)")};
    }

    void setVoices(QList<SpeechVoice> voices) {
        std::lock_guard lock(mutex_);
        voices_ = std::move(voices);
    }

    QList<SpeechVoice> speechVoices() const override {
        std::lock_guard lock(mutex_);
        return voices_;
    }
    std::optional<SpeechVoice> voiceWithLanguage(const QString& code) const override {
        const QString wanted = normalized(code);
        if (wanted.isEmpty()) return std::nullopt;
        std::lock_guard lock(mutex_);
        for (const SpeechVoice& voice : voices_)
            if (normalized(voice.language) == wanted) return voice;
        if (!wanted.contains(QLatin1Char('-'))) {
            for (const SpeechVoice& voice : voices_)
                if (normalized(voice.language).section(QLatin1Char('-'), 0, 0) == wanted) return voice;
        }
        const QString alias = wanted == QLatin1String("zh-hans")   ? QStringLiteral("zh-cn")
                              : wanted == QLatin1String("zh-hant") ? QStringLiteral("zh-hk")
                                                                   : QString();
        for (const SpeechVoice& voice : voices_)
            if (!alias.isEmpty() && normalized(voice.language) == alias) return voice;
        return std::nullopt;
    }
    std::optional<SpeechVoice> voiceWithIdentifier(const QString& identifier) const override {
        std::lock_guard lock(mutex_);
        for (const SpeechVoice& voice : voices_)
            if (voice.identifier == identifier) return voice;
        return std::nullopt;
    }
    QString currentLanguageCode() const override {
        std::lock_guard lock(mutex_);
        return currentLanguageCode_;
    }
    std::shared_ptr<SpeechSynthesizer> makeSynthesizer() override {
        auto synthesizer = std::make_shared<FakeSpeechSynthesizer>();
        std::lock_guard lock(mutex_);
        synthesizers_.push_back(synthesizer);
        return synthesizer;
    }

    // The synthesizers made so far, in order.
    std::vector<std::shared_ptr<FakeSpeechSynthesizer>> synthesizers() const {
        std::lock_guard lock(mutex_);
        return synthesizers_;
    }

private:
    static QString normalized(const QString& code) {
        return QString(code).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
    }

    mutable std::mutex mutex_;
    QList<SpeechVoice> voices_;
    QString currentLanguageCode_;
    std::vector<std::shared_ptr<FakeSpeechSynthesizer>> synthesizers_;
};

}  // namespace tarnwick
