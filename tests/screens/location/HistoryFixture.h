#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "device/FTLocationService.h"
#include "tests/support/FakeLocationProvider.h"

namespace tarnwick::testing {

// Two recorded walks in a city, as the location service records them from fixes 5 m accurate,
// one a second: a loop of about 2.2 km, then a path of about 500 m to the north-east.
inline std::vector<std::vector<LocationFix>> historyFixtureWalks() {
    const std::vector<std::vector<std::pair<double, double>>> waypoints = {
        {{51.5050, -0.0950},
         {51.5052, -0.0905},
         {51.5049, -0.0860},
         {51.5020, -0.0862},
         {51.5021, -0.0920},
         {51.5050, -0.0950}},
        {{51.5060, -0.0880}, {51.5072, -0.0868}, {51.5074, -0.0846}, {51.5085, -0.0830}},
    };
    std::vector<std::vector<LocationFix>> walks;
    double timestamp = 800000000;
    for (const auto& legs : waypoints) {
        std::vector<LocationFix> walk;
        for (size_t leg = 0; leg + 1 < legs.size(); ++leg) {
            const auto [fromLat, fromLon] = legs[leg];
            const auto [toLat, toLon] = legs[leg + 1];
            constexpr int kSteps = 12;
            for (int step = 0; step < kSteps; ++step) {
                const double t = double(step) / kSteps;
                LocationFix fix;
                fix.latitude = fromLat + (toLat - fromLat) * t;
                fix.longitude = fromLon + (toLon - fromLon) * t;
                fix.horizontalAccuracy = 5;
                fix.timestamp = timestamp++;
                walk.push_back(fix);
            }
        }
        LocationFix last;
        last.latitude = legs.back().first;
        last.longitude = legs.back().second;
        last.horizontalAccuracy = 5;
        last.timestamp = timestamp++;
        walk.push_back(last);
        walks.push_back(walk);
    }
    return walks;
}

// A location service that has recorded `walks`, one tracking session each, through a fake
// provider.
inline std::shared_ptr<FTLocationService> serviceThatRecorded(
    const std::vector<std::vector<LocationFix>>& walks) {
    auto provider = std::make_shared<FakeLocationProvider>();  // the service keeps it
    auto service = FTLocationService::init(provider);
    for (const auto& walk : walks) {
        service->tryToStart();
        for (const auto& fix : walk) provider->deliver({fix});
        service->stop();
    }
    return service;
}

}  // namespace tarnwick::testing
