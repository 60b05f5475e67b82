/*
 * Turns the settings' stored values and numbers into interface-language texts, each through the
 * local text() helper, which looks up a localization key with an English fallback. The name,
 * subtitle and description switches for each setting share one value set, and each switch sends
 * any unknown value to its default branch. feedbackDiagnosticLine packs a FeedbackDiagnostics into
 * one line. feedbackMailUrl places a diagnostic line, with a localized subject and prompt, into a
 * percent-encoded mailto: URL.
 */
#include "screens/appsettings/logic/FTAppSettingsTexts.h"

#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Keys are Latin-1 and defaults UTF-8, so an English default may hold characters beyond ASCII.
QString text(const char* key, const char* englishDefault) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(englishDefault));
}

}  // namespace

// Example: 1 gives "Dark"; 0, 7 or any other unlisted value gives "Follows System".
QString themeName(uint64_t theme) {
    switch (theme) {
        case 1:
            return text("SettingsThemeNameDark", "Dark");
        case 2:
            return text("SettingsThemeNameLight", "Light");
        default:
            return text("SettingsThemeNameAuto", "Follows System");
    }
}

QList<uint64_t> themeChoices() {
    // The list order differs from the numeric order: follows the system (0), light (2), dark (1).
    return {0, 2, 1};
}

// 0 and any value other than 1 or 2 give "Never"; the subtitle below uses the same mapping.
QString ducksOtherAppVolumeName(uint64_t ducks) {
    switch (ducks) {
        case 1:
            return text("SettingsOtherAppVolumeTitleWhenTimerActive", "Timer");
        case 2:
            return text("SettingsOtherAppVolumeTitleWhenVoiceActive", "Voice");
        default:
            return text("SettingsOtherAppVolumeTitleNever", "Never");
    }
}

QString ducksOtherAppVolumeSubtitle(uint64_t ducks) {
    switch (ducks) {
        case 1:
            return text("SettingsOtherAppVolumeSubtitleWhenTimerActive", "When any timer is active");
        case 2:
            return text("SettingsOtherAppVolumeSubtitleWhenVoiceActive", "Only when voice is active");
        default:
            return text("SettingsOtherAppVolumeSubtitleNever", "Don't reduce");
    }
}

QString locationServiceUsageName(uint64_t usage) {
    switch (usage) {
        case 1:
            return text("SettingsLocationServiceReliabilityTitle", "Reliability");
        case 2:
            return text("SettingsLocationServiceAutoEndTitle", "Termination");
        default:
            return text("SettingsLocationServiceNoneTitle", "None");
    }
}

// Value 1 describes the reliability use and 2 the automatic ending; anything else says the service
// is not used.
QString locationServiceUsageDescription(uint64_t usage) {
    switch (usage) {
        case 1:
            return text("SettingsLocationServiceReliabilityDescription",
                        "Location service is used to make timers more reliable. Location data never leaves your "
                        "device. Choosing this increases battery consumption while timers are active.");
        case 2:
            return text("SettingsLocationServiceAutoEndDescription",
                        "Location service is used to stop timers automatically when your device leaves the current "
                        "area. Location data never leaves your device. Choosing this increases battery consumption "
                        "while timers are active.");
        default:
            return text("SettingsLocationServiceNoneDescription", "Location service is not used.");
    }
}

QString voiceVolumeText(int64_t percentage) {
    // "%@" takes the number and "%%" writes a literal percent sign, so 80 gives "80%".
    return formatTemplate(QStringLiteral("%@%%"), {FormatArgument(qint64(percentage))});
}

QList<int64_t> voiceVolumeChoices() {
    QList<int64_t> choices;
    // Ten choices, 10 through 100 in steps of 10; no zero choice is offered.
    for (int64_t percentage = 10; percentage <= 100; percentage += 10) choices.append(percentage);
    return choices;
}

QString pauseAllTimersCountText(int64_t activeTimerCount) {
    // Zero and negative counts give an empty string, so the row never shows "(0)".
    if (activeTimerCount <= 0) return QString();
    return formatTemplate(QStringLiteral("(%lld)"), {FormatArgument(qint64(activeTimerCount))});
}

QString versionText(const QString& shortVersion, const QString& buildNumber) {
    // The template uses positional arguments, so a translation may put the build number before the
    // version.
    return formatTemplate(text("SettingsCellVersionTemplate", "Version %1$@ (%2$@)"), QStringList{shortVersion, buildNumber});
}

QString feedbackDiagnosticLine(const FeedbackDiagnostics& d) {
    bool isNumber = false;
    // Trimmed before parsing, so " 42\n" still reads as 42; an empty or non-numeric value leaves
    // isNumber false.
    const qint64 firstBuild = d.firstColdLaunchBuild.trimmed().toLongLong(&isNumber);
    // Seven fields joined by "; " in fixed order; example: first build "42" puts 42 × 31 = 1302 in
    // the last field, and "abc" puts 0.
    return formatTemplate(QStringLiteral("%@; %@; %@; %@; %@; %@; %@"),
                          {FormatArgument(d.deviceModel), FormatArgument(d.systemVersion),
                           FormatArgument(d.preferredLanguage), FormatArgument(d.speechLanguage),
                           FormatArgument(d.versionText), FormatArgument(d.accountIdentifier),
                           FormatArgument(qint64(isNumber ? firstBuild * 31 : 0))});
}

QUrl feedbackMailUrl(const QString& address, const QString& applicationName, const QString& diagnosticLine) {
    // Example: applicationName "Timers" gives "Product Feedback (Timers)".
    const QString subject = formatTemplate(QStringLiteral("%@ (%@)"),
                                           QStringList{text("SettingsFeedbackSubject", "Product Feedback"), applicationName});
    // The body ends with two line breaks after the prompt, so the writer's text starts on its own
    // line below it.
    const QString body = formatTemplate(QStringLiteral("%@\n\n%@\n\n"),
                                        QStringList{diagnosticLine, text("SettingsFeedbackBodyPrompt", "Your feedback:")});
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address becomes the path of the mailto: URL; subject and body go into the query below.
    url.setPath(address);
    // Every reserved character encoded, so that "&", "+", ";" and line breaks stay in the texts.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                 QUrl::StrictMode);
    return url;
}

}  // namespace tarnwick
