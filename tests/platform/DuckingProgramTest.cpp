// The tarnwick program puts back, at every start, what a killed run left lowered, against a
// private PulseAudio daemon per test.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>

#include "tests/platform/DuckingFixtures.h"
#include "tests/support/ProgramRunner.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The application puts back what a killed run left lowered at every start, before it plays
// anything and whether or not it ever does.
TEST_F(DuckingChildTest, EveryStartOfTheProgramRepairsWhatAKilledRunLeftLowered) {
    struct Case {
        const char* name;
        QStringList arguments;
        bool window;
    };
    const Case cases[] = {
        {"terminal mode without audio", {"--headless", "--no-audio", "600"}, false},
        {"terminal mode", {"--headless", "600"}, false},
        {"window", {}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto music = startOther("Music");
        const pid_t pid = startChild();
        ASSERT_NE(pid, 0) << child.readAllStandardError().toStdString();
        kill(pid, SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_TRUE(hasVolume(*probe, music->pid(), third(kLeft), third(kRight))) << "nobody put it back";

        // The record is in the program's data directory; no session bus.
        ProgramRunner program(records.path(), QStringLiteral("unix:path=/nonexistent"));
        program.environment().insert(QStringLiteral("PULSE_SERVER"), server->address());
        if (row.window) program.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.start(row.arguments);
        EXPECT_TRUE(eventually([&] { return hasVolume(*probe, music->pid(), kLeft, kRight); }, std::chrono::seconds(15)))
            << volumeText(*probe, music->pid()) << " " << program.standardError().toStdString();
        EXPECT_TRUE(eventually([&] { return !QFile::exists(recordPath); }));
        program.sendSignal(SIGTERM);
        EXPECT_TRUE(program.waitForExit(10000).has_value());
    }
}

}  // namespace
