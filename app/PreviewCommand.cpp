#include "PreviewCommand.h"

#include <QSet>
#include <mutex>

#include "FTAnalytics.h"
#include "FTReminderProvider.h"
#include "FTUserDefaults.h"
#include "FTUserDefaultsStorage.h"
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
    void setObject(const QVariant& value, const QString& key) override {
        std::lock_guard lock(mutex_);
        if (value.isValid()) {
            written_.insert(key, value);
            removed_.remove(key);
        } else {
            written_.remove(key);
            removed_.insert(key);
        }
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

CommandResult previewReminder(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                              const SpeechPlatform* platform, std::shared_ptr<const Clock> clock) {
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(storage), std::move(clock));
    Localization::setInterfaceLanguageOverride(defaults->devModeInterfaceLanguage());

    QString code = request.languageCode.isEmpty() ? defaults->resolveUserPreferredVoiceLanguage() : request.languageCode;
    if (platform) {
        const auto voice = FTReminderProvider::safeVoiceForLanguageCode(code, defaults->reminderVoiceOverrides(), *platform);
        code = voice ? voice->language : QStringLiteral("en");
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

    CommandResult result;
    QStringList lines;
    if (!reminder.spokenText.isEmpty()) lines << reminder.spokenText;
    if (!effects.isEmpty()) lines << QLatin1Char('[') + effects.join(QStringLiteral(", ")) + QLatin1Char(']');
    result.output = lines.join(QLatin1Char('\n'));
    if (provider->reminderLanguageCode() != code)
        result.error = QStringLiteral("tarnwick: no time phrases for \"%1\"; the sentence is in English").arg(code);
    return result;
}

}  // namespace tarnwick
