#include "app/ShellMain.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "platform/linux/DBusSupport.h"
#include "app/FTAppDelegate.h"
#include "app/HeadlessMode.h"
#include "app/HeadlessOptions.h"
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

int headless(int argc, char* argv[], const QStringList& arguments, const QString& note = {}) {
    catchCtrlCForHeadlessRun();
    QCoreApplication application(argc, argv);
    setApplicationNames();
    const auto parsed = parseHeadlessArguments(arguments);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "tarnwick: %s (see tarnwick --help)\n", error->toLocal8Bit().constData());
        return 2;
    }
    prepareStart();
    return runHeadless(std::get<HeadlessOptions>(parsed), note);
}

}  // namespace

bool isShellInvocation(int argc, char* argv[]) {
    if (argc < 2) return true;
    return std::strcmp(argv[1], "--headless") == 0 || argv[1][0] != '-';
}

int runShell(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--headless"))
        return headless(argc, argv, arguments.mid(1));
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
        return headless(argc, argv, arguments, QStringLiteral("no display; the quick timer runs in the terminal"));
    prepareStart();
    setApplicationNames();
    return runWindowApplication(argc, argv, arguments);
}

}  // namespace tarnwick
