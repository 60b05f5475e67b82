/*
 * Implements the --preview command: parses its arguments, then works out, without touching the
 * stored settings, the sentence the quick timer would speak at a given displayed time.
 * computePreview loads the settings through a ScratchOverlayStorage so that migrations write
 * nothing. It picks the voice the reminder provider would pick, asks the provider for the
 * reminder, and gathers the printed lines, a stderr note on a language fallback, and the speech
 * rate and volume. previewReminder returns only the printed result. speakPreview also hands the
 * sentence to a synthesizer and blocks on an UtteranceEndWaiter until the utterance ends or the
 * timeout passes.
 */
#include "app/PreviewCommand.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/analytics/FTAnalytics.h"
#include "voice/FTReminderProvider.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/FTUserDefaultsStorage.h"
#include "voice/FTVoiceModel.h"
#include "core/Localization.h"
#include "app/DesktopSettingsEnvironment.h"
#include "app/ScratchOverlayStorage.h"
#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

namespace {

// Exit status 2 with one stderr line, the usage-error status CommandResult defines.
CommandResult usageFailure(const QString& message) {
    return CommandResult{2, {}, QStringLiteral("tarnwick: %1 (see tarnwick --help)").arg(message)};
}

}  // namespace

// Options may come in any order around the single number: ["--lang", "fr", "-30"] gives seconds
// -30 and language "fr", because toInt accepts "-30" as a number before the unknown-option check
// is reached.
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
            // The pre-increment consumes the value, so the loop does not read the language code as
            // a second argument.
            request.languageCode = arguments.at(++i).trimmed();
        } else {
            bool isNumber = false;
            const int32_t seconds = argument.toInt(&isNumber);
            // A non-number starting with '-' is reported as an unknown option, and any other
            // non-number as a bad number of seconds.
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

// The primary language subtag of a code, lower case: "zh-Hans" → "zh", "en_US" → "en".
QString primaryLanguage(const QString& code) {
    return code.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

PreviewOutcome computePreview(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                              const SpeechPlatform& platform, std::shared_ptr<const Clock> clock) {
    PreviewOutcome outcome;
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage), std::move(clock),
                                                    desktopSettingsEnvironment());
    // Sets the process-wide interface language override from the loaded settings before any text
    // is produced.
    Localization::setInterfaceLanguageOverride(defaults->devModeInterfaceLanguage());

    // The voice the timer would choose, and the language of its time phrases, as the voice
    // model resolves them.
    const QString wanted = request.languageCode.isEmpty()
                               ? defaults->resolveUserPreferredVoiceLanguage()
                               : request.languageCode;
    outcome.voice = FTReminderProvider::safeVoiceForLanguageCode(
        wanted, defaults->reminderVoiceOverrides(), platform);
    // With no voice at all, the sentence is built in English.
    const QString code = outcome.voice ? outcome.voice->language : QStringLiteral("en");
    QString fallbackNote;
    // Only primary subtags are compared: wanting "en-GB" and getting an "en-US" voice prints no
    // note, while wanting "fr" and getting "en-US" does.
    if (!outcome.voice)
        fallbackNote =
            QStringLiteral("tarnwick: no voice is installed; the sentence is in English");
    else if (primaryLanguage(code) != primaryLanguage(wanted))
        fallbackNote =
            QStringLiteral(
                "tarnwick: no installed voice speaks time phrases in \"%1\"; the timer falls "
                "back to the %2 voice (%3)")
                .arg(wanted, code, outcome.voice->name);
    FTAnalytics analytics;  // no sink: the preview reports nothing
    const auto provider = FTReminderProvider::initWithDefaults(defaults, QString(), code, analytics);
    const FTReminder reminder = provider->reminderForTimeRemaining(
        request.seconds, request.initial ? FTRemindingPointTypeInitial : FTRemindingPointTypeRegular);

    QStringList effects;
    if (reminder.playsRingingSound) effects << QStringLiteral("ringing sound");
    if (reminder.vibrates) effects << QStringLiteral("vibration");
    if (reminder.flashesTorch) effects << QStringLiteral("torch flash");
    // Keeps the output non-empty: a reminder with no text and no effects prints "[nothing is
    // spoken]".
    if (reminder.spokenText.isEmpty() && effects.isEmpty()) effects << QStringLiteral("nothing is spoken");

    QStringList lines;
    if (!reminder.spokenText.isEmpty()) lines << reminder.spokenText;
    if (!effects.isEmpty()) lines << QLatin1Char('[') + effects.join(QStringLiteral(", ")) + QLatin1Char(']');
    outcome.result.output = lines.join(QLatin1Char('\n'));
    // Checked only when no earlier note was set, so stderr carries at most one line.
    if (fallbackNote.isEmpty() && !FTTimeLocalizationProvider::hasTranslationsFor(code))
        fallbackNote =
            QStringLiteral("tarnwick: no time phrases for \"%1\"; the sentence is in English")
                .arg(code);
    outcome.result.error = fallbackNote;

    // Spoken as the voice model would: the timer's speed, faster for a per-second number,
    // and the global volume.
    outcome.spokenText = reminder.spokenText;
    // Negative (overtime) times never count as per-second. Zero may count, but the condition below
    // still gives it no rate increase.
    const bool perSecond = request.seconds >= 0 && defaults->shouldRemindPerSecond(request.seconds);
    outcome.rate = FTVoiceModel::baseRateForSpeed(defaults->reminderSpeed()) +
                   (perSecond && request.seconds != 0 ? FTVoiceModel::kPerSecondRateIncrease : 0.0f);
    // Clamped to 0..1, so a stored percentage of 150 gives 1.0 and one of -20 gives 0.0.
    outcome.volume = std::clamp(float(defaults->voiceVolumePercentage()) / 100.0f, 0.0f, 1.0f);
    return outcome;
}

// Signals the waiting thread when the one utterance it watches has ended.
class UtteranceEndWaiter final : public SpeechSynthesizerDelegate {
public:
    void didStartSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override {}
    void didFinishSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { end(); }
    void didCancelSpeechUtterance(SpeechSynthesizer&, const std::shared_ptr<const SpeechUtterance>&) override { end(); }

    // Returns false when the timeout passes before a finish or cancel. The predicate returns true
    // at once if the end came before the wait started.
    bool waitFor(double seconds) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
    }

private:
    // The flag is set under the lock before notifying, so a waiter cannot miss the end between
    // checking the flag and sleeping.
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
                              const SpeechPlatform& platform, std::shared_ptr<const Clock> clock) {
    return computePreview(storage, request, platform, std::move(clock)).result;
}

CommandResult speakPreview(const FTUserDefaultsStorage& storage, const PreviewRequest& request, SpeechPlatform& platform,
                           double timeoutSeconds) {
    PreviewOutcome outcome = computePreview(storage, request, platform, nullptr);
    // Nothing to speak, or no voice: the printed result and its note come back, and no synthesizer
    // is made.
    if (outcome.spokenText.isEmpty() || !outcome.voice) return outcome.result;
    auto utterance = std::make_shared<SpeechUtterance>();
    utterance->text = outcome.spokenText;
    utterance->voice = *outcome.voice;
    utterance->rate = outcome.rate;
    utterance->volume = outcome.volume;
    auto waiter = std::make_shared<UtteranceEndWaiter>();
    auto synthesizer = platform.makeSynthesizer();
    // The delegate is attached before speaking, so an utterance that ends quickly still reaches
    // the waiter.
    synthesizer->setDelegate(waiter);
    synthesizer->speakUtterance(utterance);
    // On timeout the speech is stopped and the exit status becomes 1; the timeout line replaces
    // any fallback note in the error.
    if (!waiter->waitFor(timeoutSeconds)) {
        synthesizer->stopSpeakingImmediately();
        outcome.result.error = QStringLiteral("tarnwick: the sentence was not spoken within %1 seconds").arg(timeoutSeconds);
        outcome.result.exitCode = 1;
    }
    return outcome.result;
}

}  // namespace tarnwick
