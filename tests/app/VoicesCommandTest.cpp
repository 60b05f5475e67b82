// `tarnwick --voices [CODE]` over the installed espeak-ng voices.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "platform/linux/PulseAudioOutput.h"
#include "app/VoicesCommand.h"

namespace tarnwick {
namespace {

class VoicesCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform_.isAvailable()) GTEST_SKIP() << "espeak-ng could not start here (no voice data)";
    }
    // The lines of the listing split into columns, the marker in front when there is one.
    std::vector<QStringList> rows(const CommandResult& result) {
        // Empty lines are skipped, and a line's columns are split on runs of spaces.
        std::vector<QStringList> rows;
        for (const QString& line : result.output.split('\n', Qt::SkipEmptyParts))
            rows.push_back(line.split(' ', Qt::SkipEmptyParts));
        return rows;
    }
    // The output is built with connect set to false; these tests only list voices and never speak.
    EspeakSpeechPlatform platform_{PulseAudioOutput::create({.server = {}, .sink = {}, .connect = false})};
};

TEST_F(VoicesCommandTest, ListsEveryVoiceSortedByLanguage) {
    const CommandResult result = listVoices(platform_);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.error.isEmpty());
    const auto lines = rows(result);
    // One listed line per installed voice.
    ASSERT_EQ(lines.size(), size_t(platform_.speechVoices().size()));
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1][1].compare(lines[i][1], Qt::CaseInsensitive), 0) << i;
    // MultilineOption lets ^ and $ match at each line of the listing.
    EXPECT_TRUE(result.output.contains(QRegularExpression("^gmw/en-US +en-US +English \\(America\\)$",
                                                          QRegularExpression::MultilineOption)))
        << result.output.toStdString();
}

TEST_F(VoicesCommandTest, ACodeListsThatLanguageAndMarksItsDefault) {
    struct Row {
        const char* code;
        QStringList languages;   // of the voices listed
        // A single marked voice is expected for each code.
        const char* marked;      // identifier of the voice marked "*"
    };
    const Row table[] = {
        {"en", {"en-029", "en-GB", "en-GB-scotland", "en-GB-x-gbclan", "en-GB-x-gbcwmd", "en-GB-x-rp", "en-US", "en-US-x-nyc"}, "gmw/en-US"},
        {"en-GB", {"en-GB", "en-GB-scotland", "en-GB-x-gbclan", "en-GB-x-gbcwmd", "en-GB-x-rp"}, "gmw/en"},
        {"fr", {"fr-BE", "fr-CH", "fr-FR"}, "roa/fr"},
        {"zh-Hans", {"zh-CN", "zh-CN"}, "sit/cmn-Latn-pinyin"},
        {"no", {"nb-NO"}, "gmq/nb"},
        {"en_AU", {"en-GB"}, "gmw/en"},
    };
    for (const Row& row : table) {
        const CommandResult result = listVoices(platform_, row.code);
        ASSERT_EQ(result.exitCode, 0) << row.code;
        QStringList languages;
        QStringList marked;
        for (const QStringList& columns : rows(result)) {
            // A marked line has "*" in front, which moves the identifier to column 1 and the
            // language to column 2.
            const bool isMarked = columns[0] == "*";
            languages << columns[isMarked ? 2 : 1];
            if (isMarked) marked << columns[1];
        }
        EXPECT_EQ(languages, row.languages) << row.code;
        EXPECT_EQ(marked, QStringList{row.marked}) << row.code;
    }
}

TEST_F(VoicesCommandTest, ACodeNoVoiceSpeaksIsAnError) {
    // No installed voice speaks zu, so the listing is empty and the error explains why.
    const CommandResult result = listVoices(platform_, "zu");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(result.error, "tarnwick: no installed voice speaks zu");
}

TEST_F(VoicesCommandTest, TheProgramAnswersTheOption) {
    QProcess program;
    // TARNWICK_EXECUTABLE comes from the build and names the program under test.
    program.start(TARNWICK_EXECUTABLE, {"--voices", "de"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()).trimmed(), "* gmw/de  de-DE  German");
    // Two codes are not accepted, so the program exits with 2.
    program.start(TARNWICK_EXECUTABLE, {"--voices", "de", "fr"});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 2);
}

}  // namespace
}  // namespace tarnwick
