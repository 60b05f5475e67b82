#include "app/ShellMain.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "platform/linux/DBusSupport.h"
#include "app/FTAppDelegate.h"
#include "app/HeadlessMode.h"
#include "app/HeadlessOptions.h"
#include "app/IntentCommandLine.h"
#include "platform/linux/PulseAudioDucker.h"

namespace tarnwick {

namespace {

// How long a start waits for a bus daemon's first answer (milliseconds).
constexpr int kBusAnswerTimeoutMs = 1500;
// How long a start waits for the sound server to put back what an earlier run left lowered.
constexpr double kDuckingRepairTimeoutSeconds = 2.0;

// What every start of the application does first, whatever it runs (window or terminal, with
// audio or without): other applications that an earlier run lowered and could not put back
// (it crashed or was killed) get their volume back, and a session bus that does not answer is
// set aside so that nothing waits on it (the single-instance step logs why); so is a system bus
// that does not answer (logind's: one line says that sleep is not held off).
void prepareStart() {
    setAsideSilentSessionBus(kBusAnswerTimeoutMs, nullptr);
    setAsideSilentLogindBus(kBusAnswerTimeoutMs);
    PulseAudioDucker::repairLeftovers({}, kDuckingRepairTimeoutSeconds);
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void setApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
}

int usageError(const QString& message) {
    std::fprintf(stderr, "tarnwick: %s (see tarnwick --help)\n", message.toLocal8Bit().constData());
    return 2;
}

int headless(int argc, char* argv[], const std::variant<HeadlessOptions, QString>& parsed, const QString& note = {}) {
    catchCtrlCForHeadlessRun();
    QCoreApplication application(argc, argv);
    setApplicationNames();
    if (const auto* error = std::get_if<QString>(&parsed)) return usageError(*error);
    prepareStart();
    return runHeadless(std::get<HeadlessOptions>(parsed), note);
}

// tarnwick --start-…: handed to the Tarnwick already running, else run by a new one (the
// window, or the terminal mode where there is no display).
int startIntent(int argc, char* argv[], const QStringList& arguments) {
    const auto parsed = parseIntentArguments(arguments);
    if (const auto* error = std::get_if<QString>(&parsed)) return usageError(*error);
    const Intent& intent = std::get<Intent>(parsed);
    // A name that matches no timer is told here: the running instance would start nothing.
    if (intent.kind == Intent::Kind::AdvancedTimer || intent.kind == Intent::Kind::TimerChain) {
        const bool chain = intent.kind == Intent::Kind::TimerChain;
        if (!storeHasTimerNamed(intent.name, chain)) {
            std::fprintf(stderr, "tarnwick: no %s is named \"%s\" (see tarnwick --timers)\n",
                         chain ? "chain timer" : "advanced timer", intent.name.trimmed().toLocal8Bit().constData());
            return 2;
        }
    }
    if (!hasDisplay())
        return headless(argc, argv, headlessOptionsForIntent(intent),
                        QStringLiteral("no display; the timer runs in the terminal"));
    prepareStart();
    setApplicationNames();
    return runWindowApplication(argc, argv, {}, intent);
}

}  // namespace

bool isShellInvocation(int argc, char* argv[]) {
    if (argc < 2) return true;
    return std::strcmp(argv[1], "--headless") == 0 || argv[1][0] != '-' ||
           std::strcmp(argv[1], "--fullscreen") == 0 || isIntentOption(QString::fromLocal8Bit(argv[1]));
}

int runShell(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--headless"))
        return headless(argc, argv, parseHeadlessArguments(arguments.mid(1)));
    if (!arguments.isEmpty() && arguments.first().startsWith(u'-')) return startIntent(argc, argv, arguments);
    // A link or nothing: the window, or the terminal mode where there is no display.
    if (arguments.size() > 1) {
        std::fprintf(stderr, "tarnwick: one link at a time (see tarnwick --help)\n");
        return 2;
    }
    if (!arguments.isEmpty() && !arguments.first().contains(QLatin1String("://"))) {
        std::fprintf(stderr, "tarnwick: %s is not a link; a duration goes with --headless (see tarnwick --help)\n",
                     arguments.first().toLocal8Bit().constData());
        return 2;
    }
    if (!hasDisplay())
        return headless(argc, argv, parseHeadlessArguments(arguments),
                        QStringLiteral("no display; the quick timer runs in the terminal"));
    prepareStart();
    setApplicationNames();
    return runWindowApplication(argc, argv, arguments);
}

}  // namespace tarnwick
