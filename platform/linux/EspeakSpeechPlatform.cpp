#include "platform/linux/EspeakSpeechPlatform.h"

#include <espeak-ng/speak_lib.h>

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>

#include "platform/linux/EspeakVoiceLanguages.h"
#include "platform/linux/PulseAudioOutput.h"
#include "core/ThreadDispatchQueue.h"

namespace tarnwick {

namespace {

constexpr int kMinimumWordsPerMinute = 80;
constexpr int kNormalWordsPerMinute = 175;
constexpr int kMaximumWordsPerMinute = 450;
// Length of the sample chunks espeak-ng hands over, in milliseconds.
constexpr int kChunkMilliseconds = 50;
// espeak-ng's own volume scale: 100 is normal, above it distorts.
constexpr int kEspeakVolume = 100;

// The sink of the synthesis running on the speech queue; espeak-ng's callback has no context.
std::function<bool(const int16_t*, size_t)>* currentSink = nullptr;

int synthesisCallback(short* samples, int count, espeak_EVENT*) {
    if (!currentSink) return 1;
    if (samples && count > 0) return (*currentSink)(samples, size_t(count)) ? 0 : 1;
    return 0;
}

}  // namespace

// The process's espeak-ng instance and the queue it runs on. Created on first use and never
// destroyed: stream callbacks post to its queue from audio threads at any time.
class EspeakEngine {
public:
    static EspeakEngine& shared() {
        static EspeakEngine* engine = new EspeakEngine;
        return *engine;
    }

    ThreadDispatchQueue& queue() { return queue_; }
    const QList<SpeechVoice>& voices() const { return voices_; }
    int sampleRate() const { return sampleRate_; }
    bool isAvailable() const { return sampleRate_ > 0; }

    // Resolves the voice an utterance is spoken with.
    SpeechVoice voiceFor(const SpeechVoice& requested) const {
        if (!requested.identifier.isEmpty())
            for (const SpeechVoice& voice : voices_)
                if (voice.identifier == requested.identifier) return voice;
        if (!requested.language.isEmpty())
            if (auto voice = voiceServingLanguage(voices_, requested.language)) return *voice;
        if (auto voice = voiceServingLanguage(voices_, QStringLiteral("en-US"))) return *voice;
        return SpeechVoice{QStringLiteral("en-US"), QStringLiteral("en"), QStringLiteral("English")};
    }

    // Synthesizes on the speech queue, handing chunks to `sink` as they come; `sink` returns
    // false to abort.
    void synthesize(const SpeechUtterance& utterance, std::function<bool(const int16_t*, size_t)> sink) {
        if (!isAvailable()) return;
        const QString voiceName = espeakVoiceNameFor(voiceFor(utterance.voice));
        if (voiceName != loadedVoice_) {
            if (espeak_SetVoiceByName(voiceName.toUtf8().constData()) != EE_OK) {
                std::fprintf(stderr, "Tarnwick: espeak-ng has no voice %s; speaking with en-US\n",
                             voiceName.toUtf8().constData());
                espeak_SetVoiceByName("gmw/en-US");
            }
            loadedVoice_ = voiceName;
        }
        espeak_SetParameter(espeakRATE, EspeakSpeechPlatform::wordsPerMinuteForRate(utterance.rate), 0);
        espeak_SetParameter(espeakVOLUME, kEspeakVolume, 0);
        const QByteArray text = utterance.text.toUtf8();
        currentSink = &sink;
        espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                     nullptr, nullptr);
        currentSink = nullptr;
    }

private:
    EspeakEngine() : queue_(QString::fromLatin1(kVoiceQueueLabel)) {
        std::promise<void> ready;
        queue_.post([this, &ready] {
            initialize();
            ready.set_value();
        });
        ready.get_future().wait();
    }

    void initialize() {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kChunkMilliseconds, nullptr,
                                           espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            std::fprintf(stderr, "Tarnwick: espeak-ng could not start (no voice data found); speech is silent\n");
            std::fflush(stderr);
            return;
        }
        espeak_SetSynthCallback(&synthesisCallback);
        QList<EspeakVoiceEntry> entries;
        for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
            // `languages`: [priority byte][NUL-terminated name] pairs, ended by a zero byte.
            const char* languages = (*voice)->languages;
            EspeakVoiceEntry entry;
            entry.identifier = QString::fromUtf8((*voice)->identifier);
            entry.name = QString::fromUtf8((*voice)->name);
            if (languages && languages[0]) entry.firstLanguage = QString::fromUtf8(languages + 1);
            entries.append(entry);
        }
        voices_ = speechVoicesFromEspeak(entries);
        sampleRate_ = rate;
    }

    ThreadDispatchQueue queue_;
    QList<SpeechVoice> voices_;  // set once on the queue before the constructor returns
    int sampleRate_ = 0;
    QString loadedVoice_;        // speech queue only
};

namespace {

// One voice output: synthesis on the speech queue, playback on its own stream. All state is
// touched on the speech queue only, except the counters read by isSpeaking().
class EspeakSynthesizer final : public SpeechSynthesizer,
                                public std::enable_shared_from_this<EspeakSynthesizer> {
public:
    EspeakSynthesizer(EspeakEngine& engine, std::shared_ptr<AudioStream> stream)
        : engine_(engine), stream_(std::move(stream)) {}

    void speakUtterance(const std::shared_ptr<const SpeechUtterance>& utterance) override {
        if (!utterance) return;
        ++queued_;
        runOnQueue([weak = weak_from_this(), utterance] {
            if (auto self = weak.lock()) {
                --self->queued_;
                self->speakNow(utterance);
            }
        });
    }

    bool isSpeaking() const override { return queued_ > 0 || speaking_; }

    void stopSpeakingImmediately() override {
        ++stopRequests_;
        runOnQueue([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->cancelCurrent();
        });
    }

    void setDelegate(std::weak_ptr<SpeechSynthesizerDelegate> delegate) override {
        std::lock_guard lock(delegateMutex_);
        delegate_ = std::move(delegate);
    }

private:
    using Callback = void (SpeechSynthesizerDelegate::*)(SpeechSynthesizer&,
                                                         const std::shared_ptr<const SpeechUtterance>&);

    // Runs at once when already on the speech queue, so that a stop followed by a new
    // utterance from a queue task keeps its order.
    void runOnQueue(std::function<void()> task) {
        if (engine_.queue().isCurrent())
            task();
        else
            engine_.queue().post(std::move(task));
    }

    // Posts from an audio thread back onto the speech queue.
    std::function<void()> onQueue(void (EspeakSynthesizer::*handler)(std::uint64_t), std::uint64_t generation) {
        return [queue = &engine_.queue(), weak = weak_from_this(), handler, generation] {
            queue->post([weak, handler, generation] {
                if (auto self = weak.lock()) ((*self).*handler)(generation);
            });
        };
    }

    void speakNow(const std::shared_ptr<const SpeechUtterance>& utterance) {
        if (current_) cancelCurrent();
        const std::uint64_t generation = ++generation_;
        const std::uint64_t stopMark = stopRequests_;
        current_ = utterance;
        startReported_ = false;
        speaking_ = true;

        const float volume = std::isnan(utterance->volume) ? 1.0f : std::clamp(utterance->volume, 0.0f, 1.0f);
        stream_->setVolume(volume);
        stream_->begin(engine_.isAvailable() ? engine_.sampleRate() : 22050,
                       onQueue(&EspeakSynthesizer::handleStarted, generation));
        engine_.synthesize(*utterance, [this, stopMark](const int16_t* samples, size_t count) {
            if (stopRequests_ != stopMark) return false;
            stream_->write(samples, count);
            return true;
        });
        // A stop that came meanwhile is queued behind this task and reports the cancel.
        if (stopRequests_ != stopMark) return;
        stream_->drain(onQueue(&EspeakSynthesizer::handleDrained, generation));
    }

    void handleStarted(std::uint64_t generation) {
        if (generation != generation_ || !current_ || startReported_) return;
        startReported_ = true;
        notify(&SpeechSynthesizerDelegate::didStartSpeechUtterance, current_);
    }

    void handleDrained(std::uint64_t generation) {
        if (generation != generation_ || !current_) return;
        auto utterance = std::move(current_);
        current_.reset();
        speaking_ = false;
        if (!startReported_) notify(&SpeechSynthesizerDelegate::didStartSpeechUtterance, utterance);
        notify(&SpeechSynthesizerDelegate::didFinishSpeechUtterance, utterance);
    }

    void cancelCurrent() {
        if (!current_) return;
        auto utterance = std::move(current_);
        current_.reset();
        ++generation_;
        speaking_ = false;
        stream_->stop();
        if (!startReported_) notify(&SpeechSynthesizerDelegate::didStartSpeechUtterance, utterance);
        notify(&SpeechSynthesizerDelegate::didCancelSpeechUtterance, utterance);
    }

    void notify(Callback callback, const std::shared_ptr<const SpeechUtterance>& utterance) {
        std::shared_ptr<SpeechSynthesizerDelegate> delegate;
        {
            std::lock_guard lock(delegateMutex_);
            delegate = delegate_.lock();
        }
        if (delegate) ((*delegate).*callback)(*this, utterance);
    }

    EspeakEngine& engine_;
    const std::shared_ptr<AudioStream> stream_;
    std::atomic<int> queued_{0};
    std::atomic<bool> speaking_{false};
    std::atomic<std::uint64_t> stopRequests_{0};
    std::mutex delegateMutex_;
    std::weak_ptr<SpeechSynthesizerDelegate> delegate_;
    // Speech queue only.
    std::shared_ptr<const SpeechUtterance> current_;
    std::uint64_t generation_ = 0;
    bool startReported_ = false;
};

}  // namespace

EspeakSpeechPlatform::EspeakSpeechPlatform(std::shared_ptr<AudioOutput> output)
    : engine_(EspeakEngine::shared()), output_(std::move(output)) {}

EspeakSpeechPlatform::~EspeakSpeechPlatform() = default;

QList<SpeechVoice> EspeakSpeechPlatform::speechVoices() const { return engine_.voices(); }

std::optional<SpeechVoice> EspeakSpeechPlatform::voiceWithLanguage(const QString& code) const {
    return voiceServingLanguage(engine_.voices(), code);
}

std::optional<SpeechVoice> EspeakSpeechPlatform::voiceWithIdentifier(const QString& identifier) const {
    for (const SpeechVoice& voice : engine_.voices())
        if (voice.identifier == identifier) return voice;
    return std::nullopt;
}

QString EspeakSpeechPlatform::currentLanguageCode() const {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) return QStringLiteral("en-US");
    return canonicalLanguageTag(locale.name());
}

std::shared_ptr<AudioOutput> EspeakSpeechPlatform::audioOutput() {
    std::lock_guard lock(mutex_);
    if (!output_) output_ = PulseAudioOutput::create();
    return output_;
}

std::shared_ptr<SpeechSynthesizer> EspeakSpeechPlatform::makeSynthesizer() {
    auto output = audioOutput();
    int number;
    {
        std::lock_guard lock(mutex_);
        number = ++synthesizersMade_;
    }
    auto stream = output->openStream(QStringLiteral("Tarnwick voice %1").arg(number), AudioStreamRole::Speech);
    return std::make_shared<EspeakSynthesizer>(engine_, std::move(stream));
}

DispatchQueue& EspeakSpeechPlatform::speechQueue() const { return engine_.queue(); }

bool EspeakSpeechPlatform::isAvailable() const { return engine_.isAvailable(); }

int EspeakSpeechPlatform::sampleRate() const { return engine_.sampleRate(); }

std::vector<int16_t> EspeakSpeechPlatform::synthesize(const SpeechUtterance& utterance) const {
    std::vector<int16_t> samples;
    auto run = [&] {
        engine_.synthesize(utterance, [&samples](const int16_t* chunk, size_t count) {
            samples.insert(samples.end(), chunk, chunk + count);
            return true;
        });
    };
    if (engine_.queue().isCurrent()) {
        run();
        return samples;
    }
    std::promise<void> done;
    engine_.queue().post([&] {
        run();
        done.set_value();
    });
    done.get_future().wait();
    return samples;
}

int EspeakSpeechPlatform::wordsPerMinuteForRate(float rate) {
    if (std::isnan(rate)) rate = 0.5f;
    rate = std::clamp(rate, 0.0f, 1.0f);
    const double wpm = rate <= 0.5f
        ? kMinimumWordsPerMinute + (kNormalWordsPerMinute - kMinimumWordsPerMinute) * (rate / 0.5)
        : kNormalWordsPerMinute + (kMaximumWordsPerMinute - kNormalWordsPerMinute) * ((rate - 0.5) / 0.5);
    return int(std::lround(wpm));
}

}  // namespace tarnwick
