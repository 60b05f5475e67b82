#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <cstdint>

namespace tarnwick {

// The texts of the application settings screen that need no widget: the names of the settings'
// values, the value texts of its rows and the feedback mail. Interface language throughout.

// `theme`: 0 "Follows System", 1 "Dark", 2 "Light"; unknown values read as following the system.
QString themeName(uint64_t theme);
// The theme choices in the order the list shows them: follows the system, light, dark.
QList<uint64_t> themeChoices();

// `ducksOtherAppVolume`: 0 "Never", 1 "Timer", 2 "Voice"; unknown values read as never.
QString ducksOtherAppVolumeName(uint64_t ducks);
// The one-line explanation under each ducking choice ("Don't reduce" …).
QString ducksOtherAppVolumeSubtitle(uint64_t ducks);

// `locationServiceUsage`: 0 "None", 1 "Reliability", 2 "Termination"; unknown values read as none.
QString locationServiceUsageName(uint64_t usage);
QString locationServiceUsageDescription(uint64_t usage);

// The voice volume as shown and as spoken by the sample: 80 → "80%".
QString voiceVolumeText(int64_t percentage);
// The volume choices: 10, 20 … 100.
QList<int64_t> voiceVolumeChoices();

// The detail of the pause row: "(3)" for 3 running timers, empty for none.
QString pauseAllTimersCountText(int64_t activeTimerCount);

// "Version 0.1.0 (1)".
QString versionText(const QString& shortVersion, const QString& buildNumber);

// What the feedback mail says about the machine it was sent from, in this order.
struct FeedbackDiagnostics {
    QString deviceModel;
    QString systemVersion;
    QString preferredLanguage;
    QString speechLanguage;
    QString versionText;
    QString accountIdentifier;    // empty when signed out
    QString firstColdLaunchBuild;  // as stored; read as an integer
};

// "model; system; language; speech language; version; account; n" with n the first cold
// launch's build number × 31 (0 when it is absent or not a number).
QString feedbackDiagnosticLine(const FeedbackDiagnostics& diagnostics);

// The mail to the feedback address: a mailto: link with the subject "Product Feedback (Name)"
// and the body "<diagnostic line>\n\nYour feedback:\n\n", percent-encoded.
QUrl feedbackMailUrl(const QString& address, const QString& applicationName, const QString& diagnosticLine);

}  // namespace tarnwick
