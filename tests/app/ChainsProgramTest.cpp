/*
 * Drives the program's chain commands end to end through the `run` and `listed` helpers of
 * `ProgramCommandTest`. Timers are imported from JSON files with `--import-chain`, written back
 * out with `--export-chain`, and run in the terminal with `--headless --chain`, each test against
 * the data directory of its fixture. Each test first imports the same hand-written chain and then
 * checks one of these: listed output, the raw stored keys, files on disk, exit statuses 0, 1 or 2,
 * or the spoken lines of a `ProgramRunner`.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "tests/support/ProgramCommandTest.h"

using namespace tarnwick::testing;

namespace {


// Two timers of 3 and 2 seconds that run twice in all, as a user would write it by hand.
const QByteArray kHandWritten = R"({
  "repeats": 1,
  "timers": [
    {"TimerName": "Tea", "TimerFaceValue": 3},
    {"TimerName": "Rest", "TimerFaceValue": 2, "TimerEmoji": "🧘"}
  ]
})";

// The expected listing of one imported chain: a header, then one row per timer numbered
// position.index with name, emoji, mm:ss, state and a dash. `%1` is the chain's position, and Tea,
// which has no `TimerEmoji`, is listed with 😊.
const QStringList kHandWrittenLines = {"Chain %1\trepeats 1\t2 timers",
                                       "%1.1\tTea\t😊\t00:03\tidle\t-",
                                       "%1.2\tRest\t🧘\t00:02\tidle\t-"};

// Fills the chain position into every expected line, so `chainLines(2)` starts with "Chain
// 2\trepeats 1\t2 timers" and "2.1\tTea…".
QStringList chainLines(int position) {
    QStringList lines;
    for (const QString& line : kHandWrittenLines) lines << line.arg(position);
    return lines;
}

class ChainsProgram : public ProgramCommandTest {
  protected:
    // Writes `content` into the temporary folder and returns its path. Truncation matters because
    // the bad-file table reuses "bad.json" for each row, and a longer earlier row must not leave
    // bytes behind. A failed open is recorded by `EXPECT_TRUE`, but the path is still returned.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        return path;
    }
    // Everything the store says about the timers and chains.
    QStringList storedState() {
        // Starts from the listed timers and appends the raw value of each of the three keys, so
        // two calls compare everything a refused import could have changed.
        QStringList state = listed();
        for (const char* key : {"TimerChains", "ChainRepeatCounts", "AllTimerUUIDs"}) {
            EXPECT_EQ(run({"--get", key}), 0) << lastError.toStdString();
            state << lastLines;
        }
        return state;
    }

    // Holds the JSON files the tests write and read back, apart from the data directory the
    // program stores into.
    QTemporaryDir files;
};

TEST_F(ChainsProgram, AHandWrittenDocumentImportsAsOftenAsWantedAndIsListed) {
    const QString path = file("tea.json", kHandWritten);
    ASSERT_EQ(run({"--import-chain", path}), 0) << lastError.toStdString();
    EXPECT_EQ(lastLines, chainLines(1));
    // A timer outside any chain between the two imports: the second import still becomes chain 2,
    // so chain numbers count chains only.
    ASSERT_EQ(run({"--add-timer", "Egg", "5m"}), 0) << lastError.toStdString();
    ASSERT_EQ(run({"--import-chain", path}), 0) << lastError.toStdString();
    EXPECT_EQ(lastLines, chainLines(2));

    // The chainless timer is listed before both chains.
    EXPECT_EQ(listed(), QStringList({"Egg\t😊\t05:00\tidle\t-"}) + chainLines(1) + chainLines(2));
    // Two chains and the slot in which the user starts the next.
    ASSERT_EQ(run({"--get", "ChainRepeatCounts"}), 0);
    // One repeat count per chain, and a trailing 0 for the empty slot that `TimerChains` also ends
    // with.
    EXPECT_EQ(lastLines, QStringList({"[1,1,0]"}));
    ASSERT_EQ(run({"--get", "TimerChains"}), 0);
    // The stored value is joined back into one string before parsing, in case it came out over
    // several lines.
    const QJsonArray chains = QJsonDocument::fromJson(lastLines.join("").toUtf8()).array();
    ASSERT_EQ(chains.size(), 3);
    EXPECT_EQ(chains.at(2).toArray(), QJsonArray());
    QSet<QString> uuids;
    for (int i = 0; i < 2; ++i)
        for (const QJsonValue& uuid : chains.at(i).toArray()) uuids.insert(uuid.toString());
    // Both imports of the same file give four distinct UUIDs, so each import makes new timers
    // rather than reusing the first ones.
    EXPECT_EQ(uuids.size(), 4);
}

TEST_F(ChainsProgram, AnExportedChainImportsAsTheSameChain) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    const QString exported = files.filePath("exported.json");
    ASSERT_EQ(run({"--export-chain", "1", exported}), 0) << lastError.toStdString();
    EXPECT_EQ(lastLines, QStringList({"Chain 1 (2 timers) written to " + exported}));

    QFile written(exported);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray document = written.readAll();
    // The export is compact JSON, a single line.
    EXPECT_FALSE(document.contains('\n'));
    const QJsonObject top = QJsonDocument::fromJson(document).object();
    EXPECT_EQ(top.value("repeats").toInt(), 1);
    const QJsonArray timers = top.value("timers").toArray();
    ASSERT_EQ(timers.size(), 2);
    EXPECT_EQ(timers.at(0)["TimerName"].toString(), "Tea");
    EXPECT_EQ(timers.at(1)["TimerFaceValue"].toInt(), 2);
    EXPECT_EQ(timers.at(1)["TimerEmoji"].toString(), "🧘");

    // Reimporting the export lists exactly like the hand-written file, now as chain 2.
    ASSERT_EQ(run({"--import-chain", exported}), 0) << lastError.toStdString();
    EXPECT_EQ(lastLines, chainLines(2));
    // Exporting again replaces the file.
    ASSERT_EQ(run({"--export-chain", "2", exported}), 0) << lastError.toStdString();
    // Overwriting leaves only the two files, with no side file next to the export.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files),
              QStringList({"exported.json", "tea.json"}));
}

TEST_F(ChainsProgram, ABadFileIsRefusedWithItsReasonAndNothingIsStored) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    const QStringList before = storedState();
    // Valid JSON followed by 1 MiB of spaces, so the file is 12 bytes over 1048576 and is refused
    // for its size alone.
    const QString big = file("big.json", "{\"timers\":[]}" + QByteArray(1024 * 1024, ' '));
    // Forty arrays inside a timer object, under the top object and the timers array: 43 levels
    // deep.
    QByteArray deep = R"({"timers":[{"Deep":)" + QByteArray(40, '[') + QByteArray(40, ']') + "}]}";
    const struct {
        const char* name;
        QByteArray content;  // written to the file, or no file at all when null
        const char* reason;
    } rows[] = {
        {"malformed", R"({"repeats": 1, "timers": [)", "not JSON"},
        {"top level an array", R"([{"TimerName":"Tea"}])", "the top level is not an object"},
        {"timers not an array", R"({"timers": {"TimerName": "Tea"}})",
         "\"timers\" is not an array"},
        {"an element not an object", R"({"timers": [{"TimerName": "Tea"}, 3]})",
         "timer 2 is not an object"},
        {"repeats not a number", R"({"repeats": "twice", "timers": []})",
         "\"repeats\" is not a number"},
        {"a face value in words",
         R"({"timers": [{"TimerName": "Tea", "TimerFaceValue": "sixty"}]})",
         "\"TimerFaceValue\" must be a whole number"},
        {"an ending time",
         R"({"timers": [{"TimerName": "Tea", "expectedEndingTime": "2030-01-01T00:00:00Z"}]})",
         "\"expectedEndingTime\""},
        {"deeply nested", deep, "nested deeper than"},
        {"missing", QByteArray(), "no such file"},
    };
    // Every bad file exits 2, prints nothing to standard output, and gives a reason after the
    // program's name prefix.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path =
            row.content.isNull() ? files.filePath("missing.json") : file("bad.json", row.content);
        EXPECT_EQ(run({"--import-chain", path}), 2);
        EXPECT_TRUE(lastLines.isEmpty());
        EXPECT_TRUE(lastError.contains(row.reason)) << lastError.toStdString();
        EXPECT_TRUE(lastError.contains("tarnwick: ")) << lastError.toStdString();
    }
    // The oversized file is checked outside the table because its error starts with "Error reading
    // file: " and names the size limit.
    EXPECT_EQ(run({"--import-chain", big}), 2);
    EXPECT_TRUE(lastError.startsWith("Error reading file: ")) << lastError.toStdString();
    EXPECT_TRUE(lastError.contains("larger than 1048576 bytes")) << lastError.toStdString();
    // After all the refusals, the listing and the three stored keys equal their values from
    // before.
    EXPECT_EQ(storedState(), before);
}

TEST_F(ChainsProgram, BadUsageIsOneLineAndExitTwo) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    const QString target = files.filePath("out.json");
    // The commands are: a missing path, an extra path, an export without a target, and chain 0.
    // Chain 2 does not exist, since only one chain was imported, and "one" is not a number.
    const QList<QStringList> commands = {
        {"--import-chain"},
        {"--import-chain", "a.json", "b.json"},
        {"--export-chain", "1"},
        {"--export-chain", "0", target},
        {"--export-chain", "2", target},
        {"--export-chain", "one", target},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        EXPECT_EQ(run(command), 2);
        EXPECT_EQ(lastError.trimmed().count(u'\n'), 0) << lastError.toStdString();
        EXPECT_TRUE(lastError.startsWith("tarnwick: ")) << lastError.toStdString();
        EXPECT_TRUE(lastLines.isEmpty());
    }
    // No refused export creates its target file.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ChainsProgram, TheTerminalRunsTheChainFromTheNamedTimerThroughItsRepeat) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    // Shares the fixture's data directory, so it sees the imported chain, and gets no session bus.
    ProgramRunner chain(dataDirectory.path(), kNoBus);
    // "tea" in lower case still names the imported "Tea" timer, since the run must exit 0.
    EXPECT_EQ(chain.run({"--headless", "--no-audio", "--chain", "tea"}, 60000), 0)
        << chain.standardError().toStdString();
    QStringList ends, counted;
    for (const QString& line : chain.lines()) {
        // The text before the first colon is the timer that spoke.
        if (line.endsWith(": say: Time is up.")) ends << line.section(u':', 0, 0);
        if (line.contains(": say: ")) counted << line;
    }
    // Both timers, in order, twice: "repeats" 1 is two passes in all.
    EXPECT_EQ(ends, QStringList({"Tea", "Rest", "Tea", "Rest"}));
    // Each timer counts down to "1" before its end is announced.
    EXPECT_TRUE(counted.contains("Tea: say: 1")) << counted.join(u'|').toStdString();
    EXPECT_TRUE(counted.contains("Rest: say: 1")) << counted.join(u'|').toStdString();
    // The run changes nothing of the chain itself.
    EXPECT_EQ(listed(), chainLines(1));
}

TEST_F(ChainsProgram, AChainKilledInItsSecondTimerGoesOnWithItAtTheNextStart) {
    // "repeats" 0 runs the three timers once.
    const QByteArray threeSteps =
        R"({"repeats":0,"timers":[{"TimerName":"One","TimerFaceValue":2},{"TimerName":"Two","TimerFaceValue":8},)"
        R"({"TimerName":"Three","TimerFaceValue":2}]})";
    ASSERT_EQ(run({"--import-chain", file("three.json", threeSteps)}), 0)
        << lastError.toStdString();
    ProgramRunner killed(dataDirectory.path(), kNoBus);
    killed.start({"--headless", "--no-audio", "--chain", "One"});
    // Two of Two's eight seconds have passed when the process is killed.
    ASSERT_TRUE(killed.waitForLine([](const QString& l) { return l == "Two: 00:06"; }, 30000))
        << killed.lines().join(u'|').toStdString();
    killed.sendSignal(SIGKILL);
    // A process ended by `SIGKILL` reports -1 here.
    ASSERT_EQ(killed.waitForExit(10000), -1);
    // Row 0 is the chain header, row 1 is One and row 2 is Two. Field 4 is the state, left
    // "running" because the kill allowed no cleanup.
    ASSERT_EQ(listed().value(2).section(u'\t', 4, 4), "running")
        << listed().join(u'|').toStdString();

    // Started without a name: the chain goes on with its second timer, then the third.
    ProgramRunner next(dataDirectory.path(), kNoBus);
    // Started with no timer named, the program takes up the stored running timer.
    ASSERT_EQ(next.run({"--headless", "--no-audio"}, 60000), 0)
        << next.standardError().toStdString();
    QStringList ends, firstClock;
    for (const QString& line : next.lines()) {
        if (line.endsWith(": say: Time is up.")) ends << line.section(u':', 0, 0);
        // Keeps only Two's first clock line after the restart.
        if (line.startsWith("Two: 0") && firstClock.isEmpty()) firstClock << line;
    }
    EXPECT_EQ(ends, QStringList({"Two", "Three"})) << next.lines().join(u'|').toStdString();
    ASSERT_FALSE(firstClock.isEmpty());
    // The clock text has fixed width, so comparing strings orders the times: 00:06 or less means
    // it did not restart from 00:08.
    EXPECT_LE(firstClock.first(), "Two: 00:06")
        << "it goes on where it was, not from its face value";
    // Once the chain has finished, no timer is left running.
    for (const QString& line : listed())
        EXPECT_FALSE(line.endsWith("running")) << line.toStdString();
}

TEST_F(ChainsProgram, AChainRunWithoutAChainTimerOfThatNameIsRefused) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    // The commands are: `--chain` without a name, an extra duration, `--advanced` alongside it,
    // two `--chain` options, and a name no chain timer has.
    const QList<QStringList> commands = {
        {"--headless", "--no-audio", "--chain"},
        {"--headless", "--no-audio", "--chain", "Tea", "5"},
        {"--headless", "--no-audio", "--chain", "Tea", "--advanced", "Egg"},
        {"--headless", "--no-audio", "--chain", "Tea", "--chain", "Rest"},
        {"--headless", "--no-audio", "--chain", "Nobody"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        EXPECT_EQ(run(command), 2);
        EXPECT_TRUE(lastError.contains("tarnwick: ")) << lastError.toStdString();
    }
}

TEST_F(ChainsProgram, AnExportThatCannotBeWrittenExitsOneAndLeavesNoFile) {
    ASSERT_EQ(run({"--import-chain", file("tea.json", kHandWritten)}), 0)
        << lastError.toStdString();
    // The target's folder does not exist. A write failure exits 1, unlike usage errors, which exit
    // 2.
    EXPECT_EQ(run({"--export-chain", "1", files.filePath("no-such-folder/out.json")}), 1);
    EXPECT_TRUE(lastError.contains("Error writing file: ")) << lastError.toStdString();
    EXPECT_TRUE(lastLines.isEmpty());
    // Listing folders too shows that the export created no "no-such-folder".
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"tea.json"}));
}

}  // namespace
