#include "PreviewCommand.h"

#include <QSet>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "FTAnalytics.h"
#include "FTReminderProvider.h"
#include "FTUserDefaults.h"
#include "FTUserDefaultsStorage.h"
#include "FTVoiceModel.h"
#include "SpeechSynthesis.h"
#include "Localization.h"

namespace tarnwick {

namespace {

CommandResult usageFailure(const QString& message) {
    return CommandResult{2, {}, QStringLiteral("tarnwick: %1 (see tarnwick --help)").arg(message)};
}

// Reads through to a store and keeps every write to itself, so that a read-only command can
// run code that writes (the settings migrations) without changing the store.
class ScratchOverlayStorage final : public FTUserDefaultsStorage {
public:
    explicit ScratchOverlayStorage(const FTUserDefaultsStorage& base) : base_(base) {}

    QVariant objectForKey(const QString& key) const override {
        std::lock_guard lock(mutex_);
        if (removed_.contains(key)) return {};
        auto it = written_.constFind(key);
        return it != written_.constEnd() ? *it : base_.objectForKey(key);
    }
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (value.isValid()) {
            written_.insert(key, value);
            removed_.remove(key);
        } else {
            written_.remove(key);
            removed_.insert(key);
        }
        return {};
    }
    QVariantMap dictionaryRepresentation() const override {
        std::lock_guard lock(mutex_);
        QVariantMap all = base_.dictionaryRepresentation();
        for (const QString& key : removed_) all.remove(key);
        all.insert(written_);
        return all;
    }

private:
    const FTUserDefaultsStorage& base_;
    mutable std::mutex mutex_;
    QVariantMap written_;
    QSet<QString> removed_;
};

}  // namespace

std::variant<PreviewRequest, CommandResult> parsePreviewArguments(const QStringList& arguments) {
    PreviewRequest request;
    bool haveSeconds = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--initial")) {
            request.initial = true;
        } else if (argument == QLatin1String("--speak")) {
            request.speak = true;
        } else if (argument == QLatin1String("--lang")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).trimmed().isEmpty())
                return usageFailure(QStringLiteral("--lang takes a language code, e.g. --lang fr"));
            request.languageCode = arguments.at(++i).trimmed();
        } else {
            bool isNumber = false;
            const int32_t seconds = argument.toInt(&isNumber);
            if (!isNumber && argument.startsWith(QLatin1Char('-')))
                return usageFailure(QStringLiteral("unknown option %1 for --preview").arg(argument));
            if (!isNumber)
                return usageFailure(QStringLiteral("--preview takes a whole number of seconds, not \"%1\"").arg(argument));
            if (haveSeconds) return usageFailure(QStringLiteral("--preview takes one number of seconds"));
            request.seconds = seconds;
            haveSeconds = true;
        }
    }
    if (!haveSeconds) return usageFailure(QStringLiteral("--preview takes a number of seconds, e.g. --preview 1425"));
    return request;
}

namespace {

// What a preview found: the printed result, and what speaking it needs.
struct PreviewOutcome {
    CommandResult result;
    QString spokenText;
    std::optional<SpeechVoice> voice;
    float rate = 0.5f;
    float volume = 1.0f;
};

PreviewOutcome computePreview(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                              const SpeechPlatform* platform, std::shared_ptr<const Clock> clock) {
    PreviewOutcome outcome;
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage), std::move(clock));
    Localization::setInterfaceLanguageOverride(defaults->devModeInterfaceLanguage());

    QString code = request.languageCode.isEmpty() ? defaults->resolveUserPreferredVoiceLanguage() : request.languageCode;
    if (platform) {
        outcome.voice = FTReminderProvider::safeVoiceForLanguageCode(code, defaults->reminderVoiceOverrides(), *platform);
        code = outcome.voice ? outcome.voice->language : QStringLiteral("en");
    }
    FTAnalytics analytics;  // no sink: the preview reports nothing
    const auto provider = FTReminderProvider::initWithDefaults(defaults, QString(), code, analytics);
    const FTReminder reminder = provider->reminderForTimeRemaining(
        request.seconds, request.initial ? FTRemindingPointTypeInitial : FTRemindingPointTypeRegular);

    QStringList effects;
    if (reminder.playsRingingSound) effects << QStringLiteral("ringing sound");
    if (reminder.vibrates) effects << QStringLiteral("vibration");
    if (reminder.flashesTorch) effects << QStringLiteral("torch flash");
    if (reminder.spokenText.isEmpty() && effects.isEmpty()) effects << QStringLiteral("nothing is spoken");

    QStringList lines;
    if (!reminder.spokenText.isEmpty()) lines << reminder.spokenText;
    if (!effects.isEmpty()) lines << QLatin1Char('[') + effects.join(QStringLiteral(", ")) + QLatin1Char(']');
    outcome.result.output = lines.join(QLatin1Char('\n'));
    if (provider->reminderLanguageCode() != code)
        outcome.result.error = QStringLiteral("tarnwick: no time phrases for \"%1\"; the sentence is in English").arg(code);

    // Spoken as the voice model would: the timer's speed, faster for a per-second number,
    // and the global volume.
    outcome.spokenText = reminder.spokenText;
    const bool perSecond = request.seconds >= 0 && defaults->shouldRemindPerSecond(request.seconds);
    outcome.rate = FTVoiceModel::baseRateForSpeed(defaults->reminderSpeed()) +
                   (perSecond && request.seconds != 0 ? FTVoiceModel::kPerSecondRateIncrease : 0.0f);
    outcome.volume = std::clamp(float(defaults->voiceVolumePercentage()) / 100.0f, 0.0f, 1.0f);
    return outcome;
}

// Signals the waiting thread when the one utterance it watches has ended.
class UtteranceEndWaiter final : public SpeechSynthesizerDelegate {
public:
    void didStartSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override {}
    void didFinishSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { end(); }
    void didCancelSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { end(); }

    bool waitFor(double seconds) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
    }

private:
    void end() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
};

}  // namespace

CommandResult previewReminder(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                              const SpeechPlatform* platform, std::shared_ptr<const Clock> clock) {
    return computePreview(storage, request, platform, std::move(clock)).result;
}

CommandResult speakPreview(const FTUserDefaultsStorage& storage, const PreviewRequest& request, SpeechPlatform& platform,
                           double timeoutSeconds) {
    PreviewOutcome outcome = computePreview(storage, request, &platform, nullptr);
    if (outcome.spokenText.isEmpty() || !outcome.voice) return outcome.result;
    auto utterance = std::make_shared<SpeechUtterance>();
    utterance->text = outcome.spokenText;
    utterance->voice = *outcome.voice;
    utterance->rate = outcome.rate;
    utterance->volume = outcome.volume;
    auto waiter = std::make_shared<UtteranceEndWaiter>();
    auto synthesizer = platform.makeSynthesizer();
    synthesizer->setDelegate(waiter);
    synthesizer->speakUtterance(utterance);
    if (!waiter->waitFor(timeoutSeconds)) {
        synthesizer->stopSpeakingImmediately();
        outcome.result.error = QStringLiteral("tarnwick: the sentence was not spoken within %1 seconds").arg(timeoutSeconds);
        outcome.result.exitCode = 1;
    }
    return outcome.result;
}

}  // namespace tarnwick
