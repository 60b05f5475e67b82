/*
 * Turns a timer's remaining or overtime seconds into an FTReminder. The constructor picks the
 * time-phrase slots, optional count-dependent plural forms and a string table for the reminder
 * language, and falls back to English when the language yields no phrases.
 * reminderForTimeRemaining splits the seconds into hours, minutes and seconds, rounds them when
 * seconds are skipped, and builds the words through timePiece or countedPiece. reminderSentence
 * then wraps those words in the format the settings choose. End announcements, format previews and
 * the static voice choosers read the same settings and string tables, and settings are read at
 * each call, so edits apply at the next reminder.
 */
#include "voice/FTReminderProvider.h"

#include <cstdlib>

#include "core/analytics/FTAnalytics.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "core/Localization.h"
#include "settings/ReminderText.h"
#include "core/StringTable.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Sentinel text: reminderForTimeRemaining turns it into an empty spoken text plus
// playsRingingSound, and timerEndedReminder returns it for the ringing-sound type.
const QString kRingingSoundText = QStringLiteral("_ding_");
const QString kEnglish = QStringLiteral("en");

// The English slots, for a process whose phrase table could not be read at all.
QStringList builtInEnglishTimeStrings() {
    // The order matters because timePiece indexes these slots 0 to 7: slot 0 takes minutes then
    // seconds, 1 is one minute plus seconds, 2 hours, 3 minutes, 4 seconds, and 5 to 7 are the
    // singular units.
    return {QStringLiteral("%1$@ minutes %2$@ seconds"), QStringLiteral("1 minute %@ seconds"),
            QStringLiteral("%@ hours"),
            QStringLiteral("%@ minutes"),
            QStringLiteral("%@ seconds"),
            QStringLiteral("1 hour"),
            QStringLiteral("1 minute"),
            QStringLiteral("1 second")};
}

// True for a type inside the custom range or for any type above FTTimerEndedReminderTypeNone; such
// types take their text from the user's custom end reminders.
bool isCustomEndType(uint64_t type) {
    return (type >= FTTimerEndedReminderTypeCustomFirst && type <= FTTimerEndedReminderTypeCustomLast) ||
           type > FTTimerEndedReminderTypeNone;
}

// The phrase placeholder a format's template carries.
QString phrasePlaceholderForFormat(uint64_t format) {
    // Formats whose templates take two arguments use the positional marker, so
    // remainingTemplateWithClockTime returns a template whose phrase slot is still unfilled.
    switch (format) {
        case FTReminderFormatCustom:
        case FTReminderFormatRemainingAndClock:
        case FTReminderFormatTimerName:
            return QStringLiteral("%1$@");
        default:
            return QStringLiteral("%@");
    }
}

}  // namespace

std::shared_ptr<FTReminderProvider> FTReminderProvider::initWithDefaults(std::shared_ptr<FTUserDefaults> userDefaults,
                                                                         const QString& timerUUID,
                                                                         const QString& reminderLanguageCode,
                                                                         FTAnalytics& analytics) {
    return std::make_shared<FTReminderProvider>(std::move(userDefaults), timerUUID, reminderLanguageCode, analytics);
}

FTReminderProvider::FTReminderProvider(std::shared_ptr<FTUserDefaults> userDefaults, const QString& timerUUID,
                                       const QString& reminderLanguageCode, FTAnalytics& analytics)
    : userDefaults_(std::move(userDefaults)),
      analytics_(&analytics),
      timerUUID_(timerUUID),
      reminderLanguageCode_(reminderLanguageCode) {
    // If the language has no slot table, the failure is logged with the requested code. The
    // language itself then switches to English, so the string resources and plural forms chosen
    // below match the phrases actually used.
    timeStrings_ = FTTimeLocalizationProvider::stringListForLanguageCode(reminderLanguageCode_);
    if (timeStrings_.isEmpty()) {
        analytics_->logEventWithID(AnalyticsEvent::FailedToGetTimeStrings, reminderLanguageCode_, false);
        reminderLanguageCode_ = kEnglish;
        timeStrings_ = FTTimeLocalizationProvider::stringListForLanguageCode(kEnglish);
        // Only an English table with exactly kSlotCount entries is accepted; otherwise the
        // built-in list is used, which keeps the indexes in timePiece in range.
        if (timeStrings_.size() != FTTimeLocalizationProvider::kSlotCount) timeStrings_ = builtInEnglishTimeStrings();
    }
    pluralLanguage_ = FTTimeLocalizationProvider::languageCodeWithoutCountryCode(reminderLanguageCode_);
    pluralPhrases_ = FTTimeLocalizationProvider::pluralPhrasesForLanguageCode(pluralLanguage_);
    // Plural rules are read from the settings environment only when the language has
    // count-dependent forms; without forms, timePiece uses the slots and the rules stay null.
    if (pluralPhrases_) pluralRules_ = userDefaults_->environment().pluralRules;
    bundle_ = StringTable::bestMatching(reminderLanguageCode_);
    // Read once, so the overtime template follows the string table chosen at creation.
    overtimeTemplate_ = text(QStringLiteral("OvertimeTemplate"), QStringLiteral("Timer ended %@ ago."));
}

// Looks the key up in the language's string table; englishDefault applies when the key is missing
// there.
QString FTReminderProvider::text(const QString& key, const QString& englishDefault) const {
    return localizedString(bundle_, key, englishDefault);
}

// Every clock reading in this file goes through the settings object's clock, in local time.
QDateTime FTReminderProvider::now() const { return userDefaults_->clock()->localNow(); }

// Sentences ----------------------------------------------------------------------------------

// The sentence of a format around `phrase`. Resource templates are formats; user text (custom
// templates, the timer's name) is only ever substituted.
QString FTReminderProvider::reminderSentence(uint64_t format, FTReminderCategory category, const QString& phrase,
                                             const QDateTime& at) const {
    // Only the clock-based formats read `at`; the others ignore it, which is why
    // reminderForTimeRemaining passes an empty QDateTime for them.
    switch (format) {
        case FTReminderFormatRemaining:
            return formatTemplate(text(QStringLiteral("TimeRemainingTemplate"), QStringLiteral("%@ remaining.")), QStringList{phrase});
        case FTReminderFormatLeft:
            return formatTemplate(text(QStringLiteral("TimeLeftTemplate"), QStringLiteral("%@ left.")), QStringList{phrase});
        case FTReminderFormatElapsed:
            return formatTemplate(text(QStringLiteral("TimeElapsedTemplate"), QStringLiteral("%@ elapsed.")), QStringList{phrase});
        case FTReminderFormatCustom:
            // The settings object builds the custom sentence from the phrase, the clock string and
            // the timer name; an empty timerUUID marks the quick timer.
            return userDefaults_->customReminderTextWithPhrase(
                phrase, reminderClockString(at.time()), userDefaults_->timerNameForRemindersIsSimple(timerUUID_.isEmpty()),
                category);
        case FTReminderFormatRemainingAndClock:
            return formatTemplate(text(QStringLiteral("TimeRemainingAndClockTimeTemplate2"),
                                       QStringLiteral("%1$@ remaining. Current time: %2$@")),
                                  QStringList{phrase, reminderClockString(at.time())});
        case FTReminderFormatTimerName:
            // Not localized: the timer's name, a colon, then the phrase.
            return formatTemplate(QStringLiteral("%1$@: %2$@"),
                                  QStringList{userDefaults_->timerNameForRemindersIsSimple(timerUUID_.isEmpty()), phrase});
        case FTReminderFormatClockOnly:
            return formatTemplate(text(QStringLiteral("TimeCurrentClockTimeTemplate"), QStringLiteral("Current time: %@")),
                                  QStringList{reminderClockString(at.time())});
        default:
            // Unknown formats speak the bare phrase.
            return phrase;
    }
}

QString FTReminderProvider::remainingTemplateForCateogry(FTReminderCategory category) const {
    return remainingTemplateWithClockTime(std::nullopt, std::nullopt, category);
}

QString FTReminderProvider::remainingTemplateWithClockTime(const std::optional<QDateTime>& date,
                                                           const std::optional<QTimeZone>& timeZone,
                                                           FTReminderCategory category) const {
    QDateTime at = date ? *date : now();
    // With both arguments absent, the current time is converted to local time; with a zone, the
    // same instant is shown as that zone's wall clock, which only changes the clock string of
    // formats that read it.
    at = timeZone ? at.toTimeZone(*timeZone) : at.toLocalTime();
    const uint64_t format = userDefaults_->reminderFormatForCategory(category);
    // The phrase passed in is the placeholder itself, so the result is a template the caller fills
    // later.
    return reminderSentence(format, category, phrasePlaceholderForFormat(format), at);
}

// The phrase of one unit for `count`: an exact form, else the form of its plural category.
QString FTReminderProvider::unitPhrase(const UnitPluralForms& forms, int64_t count) const {
    // An exact form for this count wins; without plural rules, every count uses the Other form.
    if (forms.exactForm(count) || !pluralRules_) return forms.phrase(count, PluralCategory::Other);
    return forms.phrase(count, pluralRules_->pluralCategory(pluralLanguage_, count));
}

// The words for h hours, m minutes and s seconds from the count-dependent forms. The same
// units are spoken as with the slots: a zero minutes between hours and seconds included.
QString FTReminderProvider::countedPiece(int64_t h, int64_t m, int64_t s) const {
    const PluralPhrases& forms = *pluralPhrases_;
    QString piece;
    auto append = [&](const UnitPluralForms& unit, int64_t count) {
        const QString phrase = unitPhrase(unit, count);
        if (!piece.isEmpty()) {
            // joinBeforeNumber replaces the normal joiner only when it is set and the next phrase
            // starts with a digit.
            const bool beforeNumber = !forms.joinBeforeNumber.isEmpty() && !phrase.isEmpty() && phrase.at(0).isDigit();
            piece += beforeNumber ? forms.joinBeforeNumber : forms.join;
        }
        piece += phrase;
    };
    if (h >= 1) append(forms.hour, h);
    // Example: 1 h 0 m 5 s speaks the hour, a zero-minute phrase and the seconds, matching the
    // slot path; 1 h 0 m 0 s speaks only the hour.
    if (m >= 1 || (h >= 1 && s >= 1)) append(forms.minute, m);
    if (s >= 1) append(forms.second, s);
    return piece;
}

// The words for h hours, m minutes and s seconds (not all zero) from the eight slots.
QString FTReminderProvider::timePiece(int64_t h, int64_t m, int64_t s) const {
    // An all-zero input yields an empty string on both paths; reminderForTimeRemaining handles
    // zero before calling.
    if (pluralPhrases_) return countedPiece(h, m, s);
    const QStringList& phrases = timeStrings_;
    // Pure minutes or pure seconds use their own slot, with the singular text for exactly 1; for
    // example, 5 minutes fills slot 3 with 5.
    if (h == 0 && s == 0 && m >= 1) return m == 1 ? phrases[6] : formatTemplate(phrases[3], {FormatArgument(m)});
    if (h == 0 && m == 0 && s >= 1) return s == 1 ? phrases[7] : formatTemplate(phrases[4], {FormatArgument(s)});

    QString hourPart;
    if (h >= 2)
        hourPart = formatTemplate(phrases[2], {FormatArgument(h)});
    else if (h == 1)
        hourPart = phrases[5];

    // Example: 2 h 1 m 30 s gives slot 2 with 2, then slot 1 with 30, joined by a space; 1 h 0 m 5
    // s gives slot 5, then slot 0 with 0 and 5.
    QString minutePart;
    if (m == 1)
        minutePart = s >= 1 ? formatTemplate(phrases[1], {FormatArgument(s)}) : phrases[6];
    else if (m >= 2 || (s >= 1 && h >= 1))
        minutePart = s >= 1 ? formatTemplate(phrases[0], {FormatArgument(m), FormatArgument(s)})
                            : formatTemplate(phrases[3], {FormatArgument(m)});

    if (hourPart.isEmpty()) return minutePart;
    if (minutePart.isEmpty()) return hourPart;
    return hourPart + QLatin1Char(' ') + minutePart;
}

FTReminder FTReminderProvider::reminderForTimeRemaining(int32_t timeRemaining, FTRemindingPointType type,
                                                        bool useZeroInsteadOfTimeUp) const {
    FTReminder reminder;
    if (type == FTRemindingPointTypeNone) return reminder;

    // Overtime speaks the absolute value; widening to int64 first keeps llabs defined for the most
    // negative int32.
    const int64_t v = std::llabs(int64_t(timeRemaining));
    // Example: 3725 s gives h = 1, m = 2, s = 5; below 60, everything stays in seconds.
    int64_t h = 0, m = 0, s = v;
    if (v >= 60) {
        s = v % 60;
        if (v < 3600) {
            m = v / 60;
        } else {
            m = (v / 60) % 60;
            h = v / 3600;
        }
    }

    const bool overtime = timeRemaining < 0;
    // The per-second check gets the unrounded magnitude and never applies in overtime.
    const bool perSecond = !overtime && userDefaults_->shouldRemindPerSecond(int32_t(v));
    const bool useZero = overtime || useZeroInsteadOfTimeUp;

    // Above the skip value seconds are not spoken: round to the nearest minute (31 s and up).
    int64_t n = 3600 * h + 60 * m + s;
    const int64_t skipAbove = userDefaults_->skipSayingSecondsWhenAboveValue();
    // Example with skip value 600: 3690 s (1 h 1 m 30 s) becomes 1 h 1 m, while 3599 s (59 m 59 s)
    // rounds to 60 m, which carries into 1 h 0 m.
    if (skipAbove > 0 && n > skipAbove) {
        if (s >= 31 && ++m == 60) {
            m = 0;
            ++h;
        }
        s = 0;
        n = 3600 * h + 60 * m;
    }

    // n can also reach zero through rounding, for example skip value 10 and 20 s; it is then
    // treated as the end, with the ending torch and vibration settings applied.
    if (n == 0) {
        reminder.spokenText = useZero ? QStringLiteral("0") : timerEndedReminder();
        reminder.flashesTorch = userDefaults_->enableEndingFlashlight();
        reminder.vibrates = userDefaults_->enableEndingVibration();
    } else if (perSecond) {
        // Per-second reminders speak only the total seconds as digits, after any rounding, with no
        // units or format.
        reminder.spokenText = QString::number(n);
    } else {
        const QString piece = timePiece(h, m, s);
        if (overtime) {
            // Overtime ignores the category's format and always uses the overtime template.
            reminder.spokenText = formatTemplate(overtimeTemplate_, QStringList{piece});
        } else {
            const FTReminderCategory category = reminderCategoryForRemindingPointType(type);
            const uint64_t format = userDefaults_->reminderFormatForCategory(category);
            // The clock is read only for formats that speak the clock time.
            const bool needsClock = format == FTReminderFormatCustom || format == FTReminderFormatRemainingAndClock ||
                                    format == FTReminderFormatClockOnly;
            reminder.spokenText = reminderSentence(format, category, piece, needsClock ? now() : QDateTime());
        }
    }

    // The check runs on the final text, so any sentence exactly equal to the sentinel also becomes
    // the ringing sound.
    if (reminder.spokenText == kRingingSoundText) {
        reminder.spokenText.clear();
        reminder.playsRingingSound = true;
    }
    return reminder;
}

// End announcements ----------------------------------------------------------------------------

QString FTReminderProvider::defaultTimerEndedReminderInReminderLanguage() const {
    return text(QStringLiteral("TimerEndedReminderTimeIsUp"), QStringLiteral("Time is up."));
}

QString FTReminderProvider::timerEndedReminder() const {
    const uint64_t type = userDefaults_->timerEndedReminderType();
    // Zero, ringing sound and none return fixed values here, so only the other types reach the
    // reminder-language texts.
    switch (type) {
        case FTTimerEndedReminderTypeZero: return QStringLiteral("0");
        case FTTimerEndedReminderTypeRingingSound: return kRingingSoundText;
        case FTTimerEndedReminderTypeNone: return QString();
        default: return timerEndedReminderInReminderLanguageForType(type);
    }
}

QString FTReminderProvider::timerEndedReminderInReminderLanguageForType(uint64_t type) const {
    if (isCustomEndType(type)) {
        // Custom texts are keyed by the type's decimal string; a missing or empty entry falls back
        // to the default end text.
        const QString custom = userDefaults_->customTimerEndedReminders().value(QString::number(type)).toString();
        return custom.isEmpty() ? defaultTimerEndedReminderInReminderLanguage() : custom;
    }
    switch (type) {
        case FTTimerEndedReminderTypeZero:
            return text(QStringLiteral("TimerEndedReminderZero"), QStringLiteral("Zero"));
        case FTTimerEndedReminderTypeRingingSound:
            // Unlike the other keys, this one is read without the reminder language's string
            // table.
            return localizedString(QStringLiteral("TimerEndedReminderRingingSound"), QStringLiteral("Ringing Sound"));
        case FTTimerEndedReminderTypeNone:
            return QString();
        default:
            return defaultTimerEndedReminderInReminderLanguage();
    }
}

QString FTReminderProvider::timerEndedReminderToDisplayInReminderLanguageForType(uint64_t type) const {
    // The ringing-sound label and "None" are shown unquoted; every other text, including an empty
    // one, is shown in quotes.
    if (type == FTTimerEndedReminderTypeRingingSound) return timerEndedReminderInReminderLanguageForType(type);
    if (type == FTTimerEndedReminderTypeNone) return localizedString(QStringLiteral("SettingsNone"), QStringLiteral("None"));
    // The text may be the user's: substituted, never read as a format.
    return formatTemplate(QStringLiteral("\"%@\""), QStringList{timerEndedReminderInReminderLanguageForType(type)});
}

// Pictures of formats ----------------------------------------------------------------------------

QString FTReminderProvider::displayStringForReminderFormat(uint64_t format, FTReminderCategory category,
                                                           bool resolvingCustomFormat) const {
    // Previews use symbols instead of spoken words; the custom case shows either the resolved
    // custom preview or just the "Custom" label.
    const QString phrase = QStringLiteral("⏲");
    const QDateTime at = now();
    switch (format) {
        case FTReminderFormatRemaining:
        case FTReminderFormatLeft:
        case FTReminderFormatElapsed:
            return reminderSentence(format, category, phrase, at);
        case FTReminderFormatCustom:
            return resolvingCustomFormat ? userDefaults_->customReminderFormatDisplayStringForDate(at, category)
                                         : text(QStringLiteral("SettingReminderFormatCustom"), QStringLiteral("Custom"));
        case FTReminderFormatRemainingAndClock:
            return formatTemplate(text(QStringLiteral("TimeRemainingAndClockTimeTemplate2"),
                                       QStringLiteral("%1$@ remaining. Current time: %2$@")),
                                  QStringList{phrase, clockFaceEmoji(at.time())});
        case FTReminderFormatTimerName:
            return formatTemplate(QStringLiteral("%1$@: %2$@"), QStringList{QStringLiteral("🔠"), phrase});
        case FTReminderFormatClockOnly:
            return formatTemplate(text(QStringLiteral("TimeCurrentClockTimeTemplate"), QStringLiteral("Current time: %@")),
                                  QStringList{clockFaceEmoji(at.time())});
        default:
            return phrase;
    }
}

// Voices ---------------------------------------------------------------------------------------

QString FTReminderProvider::bestMatchOf(const QString& code, const QSet<QString>& allAvailableCodes) {
    // Exact matches and empty codes return unchanged; a code with no hyphen also returns
    // unchanged, even if no voice has it.
    if (code.isEmpty() || allAvailableCodes.contains(code)) return code;
    const QStringList parts = code.split(QLatin1Char('-'));
    if (parts.size() == 1) return code;
    // Non-Chinese codes keep only the part before the first hyphen; for example, "fr-CA" becomes
    // "fr" when no voice has "fr-CA".
    if (parts.first() != QLatin1String("zh")) return parts.first();
    // Three-part Chinese codes keep the script, so "zh-Hans-CN" becomes "zh-Hans", with
    // "zh-Hant-HK" mapped to "zh-HK"; two-part Chinese codes stay as given.
    if (parts.size() == 3) {
        if (parts.at(1) == QLatin1String("Hant") && parts.at(2) == QLatin1String("HK")) return QStringLiteral("zh-HK");
        return QStringLiteral("zh-") + parts.at(1);
    }
    return code;
}

std::optional<SpeechVoice> FTReminderProvider::safeVoiceForLanguageCode(const QString& code,
                                                                        const SpeechPlatform& platform) {
    QSet<QString> available;
    // Only the set of voice languages matters here, so duplicates collapse.
    for (const SpeechVoice& voice : platform.speechVoices()) available.insert(voice.language);
    auto voice = platform.voiceWithLanguage(bestMatchOf(code, available));
    // A voice is kept only when the reminder phrases have translations for its language; otherwise
    // the en-US voice is returned, which may also be absent.
    if (voice && FTTimeLocalizationProvider::hasTranslationsFor(voice->language)) return voice;
    return platform.voiceWithLanguage(QStringLiteral("en-US"));
}

std::optional<SpeechVoice> FTReminderProvider::safeVoiceForLanguageCode(const QString& code,
                                                                        const QVariantMap& overrideDictionary,
                                                                        const SpeechPlatform& platform) {
    auto voice = safeVoiceForLanguageCode(code, platform);
    if (!voice) return voice;
    // The override is keyed by the safe voice's language, not by the code asked for; an identifier
    // that is no longer installed falls back to the safe voice.
    const QString identifier = overrideDictionary.value(voice->language).toString();
    if (!identifier.isEmpty()) {
        if (auto chosen = platform.voiceWithIdentifier(identifier)) return chosen;
    }
    return voice;
}

}  // namespace tarnwick
