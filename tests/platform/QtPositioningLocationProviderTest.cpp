/*
 * Tests QtPositioningLocationProvider against a scripted QGeoPositionInfoSource and a delegate
 * that records what it is told. The source logs each start and stop. When started, it replays its
 * stored position, and it emits whatever positions or errors the test scripts. The delegate logs
 * authorization changes and fixes, and by default starts updates from inside the authorization
 * callback. Every test except the one over no source first calls create(); authorizeAndStart()
 * reaches AuthorizedWhenInUse with updates running and then clears all records, so later
 * expectations see only what follows. The cases cover a missing source, a source without methods,
 * cached versus fresh positions, stopping and restarting, invalid updates, and errors that do or
 * do not deny.
 */
#include <gtest/gtest.h>

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimeZone>
#include <algorithm>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "platform/linux/QtPositioningLocationProvider.h"

namespace tarnwick {
namespace {

// A position source the test drives: it records start and stop, repeats its last known
// position when started (as GeoClue2 does from its cache), and emits what the test scripts.
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    // Defaults to every positioning method; passing NoPositioningMethods is how a test makes the
    // provider deny at once.
    explicit ScriptedSource(PositioningMethods methods = AllPositioningMethods)
        : QGeoPositionInfoSource(nullptr), methods_(methods) {}

    // Ignores the satellite-only flag and returns whatever the test stored.
    QGeoPositionInfo lastKnownPosition(bool = false) const override { return lastKnown; }
    PositioningMethods supportedPositioningMethods() const override { return methods_; }
    int minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return error_; }
    // The stored position is emitted synchronously, inside startUpdates, so the provider receives
    // the replayed position before the start call returns.
    void startUpdates() override {
        calls.push_back("start");
        if (lastKnown.isValid()) Q_EMIT positionUpdated(lastKnown);
    }
    // Only records the call; later emitPosition calls still reach the provider, so tests can check
    // that the provider itself ignores positions after a stop.
    void stopUpdates() override { calls.push_back("stop"); }
    void requestUpdate(int) override {}

    // Only a valid position replaces lastKnown, so emitting an invalid one leaves the
    // replay-on-start value unchanged while still reaching the provider.
    void emitPosition(const QGeoPositionInfo& info) {
        if (info.isValid()) lastKnown = info;
        Q_EMIT positionUpdated(info);
    }
    // error_ is set before the signal, so a handler that calls error() sees the new value.
    void fail(Error error) {
        error_ = error;
        Q_EMIT errorOccurred(error);
    }

    // Public, so a test can preset a position the source replays on its first start.
    QGeoPositionInfo lastKnown;
    // The start and stop calls, in call order.
    std::vector<std::string> calls;

private:
    PositioningMethods methods_;
    Error error_ = NoError;
};

// Turns a status into the text recorded in events; any value outside the enumerators gives "?".
const char* statusName(LocationAuthorization status) {
    switch (status) {
        case LocationAuthorization::NotDetermined: return "NotDetermined";
        case LocationAuthorization::Restricted: return "Restricted";
        case LocationAuthorization::Denied: return "Denied";
        case LocationAuthorization::AuthorizedAlways: return "AuthorizedAlways";
        case LocationAuthorization::AuthorizedWhenInUse: return "AuthorizedWhenInUse";
    }
    return "?";
}

// Records what the provider reports; optionally starts updates when the authorization is known,
// as the location service does.
class RecordingDelegate final : public LocationProviderDelegate {
public:
    // Records one "fix" event per fix, in batch order, so a batch of two shows as two events.
    void locationManager(LocationProvider&, const std::vector<LocationFix>& fixes) override {
        for (const auto& fix : fixes) {
            events.push_back("fix");
            this->fixes.push_back(fix);
        }
    }
    // Reads the status at callback time; with startOnAuthorization it calls back into the provider
    // while the provider is still reporting.
    void locationManagerDidChangeAuthorization(LocationProvider& manager) override {
        events.push_back(std::string("authorization ") + statusName(manager.authorizationStatus()));
        if (startOnAuthorization) manager.startUpdatingLocation();
    }

    // Set to false when a test needs authorization to arrive with nobody asking for updates.
    bool startOnAuthorization = true;
    std::vector<std::string> events;
    std::vector<LocationFix> fixes;
};

// A fixed UTC instant at 12:00 plus the given second; second must stay within 0..59 for the QTime
// to be valid.
QDateTime at(int second) { return QDateTime(QDate(2024, 5, 1), QTime(12, 0, second), QTimeZone::utc()); }

// Accuracy defaults to 7.5; passing nullopt leaves the attribute unset, so the resulting fix
// reports no horizontal accuracy.
QGeoPositionInfo position(double latitude, double longitude, int second, std::optional<double> accuracy = 7.5) {
    QGeoPositionInfo info(QGeoCoordinate(latitude, longitude), at(second));
    if (accuracy) info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *accuracy);
    return info;
}

class QtPositioningLocationProviderTest : public ::testing::Test {
protected:
    // A provider over a scripted source, with the recording delegate attached.
    void create(QGeoPositionInfoSource::PositioningMethods methods = QGeoPositionInfoSource::AllPositioningMethods) {
        // source is a QPointer, so it reads as null if the source object is deleted.
        source = new ScriptedSource(methods);
        provider = std::make_shared<QtPositioningLocationProvider>(source.data());
        provider->setDelegate(delegate);
    }
    // Brings the provider to AuthorizedWhenInUse with updates on and forgets what that recorded.
    void authorizeAndStart() {
        // The request starts the source; the fresh position at second 0 then authorizes, and the
        // delegate's callback starts updates.
        provider->requestWhenInUseAuthorization();
        source->emitPosition(position(48, 11, 0));
        ASSERT_EQ(provider->authorizationStatus(), LocationAuthorization::AuthorizedWhenInUse);
        // Clears the records so the expectations that follow see only later events.
        delegate->events.clear();
        delegate->fixes.clear();
        source->calls.clear();
    }

    QPointer<ScriptedSource> source;
    std::shared_ptr<QtPositioningLocationProvider> provider;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(QtPositioningLocationProviderTest, NoSourceIsDeniedWithOneLogLineAndAcceptsEveryCall) {
    ::testing::internal::CaptureStderr();
    provider = std::make_shared<QtPositioningLocationProvider>(nullptr);
    provider->setDelegate(delegate);
    provider->requestWhenInUseAuthorization();
    provider->startUpdatingLocation();
    provider->stopUpdatingLocation();
    // Three calls yield exactly this one line, including its trailing newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Location service unavailable: no positioning source\n");
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::Denied);
    // A missing source gives no authorization callback.
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(QtPositioningLocationProviderTest, ASourceWithoutPositioningMethodsIsDeniedAndNeverStarted) {
    ::testing::internal::CaptureStderr();
    create(QGeoPositionInfoSource::NoPositioningMethods);
    provider->startUpdatingLocation();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::Denied);
    EXPECT_NE(log.find("offers no positioning method"), std::string::npos) << log;
    // Counting newlines checks that only one line was logged.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // The source was never started: no call was recorded.
    EXPECT_TRUE(source->calls.empty());
}

TEST_F(QtPositioningLocationProviderTest, TheFirstFreshFixAuthorizesAndIsDeliveredButTheCachedOneIsNot) {
    create();
    // Stands for a position cached from an earlier run; startUpdates will replay it.
    source->lastKnown = position(10, 20, 0);  // from an earlier run, far away
    ASSERT_EQ(provider->authorizationStatus(), LocationAuthorization::NotDetermined);

    // Starting the source replays the cached position at once; the provider must neither deliver
    // it nor treat it as authorization.
    provider->requestWhenInUseAuthorization();
    EXPECT_EQ(source->calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(delegate->events.empty()) << "the cached position was taken for a fix";
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::NotDetermined);

    // A fresh position at second 5 with accuracy 12.5 first authorizes, then is delivered. The
    // delegate's start call inside the callback adds no second "start".
    source->emitPosition(position(48.5, 11.25, 5, 12.5));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"authorization AuthorizedWhenInUse", "fix"}));
    ASSERT_EQ(delegate->fixes.size(), 1u);
    const LocationFix& fix = delegate->fixes[0];
    EXPECT_DOUBLE_EQ(fix.latitude, 48.5);
    EXPECT_DOUBLE_EQ(fix.longitude, 11.25);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy, 12.5);
    // The fix timestamp is the position's time converted by Clock::referenceSecondsFromDate.
    EXPECT_DOUBLE_EQ(fix.timestamp, Clock::referenceSecondsFromDate(at(5)));
    EXPECT_EQ(source->calls, std::vector<std::string>{"start"}) << "one running source serves request and updates";
}

TEST_F(QtPositioningLocationProviderTest, AnAnswerNobodyStartsUpdatesForStopsTheSource) {
    create();
    // With no start in the callback, nothing asks for updates after authorization, so the provider
    // stops the source it started for the request.
    delegate->startOnAuthorization = false;
    provider->requestWhenInUseAuthorization();
    source->emitPosition(position(48, 11, 1));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"authorization AuthorizedWhenInUse"});
    EXPECT_EQ(source->calls, (std::vector<std::string>{"start", "stop"}));

    provider->requestWhenInUseAuthorization();  // determined: nothing
    EXPECT_EQ(source->calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(QtPositioningLocationProviderTest, NothingIsDeliveredAfterStopAndInvalidUpdatesAreDropped) {
    create();
    authorizeAndStart();
    // An empty QGeoPositionInfo is invalid: it is dropped, and the source does not store it.
    source->emitPosition(QGeoPositionInfo());
    // Valid but without accuracy: delivered, and stored as lastKnown.
    source->emitPosition(position(48, 11, 2, std::nullopt));
    provider->stopUpdatingLocation();
    EXPECT_EQ(source->calls, std::vector<std::string>{"stop"});
    // The provider ignores it, but the source stores it as lastKnown, so it is what the restart
    // below replays.
    source->emitPosition(position(48, 11, 3));  // queued before the stop took effect
    EXPECT_EQ(delegate->events, std::vector<std::string>{"fix"});
    ASSERT_EQ(delegate->fixes.size(), 1u);
    EXPECT_FALSE(delegate->fixes[0].hasHorizontalAccuracy());
    EXPECT_EQ(source->calls, std::vector<std::string>{"stop"});

    // A restart drops what the source repeats from before and takes newer fixes again.
    provider->startUpdatingLocation();
    // The restart replays the second-3 position, which is dropped; the second-4 position is new,
    // so the fix count goes from 1 to 2.
    source->emitPosition(position(48, 11, 4));
    EXPECT_EQ(source->calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_EQ(delegate->fixes.size(), 2u);
}

// One row per source error: name becomes the test-name suffix, and denies is the expected outcome.
struct ErrorCase {
    const char* name;
    QGeoPositionInfoSource::Error error;
    bool denies;
};

class ProviderErrorTest : public QtPositioningLocationProviderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ProviderErrorTest, AFailingSourceCountsAsDeniedOnce) {
    const ErrorCase& row = GetParam();
    create();
    provider->requestWhenInUseAuthorization();
    ::testing::internal::CaptureStderr();
    source->fail(row.error);
    // Failing twice checks that the denial is reported and logged only once.
    source->fail(row.error);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // After a denial, this must not start the source again: calls stay at start, stop.
    provider->startUpdatingLocation();  // what the location service does on a denial
    // A position arriving after the denial must not produce a fix.
    source->emitPosition(position(48, 11, 1));

    if (row.denies) {
        EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::Denied);
        EXPECT_EQ(delegate->events, std::vector<std::string>{"authorization Denied"});
        EXPECT_EQ(source->calls, (std::vector<std::string>{"start", "stop"}));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("Location service unavailable"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"authorization AuthorizedWhenInUse", "fix"}));
    }
}

// The name lambda gives suffixes Access, Closed, Unknown and Timeout.
INSTANTIATE_TEST_SUITE_P(Cases, ProviderErrorTest,
                         ::testing::Values(ErrorCase{"Access", QGeoPositionInfoSource::AccessError, true},
                                           ErrorCase{"Closed", QGeoPositionInfoSource::ClosedError, true},
                                           ErrorCase{"Unknown", QGeoPositionInfoSource::UnknownSourceError, true},
                                           ErrorCase{"Timeout", QGeoPositionInfoSource::UpdateTimeoutError, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
