/*
 * Replays generated NMEA logs through Qt Positioning's nmea plugin into a
 * QtPositioningLocationProvider and the FTLocationService built over it. The tests check that
 * walking out of the starting area is detected, that the starting reference settles on the first
 * accurate fix, and that a missing log or an unreachable system bus leaves the provider Denied.
 * Fixes are described as metres north of a fixed origin; nmeaLog turns them into checksummed GGA
 * and RMC sentences, and northOf inverts latitudeNorthOf so the service's track can be compared in
 * metres. A parameterised suite checks greatCircleDistance against QGeoCoordinate::distanceTo in
 * both directions.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "device/FTLocationService.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "platform/linux/QtPositioningLocationProvider.h"

namespace tarnwick {
namespace {

using testing::eventually;

constexpr double kOriginLatitude = 52.0;
constexpr double kOriginLongitude = 13.0;
// Used in both latitudeNorthOf and northOf, so a north offset round-trips through degrees to the
// same number of metres.
constexpr double kEarthRadius = 6371007.2;
// Upper bound for a replay of about a second; reached only when something is broken.
constexpr std::chrono::seconds kReplayTimeout{15};

// The function-local static creates one QCoreApplication on the first call and shares it with
// every later test. argc and argv are static because Qt requires them to stay valid for the
// application's lifetime.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "location_platform_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);  // lives until the process ends
    return *app;
}

// One fix of a log: `seconds` after 12:00:00 UTC, `north` metres north of the origin, with
// the horizontal dilution of precision `hdop`.
struct LoggedFix {
    double seconds;
    double north;
    double hdop;
};

// Converts metres to degrees of latitude along the meridian. For example, 100 m gives 100 /
// 6371007.2 ≈ 1.5696e-5 rad ≈ 0.000899°, so the latitude is ≈ 52.000899.
double latitudeNorthOf(double north) { return kOriginLatitude + north / kEarthRadius * 180.0 / std::numbers::pi; }
double northOf(const LocationFix& fix) {
    return (fix.latitude - kOriginLatitude) * std::numbers::pi / 180.0 * kEarthRadius;
}

// The NMEA checksum is the XOR of every body byte, written as two uppercase hex digits;
// rightJustified keeps a leading zero, so 0x0A is written as "0A". The result is framed as
// $body*HH followed by CR LF.
QByteArray sentence(const QByteArray& body) {
    quint8 checksum = 0;
    for (char c : body) checksum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(checksum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// Degrees as NMEA's [d]ddmm.mmmmmm and hemisphere letter.
QByteArray angle(double degrees, int degreeDigits, char positive, char negative) {
    // Example: 52.000899° gives whole 52 and minutes 0.05394, written as "52" + "00.053940" +
    // ",N". The 13° origin longitude, with three degree digits, gives "01300.000000,E". The
    // minutes always have six decimals and are padded to nine characters.
    const double magnitude = std::abs(degrees);
    const int whole = int(magnitude);
    const double minutes = (magnitude - whole) * 60.0;
    return QByteArray::number(whole).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 6).rightJustified(9, '0') + "," + (degrees < 0 ? negative : positive);
}

// A log a receiver could have written: per fix a GGA sentence (position, HDOP) and an RMC
// sentence (position and date), both with valid checksums.
QByteArray nmeaLog(const std::vector<LoggedFix>& fixes) {
    QByteArray log;
    for (const LoggedFix& fix : fixes) {
        // Rounds the time to centiseconds before splitting it, so 0.2 s becomes 20 cs and the time
        // field "120000.20", with no float error in the digits.
        const int centiseconds = int(std::lround(fix.seconds * 100));
        const QByteArray time = "1200" + QByteArray::number(centiseconds / 100).rightJustified(2, '0') + "." +
                                QByteArray::number(centiseconds % 100).rightJustified(2, '0');
        const QByteArray position =
            angle(latitudeNorthOf(fix.north), 2, 'N', 'S') + "," + angle(kOriginLongitude, 3, 'E', 'W');
        // The fix quality, satellite count and altitude fields are constants; only the time,
        // position and one-decimal HDOP vary per fix.
        log += sentence("GPGGA," + time + "," + position + ",1,09," + QByteArray::number(fix.hdop, 'f', 1) +
                        ",34.0,M,0.0,M,,");
        // Status A and mode A mark the RMC sentence as valid. Speed and course are zero, and the
        // date field is fixed for every fix.
        log += sentence("GPRMC," + time + ",A," + position + ",0.0,0.0,010524,,,A");
    }
    return log;
}

class NmeaReplayTest : public ::testing::Test {
protected:
    // Creates the application before asking Qt for its position sources, and skips the test rather
    // than failing when the nmea plugin is not installed.
    void SetUp() override {
        application();
        if (!QGeoPositionInfoSource::availableSources().contains(QStringLiteral("nmea")))
            GTEST_SKIP() << "Qt Positioning has no nmea plugin here (install libqt6positioning6-plugins)";
        ASSERT_TRUE(directory_.isValid());
    }

    // A provider replaying `fixes` from a log file, and the location service over it.
    void replay(const std::vector<LoggedFix>& fixes) {
        // The whole log is written and closed before the provider is created with its path as
        // nmea.source.
        const QString path = directory_.filePath(QStringLiteral("walk.nmea"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(nmeaLog(fixes));
        file.close();
        provider = QtPositioningLocationProvider::createNamed(QStringLiteral("nmea"),
                                                              {{QStringLiteral("nmea.source"), path}});
        // Before the service starts, authorization is still NotDetermined. The first test expects
        // AuthorizedWhenInUse once fixes have arrived.
        ASSERT_EQ(provider->authorizationStatus(), LocationAuthorization::NotDetermined);
        service = FTLocationService::init(provider);
        service->tryToStart();
    }

    std::vector<double> trackNorths() const {
        std::vector<double> norths;
        // Reads only the latest track in the history and rounds each north offset to 0.01 m. This
        // absorbs the millimetre-level error from six-decimal minutes and the degree conversion,
        // so exact vector comparisons hold.
        for (const auto& fix : service->history().back()) norths.push_back(std::round(northOf(fix) * 100) / 100);
        return norths;
    }

    std::shared_ptr<QtPositioningLocationProvider> provider;
    std::shared_ptr<FTLocationService> service;

private:
    QTemporaryDir directory_;
};

TEST_F(NmeaReplayTest, AWalkOutOfTheAreaIsDetected) {
    // Fixes arrive 0.2 s apart, all with HDOP 0.5, walking from the origin to 260 m north.
    replay({{0.0, 0, 0.5}, {0.2, 40, 0.5}, {0.4, 90, 0.5}, {0.6, 150, 0.5}, {0.8, 260, 0.5}});
    // eventually polls until the service reports leaving the area or the timeout passes. On
    // failure, the message shows how many fixes the track held.
    ASSERT_TRUE(eventually([&] { return service->hasLeftStartingArea(); }, kReplayTimeout)) << "track so far: " << trackNorths().size();

    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::AuthorizedWhenInUse);
    EXPECT_EQ(trackNorths(), (std::vector<double>{0, 40, 90, 150, 260}));
    const auto& track = service->history().back();
    EXPECT_NEAR(track[0].longitude, kOriginLongitude, 1e-9);
    // The time difference comes from the log's time fields (12:00:00.00 and 12:00:00.20), not from
    // when the replay delivered the fixes.
    EXPECT_NEAR(track[1].timestamp - track[0].timestamp, 0.2, 1e-6);
    ASSERT_TRUE(track[0].hasHorizontalAccuracy()) << "the HDOP gave no accuracy";
    // An HDOP of 0.5 must yield an accuracy no worse than the service's reference accuracy.
    EXPECT_LE(track[0].horizontalAccuracy, FTLocationService::kReferenceAccuracy);
}

TEST_F(NmeaReplayTest, AWanderWithinTheAreaSettlesOnTheFirstAccurateFixAndStays) {
    // 65 m-class first fix, then an accurate one 30 m north: the reference. Nothing is more
    // than 200 m from it.
    replay({{0.0, 0, 6.5}, {0.2, 30, 0.5}, {0.4, 120, 0.5}, {0.6, 225, 0.5}, {0.8, 60, 0.5}, {1.0, 200, 0.5}});
    // The track must reach five fixes out of the six logged. The expected north offsets start at
    // 30, so the HDOP 6.5 first fix is not among them.
    ASSERT_TRUE(eventually([&] { return service->history().back().size() == 5; }, kReplayTimeout))
        << "track so far: " << trackNorths().size();

    EXPECT_EQ(trackNorths(), (std::vector<double>{30, 120, 225, 60, 200}));
    // The real starting location is the first, inaccurate fix at 0 m. The adjusted one is the
    // accurate fix 30 m north.
    EXPECT_NEAR(northOf(*service->realStartingLocation()), 0, 0.01);
    EXPECT_NEAR(northOf(*service->adjustedStartingLocation()), 30, 0.01);
    EXPECT_FALSE(service->hasLeftStartingArea());

    service->stop();
    // After stop the service no longer has a real starting location.
    EXPECT_FALSE(service->realStartingLocation());
}

TEST_F(NmeaReplayTest, AMissingLogIsNoPositioningSource) {
    ::testing::internal::CaptureStderr();
    provider = QtPositioningLocationProvider::createNamed(QStringLiteral("nmea"),
                                                          {{QStringLiteral("nmea.source"), "/nonexistent/walk.nmea"}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Location service unavailable: no positioning source\n"), std::string::npos) << log;
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::Denied);

    service = FTLocationService::init(provider);
    auto authorization = std::make_shared<LocationAuthorizationSource>();
    authorization->install(FTLocationService::authorizationReader(provider));
    auto defaults = FTUserDefaults::initWithStorage(std::make_shared<InMemoryUserDefaultsStorage>(), nullptr,
                                                    {.locationAuthorization = authorization});
    // Usage 2 is requested, but the authorization source reads the provider's Denied status, so
    // the permitted usage must be 0.
    defaults->setLocationServiceUsage(2);
    EXPECT_EQ(defaults->permittedLocationServiceUsage(), 0u);
    // Starting and stopping over a Denied provider must leave the service without a left-area
    // report.
    service->tryToStart();
    service->stop();
    EXPECT_FALSE(service->hasLeftStartingArea());
}

TEST(DefaultLocationSource, WithoutASystemBusItIsDeniedAtOnce) {
    // No GeoClue2 service can be reached: the default source offers no positioning method.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    application();
    ::testing::internal::CaptureStderr();
    auto provider = QtPositioningLocationProvider::createDefault(QStringLiteral("tarnwick"));
    provider->startUpdatingLocation();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::Denied);
    EXPECT_NE(log.find("Location service unavailable"), std::string::npos) << log;
}

struct DistanceCase {
    const char* name;
    double latitude1, longitude1, latitude2, longitude2;
};

class GreatCircleDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(GreatCircleDistanceTest, AgreesWithQtPositioning) {
    const DistanceCase& row = GetParam();
    LocationFix from, to;
    from.latitude = row.latitude1;
    from.longitude = row.longitude1;
    to.latitude = row.latitude2;
    to.longitude = row.longitude2;
    // Qt's own distance is the reference. Both directions must agree with it, which also checks
    // that greatCircleDistance is symmetric.
    const double expected =
        QGeoCoordinate(row.latitude1, row.longitude1).distanceTo(QGeoCoordinate(row.latitude2, row.longitude2));
    // The tolerance is 1 µm plus one part in 10^12. For Berlin to Sydney (about 16,000 km), that
    // adds about 1.6e-5 m.
    EXPECT_NEAR(greatCircleDistance(from, to), expected, 1e-6 + expected * 1e-12);
    EXPECT_NEAR(greatCircleDistance(to, from), expected, 1e-6 + expected * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, GreatCircleDistanceTest,
                         ::testing::Values(DistanceCase{"SamePoint", 52, 13, 52, 13},
                                           DistanceCase{"FiveMetresEast", 52, 13, 52, 13.0000731},
                                           DistanceCase{"TwoHundredMetresDiagonal", 48.1, 11.5, 48.1013, 11.5017},
                                           DistanceCase{"AcrossTheAntimeridian", -16.5, 179.999, -16.501, -179.999},
                                           DistanceCase{"NearThePole", 89.9999, 0, 89.9999, 180},
                                           DistanceCase{"Antipodes", 10, 20, -10, -160},
                                           DistanceCase{"BerlinToSydney", 52.52, 13.405, -33.8688, 151.2093}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
