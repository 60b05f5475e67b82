#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/support/Eventually.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/ProgramRunner.h"
#include "widget/ShortcutViews.h"

// The host on a real X server (Xvfb): its windows' hints for the window manager, and clicks
// injected as a user's (XTEST through xdotool) that go through QDesktopServices and xdg-open to
// the handler of ovrintalvano:// links: a recording script, or Tarnwick itself.
namespace {

using tarnwick::testing::eventually;

bool haveTools() {
    for (const char* tool : {"Xvfb", "xdotool", "xprop", "xdg-open"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return false;
    return true;
}

// The widgets this test places: a hybrid widget at (100, 100) whose first button is set to 2
// seconds, and a single widget of 90 minutes at (500, 100).
constexpr char kWidgets[] = R"({"widgets": [
  {"id": "h", "kind": "HybridShortcutWidget", "family": "medium", "x": 100, "y": 100,
   "configuration": {"button1Duration": 2}},
  {"id": "s", "kind": "SingleShortcutWidget", "family": "small", "x": 500, "y": 100,
   "configuration": {"duration": 90, "timeUnit": 2}}]})";

QPoint hybridButtonOnScreen(int button) {
    return QPoint(100, 100) +
           quendle::hybridCellRects(quendle::familySize(quendle::WidgetFamily::SystemMedium))
               .at(std::size_t(button - 1))
               .center()
               .toPoint();
}
const QPoint kSingleWidgetOnScreen(500 + 40, 100 + 120);

class QuendleDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveTools()) GTEST_SKIP() << "needs Xvfb, xdotool, xprop and xdg-open";
        // A display number is ours while we hold its lock file, which outlives our Xvfb's
        // shutdown: a server still going down unlinks its socket and lock, and would take a
        // parallel test's new server on the same number down with it.
        for (int number = 90; number < 1000 && display_.isEmpty(); ++number) {
            auto lock = std::make_unique<QLockFile>(
                QDir::temp().filePath(QStringLiteral("tarnwick-test-display-%1.lock").arg(number)));
            lock->setStaleLockTime(0);
            if (lock->tryLock(0) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) &&
                !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                display_ = QStringLiteral(":%1").arg(number);
                displayLock_ = std::move(lock);
            }
        }
        ASSERT_FALSE(display_.isEmpty()) << "no free display number";
        // -noreset: by default the server resets when its last client leaves, and a client
        // connecting during that reset is refused; the readiness probe below is such a client.
        xvfb_.start(QStringLiteral("Xvfb"), {display_, "-noreset", "-screen", "0", "1024x768x24",
                                             "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb_.waitForStarted(10000)) << xvfb_.errorString().toStdString();

        QDir().mkpath(path("config/quendle"));
        QDir().mkpath(path("data/applications"));
        write("config/quendle/widgets.json", kWidgets);
        write("config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/ovrintalvano=test-handler.desktop\n");

        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), display_);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        for (const char* name :
             {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
              "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
            environment_.remove(QLatin1String(name));
        ASSERT_TRUE(eventually(
            [&] { return !x11(QStringLiteral("xdotool"), {"getdisplaygeometry"}).isEmpty(); },
            std::chrono::seconds(10)))
            << "Xvfb on " << display_.toStdString() << ": "
            << xvfb_.readAllStandardError().toStdString();
    }

    void TearDown() override {
        if (quendle_.state() != QProcess::NotRunning) {
            quendle_.terminate();
            if (!quendle_.waitForFinished(5000)) quendle_.kill();
        }
        if (xvfb_.state() != QProcess::NotRunning) {
            xvfb_.terminate();
            if (!xvfb_.waitForFinished(5000)) {
                xvfb_.kill();
                xvfb_.waitForFinished(5000);
            }
        }
        displayLock_.reset();
    }

    QString path(const char* relative) const {
        return directory_.filePath(QLatin1String(relative));
    }
    void write(const char* relative, const QByteArray& contents, bool executable = false) {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    void installHandler(const QString& exec) {
        write("data/applications/test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + exec.toUtf8() +
                  " %u\nMimeType=x-scheme-handler/ovrintalvano;\n");
    }

    void startQuendle() {
        quendle_.setProcessEnvironment(environment_);
        quendle_.start(QStringLiteral(QUENDLE_EXECUTABLE), {});
        ASSERT_TRUE(quendle_.waitForStarted(10000));
        ASSERT_TRUE(eventually([&] { return windowIds().size() == 2; }, std::chrono::seconds(15)))
            << quendle_.readAllStandardError().toStdString();
    }

    QString x11(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    QStringList windowIds() {
        return x11(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Shortcuts?$"})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clickAt(const QPoint& point) {
        x11(QStringLiteral("xdotool"),
            {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
    }

    // What quendle and the children it started printed so far.
    QStringList outputLines() {
        output_ += QString::fromUtf8(quendle_.readAllStandardOutput());
        return output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir directory_;
    QString display_;
    std::unique_ptr<QLockFile> displayLock_;  // released only once xvfb_ has ended
    QProcess xvfb_;
    QProcess quendle_;
    QProcessEnvironment environment_;
    QString output_;
};

TEST_F(QuendleDesktop, WindowsStayBelowOnEveryWorkspaceOutOfTheTaskBar) {
    installHandler(QStringLiteral("/bin/true"));
    startQuendle();
    for (const QString& id : windowIds()) {
        const QString state =
            x11(QStringLiteral("xprop"), {"-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
        for (const char* expected :
             {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP(CARDINAL) = 4294967295"})
            EXPECT_TRUE(state.contains(QLatin1String(expected)))
                << expected << " in " << state.toStdString();
    }
}

TEST_F(QuendleDesktop, ClicksOpenEachButtonsLinkThroughTheDesktop) {
    write("record-link.sh", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/links.txt\"\n", true);
    installHandler(path("record-link.sh"));
    startQuendle();
    auto links = [&] {
        QFile file(path("links.txt"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    };
    const struct {
        QPoint at;
        const char* link;
    } clicks[] = {
        {hybridButtonOnScreen(9), "ovrintalvano://settargettime/22:0"},
        {hybridButtonOnScreen(1), "ovrintalvano://setseconds/2"},
        {hybridButtonOnScreen(6), "ovrintalvano://setseconds/300"},
        {kSingleWidgetOnScreen, "ovrintalvano://setseconds/5400"},
    };
    QStringList expected;
    for (const auto& click : clicks) {
        clickAt(click.at);
        expected << QLatin1String(click.link);
        EXPECT_TRUE(
            eventually([&] { return links().size() == expected.size(); }, std::chrono::seconds(10)))
            << click.link;
    }
    EXPECT_EQ(links(), expected);
}

TEST_F(QuendleDesktop, AClickStartsTarnwicksQuickTimerWhetherOrNotItRuns) {
    tarnwick::testing::PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private session bus";
    // Tarnwick in its terminal mode, so that its quick timer prints to the output read here.
    installHandler(QStringLiteral(TARNWICK_EXECUTABLE " --headless --no-audio"));
    environment_.insert(QStringLiteral("TARNWICK_DATA_DIR"), path("tarnwick"));
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment_.insert(QStringLiteral("TARNWICK_SYSTEM_BUS_ADDRESS"),
                        QStringLiteral("unix:path=/nonexistent"));
    startQuendle();

    // Not running: the link starts Tarnwick, whose quick timer runs for 90 minutes.
    clickAt(kSingleWidgetOnScreen);
    EXPECT_TRUE(eventually([&] { return outputLines().contains(QStringLiteral("1:30:00")); },
                           std::chrono::seconds(20)))
        << outputLines().join(' ').toStdString();
    const auto running = [&] {
        return bus.connection()
            .interface()
            ->isServiceRegistered(QStringLiteral("me.ovrin.Talvano"))
            .value();
    };
    ASSERT_TRUE(eventually(running, std::chrono::seconds(10)));
    const uint tarnwickPid =
        bus.connection().interface()->servicePid(QStringLiteral("me.ovrin.Talvano")).value();

    // Running: the second start hands the link over, and the same Tarnwick restarts its quick
    // timer with two seconds, announces the end and exits.
    clickAt(hybridButtonOnScreen(1));
    EXPECT_TRUE(eventually([&] { return outputLines().contains(QStringLiteral("00:02")); },
                           std::chrono::seconds(20)))
        << outputLines().join(' ').toStdString();
    EXPECT_TRUE(eventually([&] { return !running(); }, std::chrono::seconds(20)));
    if (running() && tarnwickPid > 0) ::kill(pid_t(tarnwickPid), SIGTERM);
}

}  // namespace
