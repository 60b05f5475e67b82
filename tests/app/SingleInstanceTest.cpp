/*
 * Runs the program as separate processes on a private session bus and checks that a second start
 * hands its link, duration or start option to the instance already running, instead of running it
 * itself. Each SingleInstance test starts a primary with ProgramRunner, waits for its first clock
 * line, then runs further programs against the same bus and data folder and reads the primary's
 * next clock line. Bad requests are refused in the starting process with exit status 2. A
 * terminal-mode primary refuses what only the window can run. SilentBus instead points the program
 * at buses that accept connections and never answer, and checks that it still runs alone and
 * reports this once.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRunner.h"

using namespace tarnwick::testing;

namespace {

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an address nothing can be handed over, so the test is skipped rather than
        // failed.
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to start a private session bus";
    }
    PrivateBus bus;
    // Shared by every runner in a test, so a timer added by one process, such as Tea, is known to
    // the primary.
    QTemporaryDir dataDirectory;
};

TEST_F(SingleInstance, ASecondStartForwardsItsLinkToTheRunningOne) {
    ProgramRunner primary(dataDirectory.path(), bus.address());
    // 600 seconds shows as "10:00", which is what the next line waits for.
    primary.start({"--headless", "--no-audio", "600"});
    // The first clock line must come before any hand-over, or the later comparisons would read the
    // primary's own start.
    ASSERT_EQ(primary.waitForLine(isClockText, 20000), QString("10:00")) << primary.standardError().toStdString();

    // `tarnwick LINK` finds the running instance, hands the link over and exits 0.
    ProgramRunner second(dataDirectory.path(), bus.address());
    EXPECT_EQ(second.run({"ovrintalvano://setseconds/30"}, 20000), 0) << second.standardError().toStdString();
    // Empty output shows the second start printed no clock, so it ran no timer of its own.
    EXPECT_TRUE(second.lines().isEmpty());
    // The running one restarts its quick timer with the link's thirty seconds.
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("00:30"));

    // So does a duration given to a second terminal mode.
    ProgramRunner third(dataDirectory.path(), bus.address());
    // The duration 1:30 is forwarded and reported, and the primary restarts at "01:30".
    EXPECT_EQ(third.run({"--headless", "--no-audio", "1:30"}, 20000), 0);
    EXPECT_TRUE(third.standardError().contains("already running"));
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("01:30"));

    // A second terminal mode with nothing to hand over says so.
    ProgramRunner fourth(dataDirectory.path(), bus.address());
    // With no duration there is nothing to forward, so the second terminal mode exits 2.
    EXPECT_EQ(fourth.run({"--headless", "--no-audio"}, 20000), 2);
    EXPECT_TRUE(fourth.standardError().contains("already running"));

    // SIGINT ends the terminal mode with status 0, checked next.
    primary.sendSignal(SIGINT);
    EXPECT_EQ(primary.waitForExit(10000), 0);
}

TEST_F(SingleInstance, TheQuickTimerIntentsAreMethodsOnTheBus) {
    ProgramRunner primary(dataDirectory.path(), bus.address());
    primary.start({"--headless", "--no-audio", "600"});
    ASSERT_EQ(primary.waitForLine(isClockText, 20000), QString("10:00"));

    QDBusConnection connection = bus.connection();
    ASSERT_TRUE(connection.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                       "me.ovrin.Talvano.QuickTimer", "StartForDuration");
    // The primary shows "00:42" afterwards, so the first argument is read as seconds.
    call << 42 << false;
    // A blocking call with a 5 s limit; a ReplyMessage type rather than an error means the method
    // accepted the call.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("00:42"));

    // org.freedesktop.Application.Open takes links as a desktop launcher sends them.
    QDBusMessage open = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                       "org.freedesktop.Application", "Open");
    // Open takes the list of URIs and a dictionary of platform data, left empty here.
    open << QStringList{"ovrintalvano://setminutes/3"} << QVariantMap();
    EXPECT_EQ(connection.call(open, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    // setminutes/3 gives 3 × 60 = 180 s, shown as "03:00".
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("03:00"));

    primary.sendSignal(SIGINT);
    EXPECT_EQ(primary.waitForExit(10000), 0);
}

TEST_F(SingleInstance, TheTerminalModeTakesTheQuickTimerIntentsAndRefusesTheOthers) {
    ProgramRunner add(dataDirectory.path(), bus.address());
    // Tea must exist in the shared data so the refusal below is about the terminal mode and not
    // about an unknown name.
    ASSERT_EQ(add.run({"--add-timer", "Tea", "4m"}), 0) << add.standardError().toStdString();
    ProgramRunner primary(dataDirectory.path(), bus.address());
    primary.start({"--headless", "--no-audio", "600"});
    ASSERT_EQ(primary.waitForLine(isClockText, 20000), QString("10:00")) << primary.standardError().toStdString();

    QDBusConnection connection = bus.connection();
    QDBusMessage duration = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                           "me.ovrin.Talvano.Intents", "StartQuickTimerForDuration");
    duration << 42 << false;
    EXPECT_EQ(connection.call(duration, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("00:42"));

    QDBusMessage advanced = QDBusMessage::createMethodCall("me.ovrin.Talvano", "/me/ovrin/Talvano",
                                                           "me.ovrin.Talvano.Intents", "StartAdvancedTimer");
    advanced << QStringLiteral("Tea") << false;
    const QDBusMessage refused = connection.call(advanced, QDBus::Block, 5000);
    // The advanced timer is refused by error name, not silently dropped.
    EXPECT_EQ(refused.errorName(), "me.ovrin.Talvano.Error.NotSupported");
    EXPECT_TRUE(refused.errorMessage().contains("running in a terminal")) << refused.errorMessage().toStdString();

    // From the command line: the quick timer is handed over, the advanced timer is refused.
    ProgramRunner quick(dataDirectory.path(), bus.address());
    EXPECT_EQ(quick.run({"--start-quick", "1:30"}, 20000), 0) << quick.standardError().toStdString();
    EXPECT_EQ(primary.waitForLine(isClockText, 10000), QString("01:30"));
    ProgramRunner tea(dataDirectory.path(), bus.address());
    // The refusal from the bus reaches the command line as exit status 2 with the same reason.
    EXPECT_EQ(tea.run({"--start-advanced", "Tea"}, 20000), 2);
    EXPECT_TRUE(tea.standardError().contains("running in a terminal")) << tea.standardError().toStdString();

    primary.sendSignal(SIGINT);
    EXPECT_EQ(primary.waitForExit(10000), 0);
}

// Whether `tarnwick --timers` lists the advanced timer `name` as running.
bool listedAsRunning(const QString& dataDirectory, const QString& busAddress, const QString& name) {
    ProgramRunner list(dataDirectory, busAddress);
    // A listing that fails counts as not running, so callers polling with eventually keep trying.
    if (list.run({"--timers"}) != 0) return false;
    // Lines are tab-separated: the name is the first column and section 3, the fourth column,
    // holds the state.
    for (const QString& line : list.lines())
        if (line.startsWith(name + u'\t') && line.section(u'\t', 3, 3) == QLatin1String("running")) return true;
    return false;
}

TEST_F(SingleInstance, TheStartOptionsGoToTheRunningWindow) {
    ProgramRunner add(dataDirectory.path(), bus.address());
    ASSERT_EQ(add.run({"--add-timer", "Tea", "4m"}), 0) << add.standardError().toStdString();

    ProgramRunner window(dataDirectory.path(), bus.address());
    // The offscreen platform lets the window start with no display.
    window.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.start({});
    QDBusConnection connection = bus.connection();
    // The service name appears on the bus once the window can take hand-overs; a second start
    // before that would find no running one.
    ASSERT_TRUE(tarnwick::testing::eventually(
        [&] { return connection.interface()->isServiceRegistered(QStringLiteral("me.ovrin.Talvano")).value(); },
        std::chrono::seconds(20)))
        << window.standardError().toStdString();
    // Tea is not running yet, so a later true can come only from the hand-over.
    EXPECT_FALSE(listedAsRunning(dataDirectory.path(), bus.address(), "Tea"));

    // `tarnwick --start-advanced Tea` hands the intent to the window and exits 0.
    ProgramRunner start(dataDirectory.path(), bus.address());
    EXPECT_EQ(start.run({"--start-advanced", "Tea"}, 20000), 0) << start.standardError().toStdString();
    // Polled for up to 10 s instead of checked once right after the starter exits.
    EXPECT_TRUE(tarnwick::testing::eventually([&] { return listedAsRunning(dataDirectory.path(), bus.address(), "Tea"); },
                                              std::chrono::seconds(10)))
        << window.standardError().toStdString();

    // Bad values are told at once, with exit status 2, and nothing is handed over (the window
    // still runs only Tea).
    struct Row {
        QStringList arguments;
        const char* saying;
    };
    // Each row pairs arguments with a fragment of the expected error; 24:00 is out of range, and
    // two start options at once are rejected.
    const Row rows[] = {
        {{"--start-quick-at", "24:00"}, "\"24:00\" is not a clock time"},
        {{"--start-quick", "soon"}, "--start-quick: "},
        {{"--start-advanced"}, "--start-advanced takes a timer name"},
        {{"--start-chain", "Run", "--start-quick", "5m"}, "one timer at a time"},
        // The running window would start nothing for a name that matches no timer of its kind.
        {{"--start-advanced", "Nope"}, "no advanced timer is named \"Nope\" (see tarnwick --timers)"},
        {{"--start-chain", "Tea"}, "no chain timer is named \"Tea\""},
    };
    for (const Row& row : rows) {
        // Labels any failure in this iteration with the arguments that caused it.
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        ProgramRunner bad(dataDirectory.path(), bus.address());
        EXPECT_EQ(bad.run(row.arguments, 20000), 2);
        EXPECT_TRUE(bad.standardError().contains(row.saying)) << bad.standardError().toStdString();
    }
    // The window would log "nothing was started" had a bad request reached it, so its absence
    // shows all rows were rejected before any hand-over.
    EXPECT_FALSE(window.standardError().contains("nothing was started")) << window.standardError().toStdString();

    window.sendSignal(SIGTERM);
    EXPECT_TRUE(window.waitForExit(10000).has_value());
}

TEST_F(SingleInstance, OpeningTheWindowWhileTheTerminalModeRunsSaysWhatRunsAndHowToStopIt) {
    ProgramRunner terminal(dataDirectory.path(), bus.address());
    terminal.start({"--headless", "--no-audio", "600"});
    ASSERT_EQ(terminal.waitForLine(isClockText, 20000), QString("10:00")) << terminal.standardError().toStdString();

    // `tarnwick` on a desktop: the running terminal mode has no window to show.
    ProgramRunner window(dataDirectory.path(), bus.address());
    window.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Window mode exits 1 when the running instance is a terminal mode it cannot show.
    EXPECT_EQ(window.run({}, 20000), 1);
    const QString said = window.standardError();
    EXPECT_TRUE(said.contains("already running in a terminal")) << said.toStdString();

    // Doing what it says stops the terminal mode.
    const QRegularExpressionMatch stop = QRegularExpression(QStringLiteral("kill (\\d+)")).match(said);
    ASSERT_TRUE(stop.hasMatch()) << said.toStdString();
    ASSERT_EQ(::kill(pid_t(stop.captured(1).toLongLong()), SIGTERM), 0);
    // The terminal mode exits with 128 + SIGTERM, 143 on Linux, which proves the named process was
    // the terminal mode.
    EXPECT_EQ(terminal.waitForExit(10000), 128 + SIGTERM) << "the process named is the terminal mode";
}

// A bus that accepts the connection and never answers: the D-Bus library would wait for it
// without end. The program gives up on it within a few seconds, says so once, and runs alone.
class SilentBus : public ::testing::Test {
protected:
    // A socket that is listened on and never served: the kernel completes the connections.
    QString listenWithoutAnswering(const QString& name) {
        // SOCK_CLOEXEC keeps the socket out of the started program, which must reach it only
        // through the address.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Recorded at once so TearDown closes it whatever happens below.
        listening.push_back(socket);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketDirectory.path() + u'/' + name);
        // address was zeroed, so the path stays nul-terminated as long as it is shorter than
        // sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // With listen and no accept, the kernel completes up to the backlog of connections, so a
        // client connects and then waits for an answer that never comes.
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 16) != 0)
            return {};
        // The D-Bus address form for a Unix socket path.
        return QStringLiteral("unix:path=") + QString::fromLocal8Bit(path);
    }
    void TearDown() override {
        for (int socket : listening) ::close(socket);
        // The stopped daemon is resumed before the fixture's members, frozen included, are
        // destroyed.
        if (stoppedDaemon > 0) ::kill(pid_t(stoppedDaemon), SIGCONT);
    }

    QTemporaryDir socketDirectory;
    QTemporaryDir dataDirectory;
    std::vector<int> listening;
    // A real private bus whose daemon one case stops with SIGSTOP: connections are queued but
    // never served.
    PrivateBus frozen;
    // Stays 0 unless the stopped-daemon case ran, so TearDown signals nothing otherwise.
    qint64 stoppedDaemon = 0;
};

TEST_F(SilentBus, TheTerminalModeRunsAloneAndSaysSo) {
    struct Case {
        const char* name;
        const char* variable;
        std::function<QString()> address;
    };
    const Case cases[] = {
        {"a session bus socket nobody answers", "DBUS_SESSION_BUS_ADDRESS",
         [&] { return listenWithoutAnswering("session"); }},
        {"a stopped session bus daemon", "DBUS_SESSION_BUS_ADDRESS",
         [&] {
             // With no daemon to stop, the empty address is reported as a failure at the check
             // below.
             if (frozen.address().isEmpty()) return QString();
             stoppedDaemon = frozen.daemonProcessId();
             ::kill(pid_t(stoppedDaemon), SIGSTOP);
             return frozen.address();
         }},
        // logind's bus, which the sleep inhibitor connects to at start.
        {"a system bus socket nobody answers", "TARNWICK_SYSTEM_BUS_ADDRESS",
         [&] { return listenWithoutAnswering("system"); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Built per case, so the daemon is stopped only when its own case runs.
        const QString address = row.address();
        if (address.isEmpty()) {
            ADD_FAILURE() << "cannot make " << row.name;
            continue;
        }
        // The runner's bus address points at a path that does not exist; when the case sets
        // DBUS_SESSION_BUS_ADDRESS, insert replaces any value of that name.
        ProgramRunner program(dataDirectory.path(), QStringLiteral("unix:path=/nonexistent"));
        program.environment().insert(QString::fromLatin1(row.variable), address);
        // A one-second timer gives "00:01", then "say: Time is up." and exit 0.
        program.start({"--headless", "--no-audio", "1"});
        // A bounded wait: the bus library's own limit (25 s per call, none for the handshake)
        // is far beyond it.
        EXPECT_EQ(program.waitForLine(isClockText, 15000), QString("00:01"));
        EXPECT_EQ(program.waitForExit(20000), 0);
        // value returns an empty string when there are no lines, where last would fail.
        EXPECT_EQ(program.lines().value(program.lines().size() - 1), "say: Time is up.");
        const QStringList logged = program.standardError().split(u'\n', Qt::SkipEmptyParts);
        // Exactly one line reports the silence, even though the program may talk to the bus more
        // than once.
        EXPECT_EQ(logged.filter(QStringLiteral("did not answer")).size(), 1) << logged.join('|').toStdString();
        // One line names the session bus in every case, the system-bus case included.
        EXPECT_EQ(logged.filter(QStringLiteral("session bus")).size(), 1) << logged.join('|').toStdString();
    }
}

TEST_F(SingleInstance, WithoutARunningOneAStartOptionStartsTheWindowWhichRunsIt) {
    ProgramRunner add(dataDirectory.path(), bus.address());
    ASSERT_EQ(add.run({"--add-timer", "Tea", "4m"}), 0) << add.standardError().toStdString();

    ProgramRunner window(dataDirectory.path(), bus.address());
    window.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The name is given in lower case while the timer is named Tea, so the lookup ignores case.
    window.start({"--start-advanced", "tea"});
    EXPECT_TRUE(tarnwick::testing::eventually([&] { return listedAsRunning(dataDirectory.path(), bus.address(), "Tea"); },
                                              std::chrono::seconds(20)))
        << window.standardError().toStdString();
    window.sendSignal(SIGTERM);
    EXPECT_TRUE(window.waitForExit(10000).has_value());
}

TEST_F(SingleInstance, WithoutARunningOneALinkStartsTheProgram) {
    // No display here: the program runs the link in the terminal and ends with the timer.
    ProgramRunner program(dataDirectory.path(), bus.address());
    // With no display the link runs in the terminal, and the process ends when the one-second
    // timer ends.
    ASSERT_EQ(program.run({"ovrintalvano://setseconds/1"}, 30000), 0) << program.standardError().toStdString();
    EXPECT_TRUE(program.lines().contains("00:01")) << program.lines().join('|').toStdString();
    EXPECT_EQ(program.lines().last(), "say: Time is up.");
}

}  // namespace
