/*
 * Entry point. Window, link and terminal-mode starts go to the shell before any Qt application
 * object is made. Every other first argument is a one-shot command that prints to stdout or stderr
 * and returns an exit status: 0 for success, 1 when the settings store cannot be opened, and 2 for
 * bad usage.
 */
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/linux/DataDirectory.h"
#include "platform/linux/EspeakSpeechPlatform.h"
#include "app/AdvancedTimersCommand.h"
#include "app/ChainsCommand.h"
#include "core/Clock.h"
#include "app/PreviewCommand.h"
#include "app/SettingsCommandLine.h"
#include "app/ShellMain.h"
#include "platform/linux/SqlitePreferenceStore.h"
#include "app/VoicesCommand.h"

namespace {

// Printed as-is for --help, -h, or no arguments that reach this point.
const char* const kHelp =
    "Usage: tarnwick [LINK]\n"
    "       tarnwick --headless [--no-audio] [--lang CODE] [LINK | DURATION]\n"
    "       tarnwick --headless [--no-audio] [--lang CODE] --advanced NAME [--advanced NAME ...]\n"
    "       tarnwick --headless [--no-audio] [--lang CODE] --chain NAME\n"
    "       tarnwick [--fullscreen] --start-quick DURATION | --start-quick-at H:MM\n"
    "       tarnwick [--fullscreen] --start-advanced NAME | --start-chain NAME\n"
    "       tarnwick OPTION\n"
    "Tarnwick is a countdown timer that speaks: a voice announces the remaining time at the\n"
    "reminding points you choose, the end of the timer and, if you like, the overtime.\n"
    "\n"
    "Without an option Tarnwick opens its window (the terminal mode where there is no display).\n"
    "LINK starts the quick timer: ovrintalvano://setseconds/N, ovrintalvano://setminutes/N or\n"
    "ovrintalvano://settargettime/H:M; a Tarnwick already running gets it.\n"
    "--headless runs the quick timer in the terminal. DURATION is seconds (90), units (90s, 5m,\n"
    "1h30m) or a clock form (1:30, 1:00:00); without one it resumes a quick timer left running.\n"
    "It prints the remaining time, \"say: TEXT\" for what is spoken and \"sound: ding\" for the\n"
    "ringing sound; Ctrl-C stops the timer. --no-audio keeps the timing but plays nothing;\n"
    "--lang CODE speaks in that language this time (fr, de, zh-Hans …).\n"
    "--advanced NAME runs the advanced timer of that name (ignoring case) instead, several side\n"
    "by side, each line prefixed by its name; advanced timers left running resume first. Without\n"
    "a duration, --headless also resumes advanced timers left running.\n"
    "--chain NAME runs the timer chain that holds the timer NAME (ignoring case) from that timer:\n"
    "each timer starts 1 or 2 seconds after the one before ends, the chain repeats as set, and\n"
    "the run ends after its last pass; chain timers left running resume first.\n"
    "--start-quick, --start-quick-at, --start-advanced and --start-chain start a timer as a voice\n"
    "assistant does: the quick timer for DURATION or until the next H:MM, or the advanced timer or\n"
    "chain timer NAME (ignoring case), on its tab half a second after the window shows it;\n"
    "--fullscreen shows it full screen. A Tarnwick already running gets the request (over the\n"
    "session bus, interface me.ovrin.Talvano.Intents); else one starts (the terminal mode where\n"
    "there is no display).\n"
    "\n"
    "Options:\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "  --list               list every settings key with its type and current value\n"
    "  --get KEY            print the value of a settings key as JSON (its default when unset)\n"
    "  --set KEY JSON       store a settings value, e.g. --set ReminderSpeed 3,\n"
    "                       --set ReminderFrequencyConfig '[5,10,30,60,300,600]',\n"
    "                       --set TimerName '\"Tea\"'; the value null resets the key\n"
    "  --preview SECONDS [--lang CODE] [--initial] [--speak]\n"
    "                       print what the quick timer would say at that displayed time\n"
    "                       (negative: overtime), in its reminder language or CODE as the\n"
    "                       installed voices speak it (stderr says when it falls back);\n"
    "                       --initial: as the first reminder of a countdown;\n"
    "                       --speak: also speak it and return once it has been spoken\n"
    "  --voices [CODE]      list the installed voices (identifier, language, name); with\n"
    "                       CODE (fr, en-GB, zh-Hant …) those of that language, * = the default\n"    "  --timers             list the advanced timers: name, emoji, duration or ending time,\n"
    "                       state and remaining time, separated by tabs; then the chains:\n"
    "                       \"Chain N\", its repeat setting and its timers, each as \"N.M\" and\n"
    "                       the timer's fields\n"
    "  --add-timer NAME DURATION [--emoji E] [--ending-time]\n"
    "                       add an advanced timer with a default profile; DURATION as above\n"
    "                       (up to 999:59:59), or with --ending-time the clock time H:MM it ends at\n"
    "  --import-chain FILE  add the chain of a chain document (JSON, at most 1 MiB) as a new\n"
    "                       chain of new timers; prints it as --timers does\n"
    "  --export-chain N FILE\n"
    "                       write chain N (numbered as --timers lists them) to FILE as a\n"
    "                       chain document\n"
    "\n"
    "Settings live in $TARNWICK_DATA_DIR, else $XDG_DATA_HOME/tarnwick\n"
    "(~/.local/share/tarnwick). Exit status: 0 success, 1 the settings cannot be read or\n"
    "written (the reason on stderr), 2 bad key, value or usage.\n";

// Output goes to stdout and the error to stderr, each only when non-empty and followed by a
// newline. The result's own exit code becomes the process status.
int printResult(const tarnwick::CommandResult& result) {
    if (!result.output.isEmpty()) std::printf("%s\n", result.output.toUtf8().constData());
    if (!result.error.isEmpty()) std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
    return result.exitCode;
}

int usageError(const QString& message) {
    // Every usage mistake exits with status 2 and points to --help.
    std::fprintf(stderr, "tarnwick: %s (see tarnwick --help)\n", message.toUtf8().constData());
    return 2;
}

std::unique_ptr<tarnwick::SqlitePreferenceStore> openPreferences() {
    QString error;
    // On failure the store is null and the reason has already been printed, so callers just return
    // 1.
    auto store = tarnwick::SqlitePreferenceStore::open(tarnwick::dataDirectory() + QStringLiteral("/preferences.sqlite"),
                                                       &error);
    if (!store) std::fprintf(stderr, "tarnwick: %s\n", error.toUtf8().constData());
    return store;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window, a link or the terminal mode; the options below are commands that print.
    if (tarnwick::isShellInvocation(argc, argv)) return tarnwick::runShell(argc, argv);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    // The program name is dropped, so arguments.first() is the command.
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const QString command = arguments.first();
    if (command == QLatin1String("--version")) {
        std::printf("tarnwick %s (build %s)\n", TARNWICK_VERSION, TARNWICK_BUILD_NUMBER);
        return 0;
    }
    if (command == QLatin1String("--list") || command == QLatin1String("--get") || command == QLatin1String("--set")) {
        // The counts include the command itself: --list takes 1, --get takes 2 (the key) and --set
        // takes 3 (key and JSON).
        const int expected = command == QLatin1String("--list") ? 1 : command == QLatin1String("--get") ? 2 : 3;
        if (arguments.size() != expected)
            return usageError(command == QLatin1String("--set") ? QStringLiteral("--set takes a key and a JSON value")
                                                                : QStringLiteral("%1 takes %2").arg(command, expected == 2 ? "one key" : "nothing"));
        auto store = openPreferences();
        // The argument count is checked before the store is opened, so a usage error never touches
        // the settings file.
        if (!store) return 1;
        if (command == QLatin1String("--list")) return printResult(tarnwick::listSettings(*store));
        if (command == QLatin1String("--get")) return printResult(tarnwick::getSetting(*store, arguments.at(1)));
        // The value's own bytes: the decoded arguments have invalid UTF-8 replaced.
        const QByteArray value = argc == 4 ? QByteArray(argv[3]) : arguments.at(2).toUtf8();
        return printResult(tarnwick::setSetting(*store, arguments.at(1), value));
    }
    if (command == QLatin1String("--timers") || command == QLatin1String("--add-timer")) {
        if (command == QLatin1String("--timers") && arguments.size() != 1)
            return usageError(QStringLiteral("--timers takes nothing"));
        std::shared_ptr<tarnwick::FTUserDefaultsStorage> store = openPreferences();
        if (!store) return 1;
        auto clock = std::make_shared<tarnwick::SystemClock>();
        if (command == QLatin1String("--timers")) {
            tarnwick::CommandResult result = tarnwick::listAdvancedTimers(*store, clock);
            const QStringList chains = tarnwick::chainListingLines(*store, clock);
            // The timer listing and chain lines are joined by newlines. When there are no advanced
            // timers, only the chain lines are printed, with no blank first line.
            if (!chains.isEmpty())
                result.output = ((result.output.isEmpty() ? QStringList() : QStringList{result.output}) + chains).join(u'\n');
            return printResult(result);
        }
        // Everything after --add-timer is passed on, and addAdvancedTimer() checks the name,
        // duration and flags itself.
        return printResult(tarnwick::addAdvancedTimer(store, clock, arguments.mid(1)));
    }
    if (command == QLatin1String("--import-chain") || command == QLatin1String("--export-chain")) {
        std::shared_ptr<tarnwick::FTUserDefaultsStorage> store = openPreferences();
        if (!store) return 1;
        auto clock = std::make_shared<tarnwick::SystemClock>();
        if (command == QLatin1String("--import-chain"))
            return printResult(tarnwick::importChain(store, clock, arguments.mid(1)));
        return printResult(tarnwick::exportChain(*store, clock, arguments.mid(1)));
    }
    if (command == QLatin1String("--voices")) {
        if (arguments.size() > 2) return usageError(QStringLiteral("--voices takes at most one language code"));
        // With no code, value(1) gives an empty string, and listVoices() then lists every voice.
        return printResult(tarnwick::listVoices(tarnwick::EspeakSpeechPlatform(), arguments.value(1)));
    }
    if (command == QLatin1String("--preview")) {
        // The arguments are parsed before the store is opened, so a usage error is reported even
        // when the settings cannot be read.
        auto parsed = tarnwick::parsePreviewArguments(arguments.mid(1));
        if (auto* failed = std::get_if<tarnwick::CommandResult>(&parsed)) return printResult(*failed);
        auto store = openPreferences();
        if (!store) return 1;
        const auto& request = std::get<tarnwick::PreviewRequest>(parsed);
        // The installed voices decide the language even when nothing is spoken (no audio needed).
        tarnwick::EspeakSpeechPlatform platform;
        if (request.speak) return printResult(tarnwick::speakPreview(*store, request, platform));
        return printResult(tarnwick::previewReminder(*store, request, platform));
    }
    // An unrecognised first argument is a usage error with status 2.
    return usageError(QStringLiteral("unknown option %1").arg(command));
}
