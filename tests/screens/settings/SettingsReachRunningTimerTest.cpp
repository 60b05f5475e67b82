/*
 * Checks that changes made on the settings screen, opened from a running quick timer's dial, reach
 * the next spoken reminder without a restart. The fixture drives the real screens on ScreenWorld's
 * navigation stack and calls settle() after each click. choose() clicks the row of the top
 * multiple-choice list that holds a given value. spokenSince() cuts the shared utterance log at a
 * mark taken before the event loop advances, so only reminders spoken after a change are checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "screens/settings/FTTimerSettingsViewController.h"
#include "voice/FTVoiceModel.h"
#include "tests/support/WidgetTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The quick timer screen with a timer running; its settings screen is opened from the dial's
// settings button on the same navigation stack, as a person would.
struct SettingsReachRunningTimerTest : ::testing::Test, ScreenWorld {
    // Returns null when the top page is not the timer settings screen, which the test asserts
    // against.
    FTTimerSettingsViewController* openSettingsFromDial() {
        dial()->settingsButton()->click();
        settle();
        return qobject_cast<FTTimerSettingsViewController*>(stack->topPage());
    }
    FTMultipleChoiceController* topList() const { return qobject_cast<FTMultipleChoiceController*>(stack->topPage()); }
    void tapRow(FTTimerSettingsViewController* settings, const char* name) {
        settings->findChild<FTTableViewCell*>(name)->click();
        settle();
    }
    void choose(const QVariant& value) {
        const QVariantList values = topList()->choiceValues();
        // Values are matched with FTMultipleChoiceController::valuesEqual rather than QVariant
        // equality, and the row at the same index is clicked.
        for (int i = 0; i < values.size(); ++i)
            if (FTMultipleChoiceController::valuesEqual(values.at(i), value)) {
                static_cast<QAbstractButton*>(topList()->rowWidgets().at(i))->click();
                settle();
                return;
            }
        // Reached only when no listed value matched.
        FAIL() << "no choice " << value.toString().toStdString();
    }
    // The utterances the shared speech queue spoke after the first `from`.
    std::vector<std::shared_ptr<const FTSpeechUtterance>> spokenSince(size_t from) const {
        auto all = spokenUtterances();
        // std::min clamps the mark, so a mark past the end gives an empty list instead of an
        // iterator past the end.
        return {all.begin() + std::min(from, all.size()), all.end()};
    }
};

// With every frequency slot at 10, each step takes a mark, advances the loop 10 s and checks the
// newest utterance. Format 2 must end in " left.", de-DE must switch the voice language and
// wording, and the Anna voice at speed 5 must set both identifier and rate. The remaining time
// must still fall, so nothing restarted the timer.
TEST_F(SettingsReachRunningTimerTest, FormatLanguageVoiceAndSpeedChangeTheNextReminderWithoutARestart) {
    QList<SpeechVoice> voices = FakeSpeechPlatform::typicalVoices();
    voices.append({"de-DE", "fake/de-DE-anna", "Anna"});
    platform->setVoices(voices);
    global->setReminderFrequencyConfig({10, 10, 10, 10, 10, 10});
    open();
    screen->quickTimer()->send(600);
    loop->advanceBy(1);
    ASSERT_FALSE(spokenUtterances().empty());
    EXPECT_EQ(spokenUtterances().back()->voice.language, "en-US");
    const int32_t startedAt = snapshot().timeRemaining;

    FTTimerSettingsViewController* settings = openSettingsFromDial();
    ASSERT_NE(settings, nullptr) << "the settings button opens the quick timer's settings";
    EXPECT_EQ(settings->timerCategory(), FTTimerCategoryQuick);
    EXPECT_TRUE(analyticsSink->labelledEvents().contains("button(settings)")) << "analytics hear the button";

    tapRow(settings, "in_progress_format");
    choose(qlonglong(2));
    stack->pop();
    settle();
    size_t mark = spokenUtterances().size();
    loop->advanceBy(10);
    auto next = spokenSince(mark);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(next.back()->text.endsWith(" left.")) << next.back()->text.toStdString();

    tapRow(settings, "language");
    choose("de-DE");
    mark = spokenUtterances().size();
    loop->advanceBy(10);
    next = spokenSince(mark);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back()->voice.language, "de-DE");
    EXPECT_TRUE(next.back()->text.contains("Minute")) << next.back()->text.toStdString();

    tapRow(settings, "voice");
    choose("fake/de-DE-anna");
    stack->pop();
    settle();
    tapRow(settings, "speed");
    choose(qlonglong(5));
    mark = spokenUtterances().size();
    loop->advanceBy(10);
    next = spokenSince(mark);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back()->voice.identifier, "fake/de-DE-anna");
    EXPECT_FLOAT_EQ(next.back()->rate, FTVoiceModel::baseRateForSpeed(5));
    EXPECT_LT(snapshot().timeRemaining, startedAt) << "the timer kept running throughout";
}

}  // namespace
