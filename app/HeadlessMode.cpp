#include "app/HeadlessMode.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "collections/FTAdvancedTimersCollection.h"
#include "collections/FTChainRunner.h"
#include "core/TimeText.h"
#include "screens/logic/FTQuickTimer.h"
#include "settings/FTUserDefaults.h"
#include "app/HeadlessOptions.h"
#include "app/LinkHandler.h"
#include "core/Log.h"
#include "app/ShellDecorators.h"
#include "app/ScratchOverlayStorage.h"
#include "app/ShellServices.h"
#include "platform/linux/DataDirectory.h"
#include "platform/linux/SqlitePreferenceStore.h"
#include "app/SingleInstance.h"
#include "platform/linux/SoundPlayer.h"
#include "platform/linux/TerminationSignals.h"

namespace tarnwick {

namespace {

// Writes the status lines (one per timer) and the event lines to stdout. On a terminal the
// status lines stay together below the event lines and are rewritten in place; otherwise
// each change of a status line is printed as a line of its own.
// Thread: any (one lock).
class TerminalPrinter {
public:
    TerminalPrinter() : inPlace_(isatty(fileno(stdout)) != 0) {}

    // The quick timer's one status line.
    void clock(const QString& text) { status(0, text); }

    void status(int index, const QString& text) {
        std::lock_guard lock(mutex_);
        if (index < 0) return;
        if (index >= status_.size()) status_.resize(index + 1);
        status_[index] = text.toLocal8Bit();
        if (!inPlace_) {
            std::fprintf(stdout, "%s\n", status_[index].constData());
        } else {
            toFirstStatusLine();
            drawStatus();
        }
        std::fflush(stdout);
    }

    void line(const QString& text) {
        std::lock_guard lock(mutex_);
        if (inPlace_) {
            toFirstStatusLine();
            std::fprintf(stdout, "\033[K%s\n", text.toLocal8Bit().constData());
            drawStatus();
        } else {
            std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
        }
        std::fflush(stdout);
    }

    // Ends the status lines on a terminal.
    void finish() {
        std::lock_guard lock(mutex_);
        if (inPlace_ && shown_ > 0) std::fputc('\n', stdout);
        status_.clear();
        shown_ = 0;
        std::fflush(stdout);
    }

private:
    // To the start of the first status line drawn (the cursor rests at the end of the last).
    void toFirstStatusLine() {
        std::fputc('\r', stdout);
        if (shown_ > 1) std::fprintf(stdout, "\033[%dA", int(shown_ - 1));
    }
    void drawStatus() {
        for (qsizetype i = 0; i < status_.size(); ++i)
            std::fprintf(stdout, "\033[K%s%s", status_[i].constData(), i + 1 < status_.size() ? "\n" : "");
        shown_ = status_.size();
    }

    const bool inPlace_;
    std::mutex mutex_;
    QList<QByteArray> status_;
    qsizetype shown_ = 0;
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

// Routes SIGINT into the pipe (made on first use); a second SIGINT before the pipe was read
// takes the default action. false when the pipe cannot be made.
bool routeCtrlCToPipe() {
    if (gInterruptPipe[0] < 0 && pipe2(gInterruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gInterruptPipe[0] = gInterruptPipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    return true;
}

// Calls `handler` on the main thread at SIGINT until the returned notifier is deleted, also
// for a SIGINT caught before (catchCtrlCForHeadlessRun()), once the event loop runs.
QSocketNotifier* onCtrlC(std::function<void()> handler) {
    if (!routeCtrlCToPipe()) {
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

// Ends the event loop with status 0 once the timers it counts have run and all stopped by
// themselves: after the last announcements went through the speech queue, nothing keeps the
// process awake any more and the ringing sound is over. A count above 0 again (a forwarded
// link) keeps the process running. Thread: the main thread.
class EndWatch {
public:
    EndWatch(Signal<int64_t> countSignal, std::function<int64_t()> count, const ShellServices& services,
             std::shared_ptr<std::atomic<SteadyClock::rep>> ringingUntil)
        : count_(std::move(count)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this, &services, ringingUntil] {
            if (count_() != 0) {
                timer_.stop();  // started again (a forwarded link)
                return;
            }
            if (services.observedWakeness()->hasProcessAwakeReasons()) return;
            if (SteadyClock::now().time_since_epoch().count() < ringingUntil->load()) return;
            timer_.stop();
            QCoreApplication::exit(0);
        });
        const FTCommonDeps& deps = services.deps();
        auto voiceQueue = &deps.speechSynthesizer->voiceDispatchQueue();
        auto mainQueue = deps.mainQueue;
        subscription_ = countSignal.subscribe([this, voiceQueue, mainQueue](const int64_t& value) {
            if (value > 0) {
                ran_ = true;
                timer_.stop();
                return;
            }
            if (!ran_) return;
            // After the reminders of this tick were handed to the speech queue (main loop), and
            // after the speech queue took them (its own queue), start watching.
            mainQueue->post([voiceQueue, mainQueue, watch = &timer_] {
                voiceQueue->post([mainQueue, watch] { mainQueue->post([watch] { watch->start(); }); });
            });
        });
    }

private:
    std::function<int64_t()> count_;
    QTimer timer_;
    bool ran_ = false;
    Subscription subscription_;
};

// The first of `names` that matches no advanced timer, looked up through a registry over the
// store as it is (read only); empty when all match or the store cannot be read (the run then
// reports that itself).
QString firstUnknownAdvancedTimerName(const QStringList& names) {
    for (const QString& name : names)
        if (!storeHasTimerNamed(name, false)) return name;
    return {};
}

// Runs the event loop until none of `registry`'s timers counts down any more (and the ringing
// sound has ended), or Ctrl-C stops them all; then ends `subscriptions`. The exit status.
int runUntilNoTimerCounts(FTActiveTimersController& registry, const ShellServices& services, TerminalPrinter& printer,
                          std::shared_ptr<std::atomic<SteadyClock::rep>> ringingUntil, SubscriptionBag& subscriptions) {
    EndWatch endWatch(registry.activeTimerCountSignal(), [&] { return registry.activeTimerCount(); }, services,
                      std::move(ringingUntil));
    QSocketNotifier* ctrlC = onCtrlC([&] {
        registry.stopAllActiveTimers();
        printer.finish();
        TerminationSignals::runCleanups();
        QCoreApplication::exit(0);
    });
    const int status = QCoreApplication::exec();
    delete ctrlC;
    signal(SIGINT, SIG_DFL);
    subscriptions.clear();
    return status;
}

// Shows `model` on status line `line` as "NAME: clock text", rewritten when the text changes,
// and sets `name` to the timer's name for its "NAME: say:" lines. The subscription must end
// before `printer` goes.
Subscription showTimerOnStatusLine(const FTTimerModel& model, int line, TerminalPrinter& printer, QString& name) {
    name = model.userDefaults()->timerNameForRemindersIsSimple(false);
    auto interpreter = model.interpreter();
    auto last = std::make_shared<QString>();
    return model.snapshotSignal().subscribe([&printer, name, interpreter, line, last](const FTTimerSnapshot& snapshot) {
        const int32_t t = snapshot.timeRemaining;
        const int32_t display =
            interpreter->isBetweenCyclesForRemainingTime(t) ? 0 : interpreter->timeToDisplayForRemainingTime(t);
        const QString text = name + QStringLiteral(": ") + clockText(display);
        if (text == *last) return;
        *last = text;
        printer.status(line, text);
    });
}

// Runs advanced timers side by side until all have ended: first those left running by an
// earlier run (resumed from their persisted ending times, as a launch does), then the timers
// named, looked up through the registry as the window does, unless already running. Prints
// one status line per timer ("NAME: clock text") and fills `timerNames` for the "NAME: say:"
// lines. 2 with one line when a name matches no timer (nothing is started then) or nothing
// runs; 0 when all have ended or Ctrl-C stopped them.
int runAdvancedTimers(const QStringList& names, const ShellServices& services, TerminalPrinter& printer,
                      std::shared_ptr<std::atomic<SteadyClock::rep>> ringingUntil,
                      QHash<QString, QString>& timerNames) {
    const FTCommonDeps& deps = services.deps();
    const auto& registry = deps.customTimersController;
    QStringList named;
    for (const QString& name : names) {
        const auto uuid = registry->timerUUIDForName(name.trimmed());
        if (!uuid) {
            logLine(QStringLiteral("tarnwick: no advanced timer is named \"%1\" (see tarnwick --timers)").arg(name));
            return 2;
        }
        if (!named.contains(*uuid)) named << *uuid;
    }

    auto collection = FTAdvancedTimersCollection::initWithCommonDeps(deps);
    QStringList shown;  // one status line each, in this order
    SubscriptionBag subscriptions;
    auto show = [&](const QString& uuid, const std::shared_ptr<FTTimerModel>& model) {
        if (!model || shown.contains(uuid)) return;
        const int line = int(shown.size());
        shown << uuid;
        subscriptions.add(showTimerOnStatusLine(*model, line, printer, timerNames[uuid]));
    };
    for (const QString& uuid : collection->loadPersistedActiveTimers()) show(uuid, collection->activeTimerForUUID(uuid));
    for (const QString& uuid : named) {
        auto model = collection->activeTimerForUUID(uuid);
        if (!model) model = collection->didTapStart(uuid);
        if (!model)
            logLine(QStringLiteral("tarnwick: the advanced timer \"%1\" starts no countdown (its duration is 0, or "
                                   "its ending time is now)")
                        .arg(collection->profileForUUID(uuid)->timerName()));
        show(uuid, model);
    }
    if (registry->activeTimerCount() == 0) {
        logLine(QStringLiteral("tarnwick: nothing to run: no advanced timer was left running. Name one, e.g. "
                               "tarnwick --headless --advanced Tea"));
        return 2;
    }

    return runUntilNoTimerCounts(*registry, services, printer, std::move(ringingUntil), subscriptions);
}

// Runs the chain that holds the chain timer named `name` (ignoring case), from that timer, as
// the chain intent does; chain timers left running by an earlier run resume first and go on
// with their chains (when NAME's chain is one of them, it goes on instead of starting over). One status line per timer that has run ("NAME: clock text"); 0 once no
// chain timer counts down and no hand-over is pending (the last pass has ended), or on
// Ctrl-C; 2 with one line when no chain timer has that name or it starts no countdown.
// Without a name, only the chain timers left running resume.
int runChain(const std::optional<QString>& name, const ShellServices& services, TerminalPrinter& printer,
             std::shared_ptr<std::atomic<SteadyClock::rep>> ringingUntil, QHash<QString, QString>& timerNames) {
    const FTCommonDeps& deps = services.deps();
    const auto& registry = deps.chainTimersController;
    const auto uuid = name ? registry->timerUUIDForName(name->trimmed()) : std::nullopt;
    if (name && !uuid) {
        logLine(QStringLiteral("tarnwick: no timer of a chain is named \"%1\" (see tarnwick --timers)").arg(*name));
        return 2;
    }
    auto runner = FTChainRunner::initWithCommonDeps(deps);
    QStringList shown;  // one status line each, in the order they first ran
    SubscriptionBag subscriptions;
    auto show = [&](const QString& timerUUID) {
        auto pair = registry->talvanoModelForID(timerUUID, false);
        if (!pair || shown.contains(timerUUID)) return;
        auto model = pair->timerModel();
        const int line = int(shown.size());
        shown << timerUUID;
        subscriptions.add(showTimerOnStatusLine(*model, line, printer, timerNames[timerUUID]));
    };
    // A timer the chain starts after a gap gets its line when it begins counting down.
    subscriptions.add(registry->activeTimerCountSignal().subscribe([&](const int64_t&) {
        for (const QString& active : registry->collectionTimerUUIDs())
            if (registry->activeUUIDs().contains(active)) show(active);
    }));
    // A chain left running goes on where it was; only a chain at rest starts from NAME.
    bool chainGoesOn = false;
    const auto named = uuid ? runner->indexPathOfUUID(*uuid) : std::nullopt;
    for (const QString& resumed : runner->resumePersistedTimers()) {
        show(resumed);
        const auto path = runner->indexPathOfUUID(resumed);
        chainGoesOn = chainGoesOn || (path && named && path->first == named->first);
    }
    if (uuid && !chainGoesOn && !registry->activeUUIDs().contains(*uuid)) {
        if (!runner->startTimer(*uuid) || !registry->activeUUIDs().contains(*uuid)) {
            logLine(QStringLiteral("tarnwick: the chain timer \"%1\" starts no countdown (its duration is 0, or its "
                                   "ending time is now)")
                        .arg(*name));
            return 2;
        }
    }
    if (uuid && !chainGoesOn) show(*uuid);
    if (registry->activeTimerCount() == 0) {
        logLine(QStringLiteral("tarnwick: nothing to run: no chain timer was left running"));
        return 2;
    }

    return runUntilNoTimerCounts(*registry, services, printer, std::move(ringingUntil), subscriptions);
}

}  // namespace

bool storeHasTimerNamed(const QString& name, bool chainTimer) {
    auto store = SqlitePreferenceStore::open(dataDirectory() + QStringLiteral("/preferences.sqlite"), nullptr);
    if (!store) return true;
    const std::shared_ptr<FTUserDefaultsStorage> base = std::move(store);
    auto global = FTUserDefaults::initWithStorage(std::make_shared<ScratchOverlayStorage>(*base));
    auto registry = FTActiveTimersController::initWithPairFactory(
        nullptr, global, chainTimer ? QString::fromLatin1(FTActiveTimersController::kChainsChainID) : QString());
    return registry->timerUUIDForName(name.trimmed()).has_value();
}

int runHeadless(const HeadlessOptions& options, const QString& noteWhenRunningHere) {
    if (options.link) {
        if (const QString problem = whyLinkStartsNoTimer(actionForLink(*options.link));
            !problem.isEmpty()) {
            logLine(QStringLiteral("tarnwick: the link %1 starts no timer: %2 (see tarnwick --help)")
                        .arg(shortenedForLog(*options.link), problem));
            return 2;
        }
    }

    // A name that matches no timer is told before anything else happens.
    if (!options.advancedNames.isEmpty()) {
        if (const QString unknown = firstUnknownAdvancedTimerName(options.advancedNames); !unknown.isEmpty()) {
            logLine(QStringLiteral("tarnwick: no advanced timer is named \"%1\" (see tarnwick --timers)").arg(unknown));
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
    const QString terminalOnly =
        QStringLiteral("Tarnwick is running in a terminal (tarnwick --headless, process %1), where only a quick timer "
                       "started there can be restarted. To stop it, press Ctrl-C in that terminal or run: kill %1")
            .arg(QCoreApplication::applicationPid());
    busObject->setIntentHandler([terminalOnly](const Intent&) { return terminalOnly; });
    QString busMessage;
    switch (SingleInstance::claimOrForward(busObject, forwardedLinks(options), &busMessage, kStartCallTimeoutMs,
                                           options.intent ? &*options.intent : nullptr)) {
        case SingleInstance::Role::Forwarded:
            if (options.link || options.seconds || options.intent) {
                logLine(QStringLiteral("tarnwick: Tarnwick is already running; the timer was handed to it"));
                return 0;
            }
            logLine(options.chainTimerName ? QStringLiteral("tarnwick: Tarnwick is already running; start the chain there")
                    : options.advancedNames.isEmpty()
                        ? QStringLiteral("tarnwick: Tarnwick is already running; its quick timer goes on there")
                        : QStringLiteral("tarnwick: Tarnwick is already running; start the advanced timers there"));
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
    // The name an advanced timer's lines are prefixed with (main thread).
    auto timerNames = std::make_shared<QHash<QString, QString>>();
    serviceOptions.onUtterance = [printer, timerNames](const QString& text, const QString& timerUUID) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [printer, text, timerUUID, timerNames] {
                const QString name = timerNames->value(timerUUID);
                printer->line((name.isEmpty() ? QString() : name + QStringLiteral(": ")) + QStringLiteral("say: ") +
                              text);
            },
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
    // Ctrl-C stays this run's own: it stops the timers, so that none is left to resume.
    routeCtrlCToPipe();
    const FTCommonDeps& deps = services->deps();
    const bool quickTimerLeftRunning = deps.globalUserDefaults->hasPersistedUnexpiredTimer();
    const bool onlyChainsLeftRunning = !options.link && !options.seconds && options.advancedNames.isEmpty() &&
                                       !quickTimerLeftRunning &&
                                       !deps.customTimersController->hasPersistedUnexpiredTimer() &&
                                       deps.chainTimersController->hasPersistedUnexpiredTimer();
    if (options.chainTimerName || onlyChainsLeftRunning) {
        const int status = runChain(options.chainTimerName, *services, *printer, ringingUntil, *timerNames);
        printer->finish();
        QObject::disconnect(busObject, nullptr, nullptr, nullptr);
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
        return status;
    }
    if (!options.advancedNames.isEmpty() ||
        (!options.link && !options.seconds && !quickTimerLeftRunning &&
         deps.customTimersController->hasPersistedUnexpiredTimer())) {
        const int status = runAdvancedTimers(options.advancedNames, *services, *printer, ringingUntil, *timerNames);
        printer->finish();
        QObject::disconnect(busObject, nullptr, nullptr, nullptr);
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
        return status;
    }
    auto quickTimer = FTQuickTimer::initWithCommonDeps(deps, [] { return true; });
    auto target = std::make_shared<HeadlessLinkTarget>(quickTimer);
    LinkHandler links(*deps.mainLoop, target);
    QObject::connect(busObject, &ApplicationBusObject::openRequested, busObject, [&links](const QStringList& uris) {
        for (const QString& uri : uris) links.openURL(uri);
    });
    // The quick timer's intents restart it here; the others need the window.
    busObject->setIntentHandler([&links, terminalOnly](const Intent& intent) {
        switch (intent.kind) {
            case Intent::Kind::QuickTimerForDuration:
                links.startQuickTimerForDuration(intent.seconds, intent.fullscreen);
                return QString();
            case Intent::Kind::QuickTimerWithEndingTime:
                links.startQuickTimerWithEndingTime(intent.hour, intent.minute, intent.fullscreen);
                return QString();
            case Intent::Kind::AdvancedTimer:
            case Intent::Kind::TimerChain:
                break;
        }
        return terminalOnly;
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

    EndWatch endWatch(quickTimer->activeTimerCountSignal(), [&] { return quickTimer->activeTimerCount(); }, *services,
                      ringingUntil);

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
    busObject->setIntentHandler({});
    QObject::disconnect(busObject, nullptr, nullptr, nullptr);
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
    return status;
}

void catchCtrlCForHeadlessRun() {
    if (!routeCtrlCToPipe()) std::fprintf(stderr, "tarnwick: cannot catch Ctrl-C\n");
}

}  // namespace tarnwick
