// The settings screen's samples through the real speech engine and a real PulseAudio daemon:
// the sample plays on a null sink of the test's own whose monitor is captured. Skipped when no
// sound server is reachable; the test command runs the tests under one.

#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

#include "platform/linux/EspeakSpeechPlatform.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "voice/FTVoiceModel.h"
#include "platform/linux/PulseAudioOutput.h"
#include "tests/support/QuickTimerTestSupport.h"
#include "tests/support/SpeechTestSupport.h"

using namespace tarnwick;

namespace {

TEST(SettingsSampleSoundTest, TryIsHeardAsTheReminderFor2345AtTheChosenSpeed) {
    if (!tarnwick::testing::soundServerReachable()) GTEST_SKIP() << "no sound server reachable";
    tarnwick::testing::PrivateSink sink;
    ASSERT_TRUE(sink.loaded());
    auto output = PulseAudioOutput::create({.server = {}, .sink = QString::fromStdString(sink.name()), .connect = true});
    ASSERT_TRUE(output->waitForConnection());
    auto platform = std::make_shared<EspeakSpeechPlatform>(output);
    if (!platform->isAvailable()) GTEST_SKIP() << "espeak-ng could not start here";

    tarnwick::testing::QuickTimerWorld world;
    world.deps.speechPlatform = platform;
    world.global->setReminderFormat(1, FTReminderCategoryRegular);
    world.global->setUserPreferredVoiceLanguage(QStringLiteral("fr-FR"));
    world.global->setReminderSpeed(4);
    FTTimerSettingsViewController screen(world.global, FTTimerCategoryQuick, world.global, QString(), world.deps);

    // What the sample should sound like: the French reminder for 23:45 at "Very Fast".
    std::optional<SpeechVoice> voice;
    const auto provider = screen.demoReminderProvider(voice);
    ASSERT_TRUE(voice.has_value());
    EXPECT_EQ(voice->language, "fr-FR");
    const QString text = provider->reminderForTimeRemaining(1425, FTRemindingPointTypeRegular).spokenText;
    const auto expected = tarnwick::testing::soundingSpan(
        platform->synthesize(*FTVoiceModel::utteranceWithText(text, 1425, voice, *world.global, *world.global)),
        platform->sampleRate());
    ASSERT_TRUE(expected.has_value());

    tarnwick::testing::MonitorCapture capture;
    ASSERT_TRUE(capture.start(sink.name()));
    const size_t mark = capture.capturedSamples();
    screen.playGeneralVoiceDemo();
    std::this_thread::sleep_for(std::chrono::milliseconds(int(1000 * (expected->end + 1.0))));
    const auto heard = tarnwick::testing::soundingSpan(capture.samplesSince(mark), tarnwick::testing::MonitorCapture::kRate);
    capture.stop();

    ASSERT_TRUE(heard.has_value()) << "the sample was not heard";
    EXPECT_NEAR(heard->length(), expected->length(), 0.1 + 0.1 * expected->length()) << text.toStdString();
    EXPECT_LT(heard->start, 0.5) << "the sample came late";
}

}  // namespace
