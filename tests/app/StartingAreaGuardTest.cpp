/*
 * Tests StartingAreaGuard, which reacts to the leaving signal by calling its stop callback and,
 * one second later, speaking a notice, only when the location-service usage setting is 2; and
 * LocationServiceSwitch, which makes its location service lazily. VoiceWorld supplies the
 * settings, a manually advanced loop and the synthesizer whose spoken texts are checked.
 */
#include <gtest/gtest.h>

#include "device/FTLocationService.h"
#include "tests/support/FakeLocationProvider.h"
#include "app/StartingAreaGuard.h"
#include "tests/support/VoiceModelTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

class StartingArea : public ::testing::Test, protected VoiceWorld {
protected:
    StartingAreaGuard makeGuard() {
        // The callback only counts calls in stops; leaving's signal is the guard's input.
        return StartingAreaGuard({global, loop.get(), synthesizer, [this] { ++stops; }}, leaving.signal());
    }
    Subject<bool> leaving;
    int stops = 0;
};

TEST_F(StartingArea, LeavingWithUsageTwoStopsTimersThenSaysSoASecondLater) {
    global->setLocationServiceUsage(2);
    StartingAreaGuard guard = makeGuard();
    leaving.send(true);
    EXPECT_EQ(stops, 1);
    // At 0.99 s nothing is said; the next 0.01 s reaches the one-second delay.
    loop->advanceBy(0.99);
    EXPECT_TRUE(spokenTexts().isEmpty());
    loop->advanceBy(0.01);
    loop->runUntilIdle();
    EXPECT_EQ(spokenTexts(), QStringList{"Leaving current area. Timers are paused."});
    // The notice is spoken as an ordinary utterance, not as a countdown.
    EXPECT_FALSE(spokenUtterances().front()->isCountdown);
}

TEST_F(StartingArea, OtherUsagesAndComingBackChangeNothing) {
    // Each guard is destroyed at the end of its iteration, and for usages 0, 1 and 3 stops stays
    // 0.
    for (uint64_t usage : {0, 1, 3}) {
        SCOPED_TRACE(usage);
        global->setLocationServiceUsage(usage);
        StartingAreaGuard guard = makeGuard();
        leaving.send(true);
    }
    global->setLocationServiceUsage(2);
    StartingAreaGuard guard = makeGuard();
    // false means coming back into the area, which stops nothing.
    leaving.send(false);
    loop->runUntilIdle();
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(spokenTexts().isEmpty());
}

TEST(LocationSwitch, TheServiceIsMadeAtTheFirstStartAndItsAreaSignalForwarded) {
    auto provider = std::make_shared<FakeLocationProvider>();
    // Counts calls to the factory, which the switch is expected to make at most once.
    int made = 0;
    LocationServiceSwitch locationSwitch([&] {
        ++made;
        return FTLocationService::init(provider);
    });
    std::vector<bool> seen;
    Subscription subscription = locationSwitch.hasLeftStartingArea().subscribe([&](const bool& v) { seen.push_back(v); });
    locationSwitch.stop();  // nothing made for a stop
    EXPECT_EQ(made, 0);
    locationSwitch.tryToStart();
    locationSwitch.stop();
    locationSwitch.tryToStart();
    // The stop in between does not make the second start build another service.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(provider->isUpdating());
    locationSwitch.service()->setHasLeftStartingArea(true);
    EXPECT_EQ(seen.back(), true);
    // The first value seen, false, is delivered on subscribing, before any change.
    EXPECT_EQ(seen.front(), false);
}

}  // namespace
