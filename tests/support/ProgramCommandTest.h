#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/ProgramRunner.h"

namespace tarnwick::testing {

// A fixture for the terminal commands: each runs the real program to its end over one data
// directory kept for the whole test, with no session bus, so it runs on its own whatever else
// is on the test's bus.
class ProgramCommandTest : public ::testing::Test {
  protected:
    static inline const QString kNoBus = QStringLiteral("unix:path=/nonexistent");

    // Runs one command to its end; its exit status. Its output is in lastLines/lastError.
    int run(const QStringList& arguments) {
        ProgramRunner command(dataDirectory.path(), kNoBus);
        const int status = command.run(arguments);
        lastLines = command.lines();
        lastError = command.standardError();
        return status;
    }
    // What `--timers` lists.
    QStringList listed() {
        EXPECT_EQ(run({"--timers"}), 0) << lastError.toStdString();
        return lastLines;
    }

    QTemporaryDir dataDirectory;
    QStringList lastLines;
    QString lastError;
};

}  // namespace tarnwick::testing
