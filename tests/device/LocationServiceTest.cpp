/*
 * Drives the location service through a fake provider on a virtual run loop and checks how it
 * picks its reference point, decides the device has left the starting area, records and trims
 * tracks, and reacts to authorization. The fixture subscribes to the leaving signal in SetUp and
 * keeps every value it sends in `sent`. `play` posts each fix at its offset on the loop and runs
 * the loop to idle, so the service sees timestamps from the loop's clock. All fixes lie on one
 * meridian, so metres north convert exactly to latitude and back. Most rules are written as
 * parameter tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "device/FTLocationService.h"
#include "settings/FTUserDefaults.h"
#include "tests/support/FakeLocationProvider.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/VirtualRunLoop.h"

namespace tarnwick {
namespace {

constexpr double kOriginLatitude = 48.0;
constexpr double kOriginLongitude = 11.0;
// Used in both directions by fixNorth and northOf, so its exact value only has to match between
// them.
constexpr double kEarthRadius = 6371007.2;
// Marks a fix whose accuracy is unknown; the tables expect it to count neither as accurate nor as
// too inaccurate to leave.
constexpr double kNoAccuracy = std::numeric_limits<double>::quiet_NaN();

// A fix `north` metres due north of the origin: along a meridian the great-circle distance is
// the latitude difference times the radius, so distances between these fixes are exact.
LocationFix fixNorth(double north, double accuracy, double timestamp) {
    LocationFix fix;
    // About 111195 m per degree at this radius, so 30 m north adds roughly 0.00027 degrees to the
    // latitude.
    fix.latitude = kOriginLatitude + north / kEarthRadius * 180.0 / std::numbers::pi;
    fix.longitude = kOriginLongitude;
    fix.horizontalAccuracy = accuracy;
    fix.timestamp = timestamp;
    return fix;
}

double northOf(const LocationFix& fix) {
    // Inverse of fixNorth, so northOf(fixNorth(n, ...)) gives back n up to floating error; callers
    // compare with a 1e-6 tolerance.
    return (fix.latitude - kOriginLatitude) * std::numbers::pi / 180.0 * kEarthRadius;
}

std::vector<double> northsOf(const FTLocationService::Track& track) {
    std::vector<double> norths;
    // Rounds to millimetres so whole tracks can be compared with EXPECT_EQ: 206.9 comes back as
    // 206.9 plus some rounding noise and rounds to exactly 206.9.
    for (const auto& fix : track) norths.push_back(std::round(northOf(fix) * 1000.0) / 1000.0);
    return norths;
}

// A fix the test plays: `at` seconds after tracking started.
struct PlayedFix {
    // Seconds after the start of the `play` call that delivers it, not an absolute loop time.
    double at;
    double north;
    double accuracy;
};

// The service over a recording provider, with fixes delivered on virtual time.
class LocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures `this`; subscription_ is declared last, so it is destroyed before
        // `sent` and the callback can never write to a dead vector.
        subscription_ = service->hasLeftStartingAreaSignal().subscribe([this](bool left) { sent.push_back(left); });
        // After this, `sent` holds only the values the test itself causes.
        sent.clear();  // the current value sent on subscription
    }

    // Delivers each fix at its time on the loop (timestamped with the loop's clock), then runs.
    void play(const std::vector<PlayedFix>& fixes) {
        // Because nothing runs between posts, each delay works out to `played.at`; a later `play`
        // starts from the loop's current time, so `at` 0 there means right away.
        const double start = loop.now();
        for (const PlayedFix& played : fixes) {
            // `played` is captured by value because the task runs after this loop's variable is
            // gone.
            loop.postAfter(start + played.at - loop.now(), [this, played] {
                // `deliver` returns false when the service has stopped updates, as the stop test
                // expects; the timestamp is the loop's time when the task fires, e.g. start + 4.9
                // for a fix played at 4.9 s.
                EXPECT_TRUE(provider->deliver({fixNorth(played.north, played.accuracy, loop.now())}))
                    << "fix at " << played.at << " s was not delivered";
            });
        }
        loop.runUntilIdle();
    }
    void startAndPlay(const std::vector<PlayedFix>& fixes) {
        service->tryToStart();
        play(fixes);
    }
    // The tests expect each start to append a track, so the last one belongs to the current
    // session.
    const FTLocationService::Track& currentTrack() const { return service->history().back(); }

    VirtualRunLoop loop{1000.0};
    std::shared_ptr<FakeLocationProvider> provider = std::make_shared<FakeLocationProvider>();
    // Built from the fixture's provider; the authorization tests replace both before use.
    std::shared_ptr<FTLocationService> service = FTLocationService::init(provider);
    std::vector<bool> sent;

private:
    Subscription subscription_;
};

// --- The reference point -------------------------------------------------------------------

struct ReferenceCase {
    const char* name;
    std::vector<PlayedFix> fixes;
    double expectedReferenceNorth;
    // Recorded points in metres north; empty when the service has only chosen a reference so far.
    std::vector<double> expectedTrack;
};

class ReferencePointTest : public LocationServiceTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferencePointTest, FreezesAtTheFirstAccurateOrLateFix) {
    const ReferenceCase& row = GetParam();
    startAndPlay(row.fixes);
    ASSERT_TRUE(service->adjustedStartingLocation());
    EXPECT_NEAR(northOf(*service->adjustedStartingLocation()), row.expectedReferenceNorth, 1e-6);
    // The real starting location stays the first fix, whatever replaces the adjusted one.
    EXPECT_NEAR(northOf(*service->realStartingLocation()), row.fixes.front().north, 1e-6);
    EXPECT_EQ(northsOf(currentTrack()), row.expectedTrack);
}

// Trace of the third row: 0 m at 65 m accuracy, then 20 m at 40 m at 2 s and 40 m at 30 m at 4.9 s
// each replace it; 70 m at 5 s is too late to replace, so the reference is 40 and the track {40,
// 70}. A 10 m first fix freezes at once, and a first fix of unknown accuracy is replaced by the 3
// m fix at 1 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferencePointTest,
    ::testing::Values(
        ReferenceCase{"AccurateSecondFixReplacesAndIsNotYetRecorded", {{0, 0, 65}, {2, 30, 8}}, 30, {}},
        ReferenceCase{"ReplacedReferenceIsTheFirstTrackPoint", {{0, 0, 65}, {2, 30, 8}, {3, 60, 8}}, 30, {30, 60}},
        ReferenceCase{"InaccurateFixesReplaceUntilFiveSeconds",
                      {{0, 0, 65}, {2, 20, 40}, {4.9, 40, 30}, {5, 70, 50}}, 40, {40, 70}},
        ReferenceCase{"FixAtExactlyFiveSecondsDoesNotReplace", {{0, 0, 65}, {5, 30, 8}}, 0, {0, 30}},
        ReferenceCase{"TenMetresIsAccurateEnough", {{0, 0, 10}, {1, 30, 3}}, 0, {0, 30}},
        ReferenceCase{"UnknownAccuracyIsNotAccurate", {{0, 0, kNoAccuracy}, {1, 30, 3}, {2, 60, 3}}, 30, {30, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty update must not set a start; of two fixes in one update the last (0 m) counts, not the
// first (500 m).
TEST_F(LocationServiceTest, UsesTheLastFixOfAnUpdateAndIgnoresAnEmptyOne) {
    service->tryToStart();
    provider->deliver({});
    EXPECT_FALSE(service->realStartingLocation());
    provider->deliver({fixNorth(500, 5, loop.now()), fixNorth(0, 5, loop.now())});
    ASSERT_TRUE(service->realStartingLocation());
    EXPECT_NEAR(northOf(*service->realStartingLocation()), 0, 1e-6);
}

// --- Leaving the starting area --------------------------------------------------------------

struct ThresholdCase {
    const char* name;
    double referenceAccuracy;
    double fixAccuracy;
    double distance;
    // Signed metres north of the reference fix; negative is south.
    bool leaves;
};

class LeavingThresholdTest : public LocationServiceTest, public ::testing::WithParamInterface<ThresholdCase> {};

// The rows fit a threshold of the sum of both accuracies or 200 m, whichever is larger: 150 + 100
// = 250, so 249 stays and 251 leaves, while 10 + 5 is below 200.
TEST_P(LeavingThresholdTest, LeavesBeyondTheLargerOfBothAccuraciesAnd200Metres) {
    const ThresholdCase& row = GetParam();
    // The second fix comes 6 s after the first, so even an inaccurate first fix stays the reference.
    startAndPlay({{0, 0, row.referenceAccuracy}, {6, row.distance, row.fixAccuracy}});
    // The second fix at 6 s is past the 5 s window, so the first fix stays the reference even at
    // 150 m accuracy.
    EXPECT_NEAR(northOf(*service->adjustedStartingLocation()), 0, 1e-6);
    EXPECT_EQ(service->hasLeftStartingArea(), row.leaves);
    // Leaving sends true once; staying sends nothing at all.
    EXPECT_EQ(sent, row.leaves ? std::vector<bool>{true} : std::vector<bool>{});
}

// 199.9 and 200.1 bracket the 200 m boundary; the southward row shows only the distance counts,
// not the direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeavingThresholdTest,
    ::testing::Values(ThresholdCase{"Accurate205Leaves", 10, 5, 205, true},
                      ThresholdCase{"Accurate190Stays", 10, 5, 190, false},
                      ThresholdCase{"Accurate199_9Stays", 10, 5, 199.9, false},
                      ThresholdCase{"Accurate200_1Leaves", 10, 5, 200.1, true},
                      ThresholdCase{"Inaccurate249Stays", 150, 100, 249, false},
                      ThresholdCase{"Inaccurate251Leaves", 150, 100, 251, true},
                      ThresholdCase{"SouthwardCountsToo", 10, 5, -205, true},
                      ThresholdCase{"UnknownAccuracies201Leaves", kNoAccuracy, kNoAccuracy, 201, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocationServiceTest, CloseFixesAreNotRecordedButStillTested) {
    // 202 is 4 m from the recorded 198: not added, yet it lies beyond 200 m. 206.9 is 4.9 m from
    // the fix before it but 8.9 m from the last recorded point, so it is added.
    startAndPlay({{0, 0, 5}, {1, 198, 1}, {2, 202, 1}});
    // 202 is missing because it is only 4 m from 198.
    EXPECT_EQ(northsOf(currentTrack()), (std::vector<double>{0, 198}));
    // The unrecorded 202 m fix still triggers leaving.
    EXPECT_EQ(sent, std::vector<bool>{true});

    play({{1, 206.9, 1}});
    EXPECT_EQ(northsOf(currentTrack()), (std::vector<double>{0, 198, 206.9}));
}

TEST_F(LocationServiceTest, LeavingIsSentOnceWhileTracking) {
    // The fix at 10 m comes back inside the area after 300 and 600 m.
    startAndPlay({{0, 0, 5}, {1, 300, 5}, {2, 600, 5}, {3, 10, 5}});
    EXPECT_TRUE(service->hasLeftStartingArea()) << "coming back does not undo leaving";
    EXPECT_EQ(sent, std::vector<bool>{true});
}

// --- Starting, stopping, tracks --------------------------------------------------------------

TEST_F(LocationServiceTest, StopForgetsTheAreaAndANewStartOpensANewTrack) {
    startAndPlay({{0, 0, 5}, {1, 300, 5}});
    service->tryToStart();  // already started: nothing
    EXPECT_EQ(service->history().size(), 1u);
    // The second tryToStart does not call the provider again.
    EXPECT_EQ(provider->calls(), (std::vector<std::string>{"startUpdatingLocation"}));

    service->stop();
    EXPECT_FALSE(service->serviceStarted());
    EXPECT_FALSE(service->realStartingLocation());
    EXPECT_FALSE(service->adjustedStartingLocation());
    EXPECT_FALSE(service->hasLeftStartingArea());
    // Stop sends false here only because the area had been left.
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));
    EXPECT_FALSE(provider->deliver({fixNorth(0, 5, loop.now())})) << "updates stay on after stop";

    service->stop();  // not left: nothing is sent
    EXPECT_EQ(sent, (std::vector<bool>{true, false}));

    // The second session starts from where the device is now.
    startAndPlay({{0, 1000, 5}, {1, 1100, 5}});
    ASSERT_EQ(service->history().size(), 2u);
    // The first session's track survives the stop in history.
    EXPECT_EQ(northsOf(service->history()[0]), (std::vector<double>{0, 300}));
    EXPECT_EQ(northsOf(service->history()[1]), (std::vector<double>{1000, 1100}));
    EXPECT_FALSE(service->hasLeftStartingArea());
}

TEST_F(LocationServiceTest, TheTwelfthStartDropsTheOldestOfElevenTracks) {
    // Eleven sessions fill the history; session n's track is {1000n, 1000n + 10}.
    for (int session = 0; session < 11; ++session) {
        startAndPlay({{0, session * 1000.0, 5}, {1, session * 1000.0 + 10, 5}});
        service->stop();
    }
    ASSERT_EQ(service->history().size(), 11u);
    EXPECT_EQ(northsOf(service->history().front()), (std::vector<double>{0, 10}));

    // Opening a twelfth track drops session 0, so index 0 becomes session 1 and index 9 session
    // 10.
    service->tryToStart();
    ASSERT_EQ(service->history().size(), 11u);
    EXPECT_EQ(northsOf(service->history().front()), (std::vector<double>{1000, 1010}));
    EXPECT_EQ(northsOf(service->history()[9]), (std::vector<double>{10000, 10010}));
    // The new track is empty because no fix has been played since this start.
    EXPECT_TRUE(service->history().back().empty());
}

TEST_F(LocationServiceTest, AFullTrackKeepsItsFirstPointAndDropsItsSecond) {
    std::vector<PlayedFix> fixes{{0, 0, 5}};
    // 1000 fixes 6 m apart, each far enough from the last to be recorded, plus the reference gives
    // 1001 points.
    for (int i = 1; i <= 1000; ++i) fixes.push_back({double(i), i * 6.0, 5});
    startAndPlay(fixes);
    ASSERT_EQ(currentTrack().size(), 1001u);
    EXPECT_NEAR(northOf(currentTrack()[1]), 6, 1e-6);

    // The fix at 6006 m pushes out the point at 6 m (index 1) while index 0, the reference, stays.
    play({{0, 1001 * 6.0, 5}});
    ASSERT_EQ(currentTrack().size(), 1001u);
    EXPECT_NEAR(northOf(currentTrack()[0]), 0, 1e-6) << "the reference point stays";
    EXPECT_NEAR(northOf(currentTrack()[1]), 12, 1e-6);
    EXPECT_NEAR(northOf(currentTrack()[1000]), 6006, 1e-6);

    // Each further fix shifts index 1 by one point, here from 12 to 18.
    play({{0, 1002 * 6.0, 5}});
    EXPECT_EQ(currentTrack().size(), 1001u);
    EXPECT_NEAR(northOf(currentTrack()[1]), 18, 1e-6);
}

TEST_F(LocationServiceTest, EverySetIsSentAndSubscribersGetTheCurrentValue) {
    // Setting the same value twice sends it twice.
    service->setHasLeftStartingArea(true);
    service->setHasLeftStartingArea(true);
    EXPECT_EQ(sent, (std::vector<bool>{true, true}));

    std::vector<bool> late;
    // A late subscriber at once gets the current value, true.
    auto subscription = service->hasLeftStartingAreaSignal().subscribe([&](bool left) { late.push_back(left); });
    EXPECT_EQ(late, std::vector<bool>{true});
}

// --- Authorization ---------------------------------------------------------------------------

TEST_F(LocationServiceTest, UndeterminedAuthorizationIsRequestedAndUpdatesStartOnTheAnswer) {
    // The SetUp subscription stays on the replaced service, so `sent` does not follow this one.
    provider = std::make_shared<FakeLocationProvider>(LocationAuthorization::NotDetermined);
    service = FTLocationService::init(provider);

    service->tryToStart();
    // Undetermined authorization leads to a request and no update start yet.
    EXPECT_EQ(provider->calls(), std::vector<std::string>{"requestWhenInUseAuthorization"});
    EXPECT_EQ(service->history().size(), 1u) << "the track opens while waiting";

    // The answer alone starts updates, with no new tryToStart.
    provider->changeAuthorization(LocationAuthorization::AuthorizedWhenInUse);
    EXPECT_EQ(provider->calls(),
              (std::vector<std::string>{"requestWhenInUseAuthorization", "startUpdatingLocation"}));
    EXPECT_TRUE(provider->deliver({fixNorth(0, 5, loop.now())}));
    EXPECT_TRUE(service->realStartingLocation());
}

struct AuthorizationCase {
    const char* name;
    LocationAuthorization answer;
    bool started;
    std::vector<std::string> expectedCalls;
};

class AuthorizationChangeTest : public LocationServiceTest,
                                public ::testing::WithParamInterface<AuthorizationCase> {};

TEST_P(AuthorizationChangeTest, StartsUpdatesOnlyWhenStartedAndDetermined) {
    const AuthorizationCase& row = GetParam();
    provider = std::make_shared<FakeLocationProvider>(LocationAuthorization::NotDetermined);
    service = FTLocationService::init(provider);
    if (row.started) service->tryToStart();
    // Drops the request call made by tryToStart so only the reaction to the change is compared.
    provider->clearCalls();
    provider->changeAuthorization(row.answer);
    EXPECT_EQ(provider->calls(), row.expectedCalls);
}

// Any determined answer, even Denied or Restricted, starts updates on a started service;
// NotDetermined or a stopped service starts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizationChangeTest,
    ::testing::Values(
        AuthorizationCase{"GrantedWhileStarted", LocationAuthorization::AuthorizedAlways, true, {"startUpdatingLocation"}},
        AuthorizationCase{"DeniedWhileStartedStartsToo", LocationAuthorization::Denied, true, {"startUpdatingLocation"}},
        AuthorizationCase{"RestrictedWhileStartedStartsToo", LocationAuthorization::Restricted, true,
                          {"startUpdatingLocation"}},
        AuthorizationCase{"StillUndetermined", LocationAuthorization::NotDetermined, true, {}},
        AuthorizationCase{"GrantedWhileStopped", LocationAuthorization::AuthorizedWhenInUse, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PermittedUsageCase {
    const char* name;
    LocationAuthorization status;
    uint64_t expectedUsage;
};

class PermittedUsageTest : public ::testing::TestWithParam<PermittedUsageCase> {};

TEST_P(PermittedUsageTest, TheSettingsReadTheProvidersAuthorization) {
    const PermittedUsageCase& row = GetParam();
    auto provider = std::make_shared<FakeLocationProvider>(row.status);
    auto service = FTLocationService::init(provider);
    auto authorization = std::make_shared<LocationAuthorizationSource>();
    // The reader reads this provider's authorization; the defaults ask it each time they compute
    // permitted usage.
    authorization->install(FTLocationService::authorizationReader(provider));
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), nullptr,
                                                    {.locationAuthorization = authorization});
    // Asks for usage 2; Restricted and Denied bring the permitted value to 0, other states pass 2
    // through.
    defaults->setLocationServiceUsage(2);
    EXPECT_EQ(defaults->permittedLocationServiceUsage(), row.expectedUsage);
    // Use is on exactly when the permitted usage is non-zero.
    EXPECT_EQ(defaults->shouldUseLocationService(), row.expectedUsage != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermittedUsageTest,
    ::testing::Values(PermittedUsageCase{"NotDetermined", LocationAuthorization::NotDetermined, 2},
                      PermittedUsageCase{"Restricted", LocationAuthorization::Restricted, 0},
                      PermittedUsageCase{"Denied", LocationAuthorization::Denied, 0},
                      PermittedUsageCase{"AuthorizedAlways", LocationAuthorization::AuthorizedAlways, 2},
                      PermittedUsageCase{"AuthorizedWhenInUse", LocationAuthorization::AuthorizedWhenInUse, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocationServiceAuthorization, AChangeIsReadAtOnceAndAGoneProviderReadsAsUndetermined) {
    auto provider = std::make_shared<FakeLocationProvider>(LocationAuthorization::AuthorizedWhenInUse);
    auto service = FTLocationService::init(provider);
    auto authorization = std::make_shared<LocationAuthorizationSource>();
    authorization->install(FTLocationService::authorizationReader(provider));
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), nullptr,
                                                    {.locationAuthorization = authorization});
    defaults->setLocationServiceUsage(1);
    EXPECT_EQ(defaults->permittedLocationServiceUsage(), 1u);
    // The change is seen on the next read, without installing the reader again.
    provider->changeAuthorization(LocationAuthorization::Denied);
    EXPECT_EQ(defaults->permittedLocationServiceUsage(), 0u);

    service.reset();
    provider.reset();
    // With both owners released the reader reports undetermined, which lets the stored 1 through
    // again.
    EXPECT_EQ(defaults->permittedLocationServiceUsage(), 1u);
}

}  // namespace
}  // namespace tarnwick
