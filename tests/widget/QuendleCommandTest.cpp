/*
 * Runs the built quendle executable as a child process and checks what it prints and writes. With
 * --links it prints one title and link per button, tab-separated. Bad arguments or configurations
 * are refused with exit code 2 and one line on stderr. With --render the PNG must have the
 * expected pixel size. runQuendle removes the display and fixes the locale, so output depends only
 * on the arguments and the language passed in. The fixture writes each JSON configuration into a
 * temporary directory and passes its path through --config, and each test loops over a table of
 * rows.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// exitCode stays -1 when the program hangs past the timeout or crashes, so such a run fails the
// exit-code expectations instead of passing with empty output.
struct ProgramRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Runs the quendle program to its end, English, without a display.
ProgramRun runQuendle(const QStringList& arguments,
                      const QString& language = QStringLiteral("en_US.UTF-8")) {
    // LANGUAGE is removed because it is read before the locale variables, so only LC_ALL decides
    // the language of titles such as "90 Min.".
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), language);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUENDLE_EXECUTABLE), arguments);
    ProgramRun run;
    // Waits at most 30 seconds; on a timeout or an abnormal exit the run is returned with exitCode
    // -1, no output and no error text.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = process.exitCode();
    // SkipEmptyParts drops the empty piece after the trailing newline, so three printed lines
    // compare equal to a three-element list.
    run.out = QString::fromUtf8(process.readAllStandardOutput())
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Qt's own notes (a missing runtime directory) are not the program's messages.
    for (const QString& line : QString::fromUtf8(process.readAllStandardError())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("QStandardPaths:"))) run.err += line + QLatin1Char('\n');
    // Every kept line is stored with its own '\n', so counting newlines gives the number of
    // message lines the refusal test relies on.
    return run;
}

class QuendleCommand : public ::testing::Test {
  protected:
    // Numbers each file (config-1.json, config-2.json, …) so several configurations written in one
    // test do not overwrite each other. The path is returned even if opening fails, in which case
    // the EXPECT has already recorded the failure.
    QString config(const char* json) {
        const QString path = directory_.filePath(QStringLiteral("config-%1.json").arg(++files_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }
    // Only builds a path inside the temporary directory without creating anything, which lets
    // tests name output files or a configuration that does not exist.
    QString path(const char* name) const { return directory_.filePath(QLatin1String(name)); }

  private:
    QTemporaryDir directory_;
    int files_ = 0;
};

// Without --config the hybrid widget lists all nine default buttons in order. The link writes a
// time's minutes unpadded ("18:0"), while the title pads them ("6:00 PM").
TEST_F(QuendleCommand, LinksOfTheHybridDefaultsInButtonOrder) {
    const ProgramRun run =
        runQuendle({QStringLiteral("--links"), QStringLiteral("HybridShortcutWidget")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringList({
                           "30 sec\tovrintalvano://setseconds/30",
                           "1 min\tovrintalvano://setseconds/60",
                           "90 sec\tovrintalvano://setseconds/90",
                           "2 min\tovrintalvano://setseconds/120",
                           "3 min\tovrintalvano://setseconds/180",
                           "5 min\tovrintalvano://setseconds/300",
                           "6:00 PM\tovrintalvano://settargettime/18:0",
                           "8:00 PM\tovrintalvano://settargettime/20:0",
                           "10:00 PM\tovrintalvano://settargettime/22:0",
                       }));
}

// The same configuration gives "90 min" in English and "90 Min." in German, because duration 90
// with timeUnit 2 is 90 × 60 = 5400 seconds in both. "{}" under the C locale falls back to the
// 5-minute default.
TEST_F(QuendleCommand, LinksOfConfiguredWidgets) {
    const struct {
        const char* kind;
        const char* configuration;
        QStringList expected;
        const char* language;
    } rows[] = {
        {"SingleShortcutWidget",
         R"({"duration": 90, "timeUnit": 2})",
         {"90 min\tovrintalvano://setseconds/5400"},
         "en_US.UTF-8"},
        {"SingleShortcutWidget",
         R"({"buttonType": 2, "targetTime": {"hour": 9, "minute": 5}, "color": 5})",
         {"9:05 AM\tovrintalvano://settargettime/9:5"},
         "en_US.UTF-8"},
        {"SingleShortcutWidget",
         R"({"duration": 90, "timeUnit": 2})",
         {"90 Min.\tovrintalvano://setseconds/5400"},
         "de_DE.UTF-8"},
        {"SingleShortcutWidget", "{}", {"5 min\tovrintalvano://setseconds/300"}, "C"},
    };
    for (const auto& row : rows) {
        const ProgramRun run = runQuendle({QStringLiteral("--links"), QLatin1String(row.kind),
                                           QStringLiteral("--config"), config(row.configuration)},
                                          QLatin1String(row.language));
        EXPECT_EQ(run.exitCode, 0) << row.configuration << run.err.toStdString();
        EXPECT_EQ(run.out, row.expected) << row.configuration;
    }
}

// Every row must exit with 2, print nothing on stdout and give exactly one stderr line containing
// its reason. The huge row asks for 99999999999 hours.
TEST_F(QuendleCommand, BadArgumentsAndConfigurationsAreRefusedInOneLine) {
    const QString hour24 = config(R"({"targetTime": {"hour": 24, "minute": 0}})");
    const QString negative = config(R"({"button2Duration": -5})");
    const QString huge = config(R"({"duration": 99999999999, "timeUnit": 3})");
    const QString unknownColour = config(R"({"color": 9})");
    const QString notJson = config("{\"duration\": ");
    const struct {
        QStringList arguments;
        const char* reason;
    } rows[] = {
        {{"--links", "SingleShortcutWidget", "--config", hour24}, "hour must be"},
        {{"--links", "HybridShortcutWidget", "--config", negative}, "out of range"},
        {{"--links", "SingleShortcutWidget", "--config", huge}, "out of range"},
        {{"--render", "SingleShortcutWidget", "--config", unknownColour, "--out", path("x.png")},
         "color must be"},
        {{"--links", "SingleShortcutWidget", "--config", notJson}, "is not JSON"},
        {{"--links", "SingleShortcutWidget", "--config", path("missing.json")}, "cannot read"},
        {{"--links", "ClockWidget"}, "unknown widget kind"},
        {{"--links"}, "--links needs a value"},
        {{"--render", "SingleShortcutWidget"}, "needs --out"},
        {{"--render", "SingleShortcutWidget:huge", "--out", path("x.png")},
         "unknown widget family"},
        {{"--render", "SingleShortcutWidget", "--scale", "0", "--out", path("x.png")},
         "--scale must be"},
        {{"--frobnicate"}, "unknown argument"},
    };
    for (const auto& row : rows) {
        const ProgramRun run = runQuendle(row.arguments);
        EXPECT_EQ(run.exitCode, 2) << row.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << row.arguments.join(' ').toStdString();
        // Uses the newline count kept by runQuendle, so a refusal split over two lines fails here.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(row.reason))) << run.err.toStdString();
    }
    // No refused render may leave the output file behind, even when --out was named.
    EXPECT_FALSE(QFile::exists(path("x.png")));
}

// Pixel size is the family's size times --scale: the hybrid's 338×158 doubles to 676×316, the
// single widget's 158 becomes 474 at scale 3, and circular 72 becomes 144 at scale 2. A family
// named after a colon overrides the default one.
TEST_F(QuendleCommand, RendersEachKindAtTheScaleAskedFor) {
    const struct {
        const char* kind;
        const char* scale;
        QSize pixels;
    } rows[] = {
        {"HybridShortcutWidget", "1", {338, 158}},
        {"HybridShortcutWidget", "2", {676, 316}},
        {"SingleShortcutWidget", "3", {474, 474}},
        {"SingleShortcutWidget:circular", "2", {144, 144}},
        {"HybridShortcutWidget:small", "1", {158, 158}},  // "Unsupported family"
    };
    for (const auto& row : rows) {
        // Removing the file after each row means a missing render reads as a null QImage of size
        // 0×0, which no row expects, instead of reusing the previous row's image.
        const QString out = path("render.png");
        const ProgramRun run = runQuendle({QStringLiteral("--render"), QLatin1String(row.kind),
                                           QStringLiteral("--scale"), QLatin1String(row.scale),
                                           QStringLiteral("--dark"), QStringLiteral("--out"), out});
        EXPECT_EQ(run.exitCode, 0) << row.kind << run.err.toStdString();
        EXPECT_EQ(QImage(out).size(), row.pixels) << row.kind;
        QFile::remove(out);
    }
}

}  // namespace
