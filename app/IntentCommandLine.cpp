/*
 * Translates the --start-… command line into one Intent, and an Intent into HeadlessOptions for
 * the terminal mode. parseIntentArguments scans every argument and lets --fullscreen appear
 * anywhere. It accepts exactly one of the four start options, taking the argument after it as that
 * option's value. That value is then converted with the terminal mode's duration or clock-time
 * parser, or, for names, checked by validateIntent. headlessOptionsForIntent maps each intent kind
 * onto the matching headless field and keeps the intent alongside.
 */
#include "app/IntentCommandLine.h"

#include <optional>

namespace tarnwick {

namespace {

const QLatin1String kStartQuick("--start-quick");
const QLatin1String kStartQuickAt("--start-quick-at");
const QLatin1String kStartAdvanced("--start-advanced");
const QLatin1String kStartChain("--start-chain");
const QLatin1String kFullscreen("--fullscreen");

}  // namespace

bool isIntentOption(const QString& argument) {
    return argument == kStartQuick || argument == kStartQuickAt || argument == kStartAdvanced ||
           argument == kStartChain;
}

std::variant<Intent, QString> parseIntentArguments(const QStringList& arguments) {
    bool fullscreen = false;
    std::optional<QString> option;
    QString value;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kFullscreen) {
            fullscreen = true;
            continue;
        }
        if (!isIntentOption(argument))
            return argument.startsWith(u'-')
                       ? QStringLiteral("unknown option %1").arg(argument)
                       : QStringLiteral("unexpected argument \"%1\"").arg(argument);
        // A second start option is refused even when it repeats the first.
        if (option) return QStringLiteral("%1 and %2: one timer at a time").arg(*option, argument);
        if (i + 1 >= arguments.size())
            return argument == kStartQuick
                       ? QStringLiteral("--start-quick takes a duration, e.g. 5m")
                   : argument == kStartQuickAt
                       ? QStringLiteral("--start-quick-at takes a clock time H:MM")
                       : QStringLiteral("%1 takes a timer name").arg(argument);
        option = argument;
        // The value is whatever argument follows, even one starting with "--": "--start-quick
        // --fullscreen" takes "--fullscreen" as its duration and fails in parseDuration.
        value = arguments.at(++i);
    }
    if (!option)
        return QStringLiteral(
            "no --start-quick, --start-quick-at, --start-advanced or --start-chain");

    if (*option == kStartQuick) {
        QString error;
        const auto seconds = parseDuration(value, &error);
        if (!seconds) return QStringLiteral("--start-quick: ") + error;
        return Intent::quickTimerForDuration(*seconds, fullscreen);
    }
    if (*option == kStartQuickAt) {
        const auto timeOfDay = clockTimeOfDay(value);
        // Only the first 40 characters of the value are echoed, keeping the error line short.
        if (!timeOfDay)
            return QStringLiteral(
                       "--start-quick-at: \"%1\" is not a clock time H:MM, 00:00 to 23:59")
                .arg(value.left(40));
        // Splits seconds after midnight back into hour and minute: 25500 gives 25500 / 3600 = 7
        // and 25500 % 3600 / 60 = 5.
        return Intent::quickTimerWithEndingTime(int(*timeOfDay / 3600), int(*timeOfDay % 3600 / 60),
                                                fullscreen);
    }
    const Intent intent = *option == kStartAdvanced ? Intent::advancedTimer(value, fullscreen)
                                                    : Intent::timerChain(value, fullscreen);
    // For names validateIntent only refuses blank ones; whether such a timer exists is not checked
    // here.
    if (const auto error = validateIntent(intent))
        return QStringLiteral("%1: %2").arg(*option, error->message);
    return intent;
}

HeadlessOptions headlessOptionsForIntent(const Intent& intent) {
    HeadlessOptions options;
    switch (intent.kind) {
        case Intent::Kind::QuickTimerForDuration:
            options.seconds = intent.seconds;
            break;
        case Intent::Kind::QuickTimerWithEndingTime:
            // The minute is zero-padded to two digits: hour 7, minute 5 gives a link ending in
            // "settargettime/7:05".
            options.link = QStringLiteral("%1://settargettime/%2:%3")
                               .arg(QLatin1String(kLinkScheme))
                               .arg(intent.hour)
                               .arg(intent.minute, 2, 10, QLatin1Char('0'));
            break;
        case Intent::Kind::AdvancedTimer:
            options.advancedNames = {intent.name.trimmed()};
            break;
        case Intent::Kind::TimerChain:
            options.chainTimerName = intent.name.trimmed();
            break;
    }
    // Stored unchanged, with its untrimmed name and the fullscreen flag that the headless fields
    // drop.
    options.intent = intent;
    return options;
}

}  // namespace tarnwick
