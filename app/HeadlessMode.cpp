#include "app/HeadlessMode.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "screens/logic/FTQuickTimer.h"
#include "settings/FTUserDefaults.h"
#include "app/HeadlessOptions.h"
#include "app/LinkHandler.h"
#include "core/Log.h"
#include "app/ShellDecorators.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "platform/linux/SoundPlayer.h"
#include "platform/linux/TerminationSignals.h"

namespace tarnwick {

namespace {

// Writes the clock text and the event lines to stdout. On a terminal the clock text is
// rewritten in place and event lines go above it; otherwise everything is one line each.
// Thread: any (one lock).
class TerminalPrinter {
public:
    TerminalPrinter() : inPlace_(isatty(fileno(stdout)) != 0) {}

    void clock(const QString& text) {
        std::lock_guard lock(mutex_);
        clock_ = text.toLocal8Bit();
        if (inPlace_)
            std::fprintf(stdout, "\r\033[K%s", clock_.constData());
        else
            std::fprintf(stdout, "%s\n", clock_.constData());
        std::fflush(stdout);
    }

    void line(const QString& text) {
        std::lock_guard lock(mutex_);
        if (inPlace_)
            std::fprintf(stdout, "\r\033[K%s\n%s", text.toLocal8Bit().constData(), clock_.constData());
        else
            std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
    }

    // Ends the clock line on a terminal.
    void finish() {
        std::lock_guard lock(mutex_);
        if (inPlace_ && !clock_.isEmpty()) std::fputc('\n', stdout);
        clock_.clear();
        std::fflush(stdout);
    }

private:
    const bool inPlace_;
    std::mutex mutex_;
    QByteArray clock_;
};

// The quick timer as the link handler's target: the terminal has no tabs or screens.
class HeadlessLinkTarget final : public LinkTarget {
public:
    explicit HeadlessLinkTarget(std::shared_ptr<FTQuickTimer> quickTimer) : quickTimer_(std::move(quickTimer)) {}
    void selectQuickTimerTab() override {}
    void popQuickTimerToRoot() override {}
    void resetAndStartTimerByDurationSeconds(int32_t seconds, bool) override {
        quickTimer_->resetAndStartTimerByDurationSeconds(seconds);
    }
    void resetAndStartTimerByEndingTime(int hour, int minute, int second, bool) override {
        quickTimer_->resetAndStartTimerByEndingTime(hour, minute, second);
    }

private:
    std::shared_ptr<FTQuickTimer> quickTimer_;
};

// Ctrl-C: the signal handler only writes to a pipe; the main thread does the rest.
int gInterruptPipe[2] = {-1, -1};

extern "C" void onInterrupt(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = write(gInterruptPipe[1], &byte, 1);
    errno = savedErrno;
}

// Calls `handler` on the main thread at SIGINT until the returned notifier is deleted; a
// second SIGINT takes the default action.
QSocketNotifier* onCtrlC(std::function<void()> handler) {
    if (gInterruptPipe[0] < 0 && pipe2(gInterruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine(QStringLiteral("tarnwick: cannot catch Ctrl-C"));
        return nullptr;
    }
    auto* notifier = new QSocketNotifier(gInterruptPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler] {
        char byte;
        while (read(gInterruptPipe[0], &byte, 1) == 1) {
        }
        handler();
    });
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    return notifier;
}

double ringingSoundSeconds() {
    QFile file(QStringLiteral(":/sounds/ding.wav"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const auto sound = decodeSound(file.readAll(), nullptr);
    return sound ? sound->duration() : 0;
}

using SteadyClock = std::chrono::steady_clock;

// The links that hand this run's request to another instance.
QStringList forwardedLinks(const HeadlessOptions& options) {
    if (options.link) return {*options.link};
    if (options.seconds) return {QStringLiteral("%1://setseconds/%2").arg(QLatin1String(kLinkScheme)).arg(*options.seconds)};
    return {};
}

QString shortenedForLog(const QString& text) {
    constexpr qsizetype kLongest = 80;
    return text.size() <= kLongest ? text : text.left(kLongest) + QStringLiteral("…");
}

// Why the terminal mode refuses a link: the link's own problem, or a duration that starts
// nothing here (0 leaves the timer stopped, a negative value resumes a paused one). Empty
// when the link starts a timer.
QString whyLinkStartsNoTimer(const LinkAction& action) {
    switch (action.kind) {
        case LinkAction::Kind::None:
            return action.problem;
        case LinkAction::Kind::DurationSeconds:
            if (action.seconds == 0) return QStringLiteral("a duration of 0 seconds");
            if (action.seconds < 0)
                return QStringLiteral("a negative duration (%1 seconds)").arg(action.seconds);
            return {};
        case LinkAction::Kind::EndingTime:
            return {};
    }
    return {};
}

// A duration that the quick timer's auto-repeat settings would carry past the signed 32-bit
// total (the start would wrap): the error line naming the durations that fit; else empty.
QString whyDurationDoesNotFit(const HeadlessOptions& options, const FTUserDefaults& settings) {
    std::optional<int32_t> seconds = options.seconds;
    if (options.link) {
        const LinkAction action = actionForLink(*options.link);
        if (action.kind == LinkAction::Kind::DurationSeconds) seconds = action.seconds;
    }
    if (!seconds) return {};
    const bool autoRepeat = settings.enableAutoRepeat();
    const DurationRange range = startableDurations(autoRepeat, settings.autoRepeatTotalCycles(),
                                                   settings.secondsBetweenAutoRepeats());
    if (range.contains(*seconds)) return {};
    const QString repeats =
        QStringLiteral("with auto-repeat of %1 cycles and %2 seconds between them")
            .arg(settings.autoRepeatTotalCycles())
            .arg(settings.secondsBetweenAutoRepeats());
    if (range.longest < range.shortest)
        return QStringLiteral("no duration fits the quick timer %1 (see tarnwick --list)")
            .arg(repeats);
    return QStringLiteral("%1 seconds does not fit: %2 the quick timer takes %3 to %4 seconds")
        .arg(*seconds)
        .arg(repeats)
        .arg(range.shortest)
        .arg(range.longest);
}

}  // namespace

int runHeadless(const HeadlessOptions& options, const QString& noteWhenRunningHere) {
    if (options.link) {
        if (const QString problem = whyLinkStartsNoTimer(actionForLink(*options.link));
            !problem.isEmpty()) {
            logLine(QStringLiteral("tarnwick: the link %1 starts no timer: %2 (see tarnwick --help)")
                        .arg(shortenedForLog(*options.link), problem));
            return 2;
        }
    }

    // One Tarnwick per session: a running one takes the request.
    // Destroyed before the application object, while the bus connection still serves it.
    auto busObjectOwner = std::make_unique<ApplicationBusObject>();
    ApplicationBusObject* busObject = busObjectOwner.get();
    // There is no window to show: a later start that asks for one is told what runs here.
    busObject->refuseActivation(
        QStringLiteral("Tarnwick is already running in a terminal (tarnwick --headless, process %1), which has no "
                       "window. To stop it, press Ctrl-C in that terminal or run: kill %1")
            .arg(QCoreApplication::applicationPid()));
    QString busMessage;
    switch (SingleInstance::claimOrForward(busObject, forwardedLinks(options), &busMessage)) {
        case SingleInstance::Role::Forwarded:
            if (options.link || options.seconds) {
                logLine(QStringLiteral("tarnwick: Tarnwick is already running; the timer was handed to it"));
                return 0;
            }
            logLine(QStringLiteral("tarnwick: Tarnwick is already running; its quick timer goes on there"));
            return 2;
        case SingleInstance::Role::Refused:
            // Nothing to hand over, and the running one is in a terminal too.
            logLine(QStringLiteral("tarnwick: ") + busMessage);
            return 2;
        case SingleInstance::Role::Failed:
            logLine(QStringLiteral("tarnwick: ") + busMessage);
            return 1;
        case SingleInstance::Role::Standalone:
            logLine(QStringLiteral("tarnwick: ") + busMessage);
            break;
        case SingleInstance::Role::Primary:
            break;
    }
    if (!noteWhenRunningHere.isEmpty()) logLine(QStringLiteral("tarnwick: ") + noteWhenRunningHere);

    auto printer = std::make_shared<TerminalPrinter>();
    auto ringingUntil = std::make_shared<std::atomic<SteadyClock::rep>>(0);
    const double ringSeconds = ringingSoundSeconds();

    ShellServiceOptions serviceOptions;
    serviceOptions.noAudio = options.noAudio;
    serviceOptions.reminderLanguageOverride = options.languageCode;
    serviceOptions.initiallyActive = true;
    // Printed from the main thread, so that the clock text of the tick that caused an
    // utterance comes first.
    serviceOptions.onUtterance = [printer](const QString& text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [printer, text] { printer->line(QStringLiteral("say: ") + text); },
            Qt::QueuedConnection);
    };
    serviceOptions.onRingingSound = [printer, ringingUntil, ringSeconds] {
        const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                     std::chrono::duration<double>(ringSeconds));
        ringingUntil->store(until.time_since_epoch().count());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [printer] { printer->line(QStringLiteral("sound: ding")); },
            Qt::QueuedConnection);
    };
    QString error;
    auto services = ShellServices::create(serviceOptions, &error);
    if (!services) {
        logLine(QStringLiteral("tarnwick: ") + error);
        return 1;
    }
    // The quick timer's settings are those of the global store.
    if (const QString problem =
            whyDurationDoesNotFit(options, *services->deps().globalUserDefaults);
        !problem.isEmpty()) {
        logLine(QStringLiteral("tarnwick: ") + problem);
        return 2;
    }
    // After the services: the cleanups they register exist before the exit handler does.
    TerminationSignals::install();
    const FTCommonDeps& deps = services->deps();
    auto quickTimer = FTQuickTimer::initWithCommonDeps(deps, [] { return true; });
    auto target = std::make_shared<HeadlessLinkTarget>(quickTimer);
    LinkHandler links(*deps.mainLoop, target);
    QObject::connect(busObject, &ApplicationBusObject::openRequested, busObject, [&links](const QStringList& uris) {
        for (const QString& uri : uris) links.openURL(uri);
    });
    QObject::connect(busObject, &ApplicationBusObject::startQuickTimerForDurationRequested, busObject,
                     [&links](int seconds, bool fullscreen) { links.startQuickTimerForDuration(seconds, fullscreen); });
    QObject::connect(busObject, &ApplicationBusObject::startQuickTimerWithEndingTimeRequested, busObject,
                     [&links](int hour, int minute, bool fullscreen) {
                         links.startQuickTimerWithEndingTime(hour, minute, fullscreen);
                     });

    // The clock text, from the first running state on.
    bool showing = false;
    QString shown;
    SubscriptionBag subscriptions;
    auto interpreter = quickTimer->interpreter();
    subscriptions.add(quickTimer->stateSignal().subscribe([&](const FTQuickTimerState& state) {
        if (!showing && state.snapshot.timeRemaining == 0 && !state.countingDown) return;
        showing = true;
        const QString text =
            FTQuickTimer::remainingLabelFor(*interpreter, state.snapshot.timeRemaining, state.pausedState,
                                            state.keypadValue)
                .text;
        if (text == shown) return;
        shown = text;
        printer->clock(text);
    }));

    // The end: once the countdown stopped by itself, wait until the end announcement has gone
    // through the speech queue and nothing keeps the process awake any more.
    QTimer endWatch;
    endWatch.setInterval(50);
    bool ran = false;
    QObject::connect(&endWatch, &QTimer::timeout, [&] {
        if (quickTimer->activeTimerCount() != 0) {
            endWatch.stop();  // started again (a forwarded link)
            return;
        }
        if (services->observedWakeness()->hasProcessAwakeReasons()) return;
        if (SteadyClock::now().time_since_epoch().count() < ringingUntil->load()) return;
        endWatch.stop();
        QCoreApplication::exit(0);
    });
    auto voiceQueue = &deps.speechSynthesizer->voiceDispatchQueue();
    auto mainQueue = deps.mainQueue;
    subscriptions.add(quickTimer->activeTimerCountSignal().subscribe([&, voiceQueue, mainQueue](const int64_t& count) {
        if (count > 0) {
            ran = true;
            endWatch.stop();
            return;
        }
        if (!ran) return;
        // After the reminders of this tick were handed to the speech queue (main loop), and
        // after the speech queue took them (its own queue), start watching.
        mainQueue->post([voiceQueue, mainQueue, watch = &endWatch] {
            voiceQueue->post([mainQueue, watch] { mainQueue->post([watch] { watch->start(); }); });
        });
    }));

    QSocketNotifier* ctrlC = onCtrlC([&] {
        quickTimer->stopAllActiveTimers();
        printer->finish();
        TerminationSignals::runCleanups();
        QCoreApplication::exit(0);
    });

    int status = 0;
    if (options.link) {
        links.openURL(*options.link);
    } else if (options.seconds) {
        quickTimer->resetAndStartTimerByDurationSeconds(*options.seconds);
    } else if (!quickTimer->resumePersistedTimerIfApplicable()) {
        logLine(QStringLiteral("tarnwick: nothing to run: no quick timer was left running. Give a duration, e.g. "
                               "tarnwick --headless 5m"));
        status = 2;
    }
    if (status == 0) status = QCoreApplication::exec();
    printer->finish();
    delete ctrlC;
    signal(SIGINT, SIG_DFL);
    subscriptions.clear();
    QObject::disconnect(busObject, nullptr, nullptr, nullptr);
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
    return status;
}

}  // namespace tarnwick
