/*
 * Checks the English texts of the settings screen: names for stored values, including the fallback
 * for unknown ones, the volume, count and version strings, the feedback diagnostic line and the
 * feedback mail link. The fixture constructor forces the interface language to en before each
 * test, so the expected strings hold whatever the machine's locale.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "core/Localization.h"
#include "screens/appsettings/logic/FTAppSettingsTexts.h"

using namespace tarnwick;

namespace {

struct AppSettingsTexts : ::testing::Test {
    AppSettingsTexts() { Localization::setInterfaceLanguageOverride(QStringLiteral("en")); }
};

TEST_F(AppSettingsTexts, ValueNamesIncludingUnknownValues) {
    struct Case {
        QString (*name)(uint64_t);
        uint64_t value;
        const char* expected;
    } cases[] = {
        {&themeName, 0, "Follows System"},       {&themeName, 1, "Dark"},
        {&themeName, 2, "Light"},                {&themeName, 3, "Follows System"},
        {&ducksOtherAppVolumeName, 0, "Never"},  {&ducksOtherAppVolumeName, 1, "Timer"},
        {&ducksOtherAppVolumeName, 2, "Voice"},  {&ducksOtherAppVolumeName, 3, "Never"},
        {&locationServiceUsageName, 0, "None"},  {&locationServiceUsageName, 1, "Reliability"},
        {&locationServiceUsageName, 2, "Termination"}, {&locationServiceUsageName, 9, "None"},
    };
    // Values outside each known set fall back to the first name, e.g. theme 3 gives Follows System
    // and location usage 9 gives None.
    for (const Case& c : cases) EXPECT_EQ(c.name(c.value).toStdString(), c.expected) << "value " << c.value;
    // The choice order differs from the value order: system, light, then dark.
    EXPECT_EQ(themeChoices(), (QList<uint64_t>{0, 2, 1}));
}

TEST_F(AppSettingsTexts, VolumeAndCountTexts) {
    EXPECT_EQ(voiceVolumeText(80), "80%");
    EXPECT_EQ(voiceVolumeChoices().size(), 10);
    EXPECT_EQ(voiceVolumeChoices().front(), 10);
    EXPECT_EQ(voiceVolumeChoices().back(), 100);
    // Zero and negative counts give an empty text; positive ones are put in parentheses.
    EXPECT_EQ(pauseAllTimersCountText(0), "");
    EXPECT_EQ(pauseAllTimersCountText(-1), "");
    EXPECT_EQ(pauseAllTimersCountText(12), "(12)");
    EXPECT_EQ(versionText("0.1.0", "42"), "Version 0.1.0 (42)");
}

TEST_F(AppSettingsTexts, DiagnosticLineMultipliesTheFirstBuild) {
    // Fields join with "; ", the empty sixth field leaving "; ; "; the last field "5" comes out as
    // 155.
    FeedbackDiagnostics d{"LENOVO 20XW", "Debian GNU/Linux 12 (bookworm)", "de-DE", "en-US", "Version 0.1.0 (1)", "", "5"};
    EXPECT_EQ(feedbackDiagnosticLine(d), "LENOVO 20XW; Debian GNU/Linux 12 (bookworm); de-DE; en-US; Version 0.1.0 (1); ; 155");
    // An empty or non-numeric first build gives 0 in the last field.
    for (const char* notANumber : {"", "abc"}) {
        d.firstColdLaunchBuild = notANumber;
        EXPECT_TRUE(feedbackDiagnosticLine(d).endsWith("; 0")) << notANumber;
    }
}

// Characters that mean something in a link stay in the texts of the mail.
TEST_F(AppSettingsTexts, MailLinkKeepsReservedCharactersInItsTexts) {
    // Address, subject and body carry +, &, ;, =, # and %, any of which could split or end the
    // query if left unencoded.
    const QUrl url = feedbackMailUrl("a+b@example.org", "Tarn & Wick", "x; y=1&z #2 100%");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "a+b@example.org");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Product Feedback (Tarn & Wick)");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "x; y=1&z #2 100%\n\nYour feedback:\n\n");
    // Through the text form the desktop hands on, too.
    const QUrlQuery reparsed(QUrl(url.toString(QUrl::FullyEncoded)));
    EXPECT_EQ(reparsed.queryItemValue("body", QUrl::FullyDecoded), "x; y=1&z #2 100%\n\nYour feedback:\n\n");
}

}  // namespace
