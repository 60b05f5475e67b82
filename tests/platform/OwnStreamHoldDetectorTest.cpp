// When someone else holding our own stream counts as an interruption, step by step as the
// sound server reports it, with the confirmation timer fired by hand.

#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/OwnStreamHoldDetector.h"

using namespace tarnwick;

namespace {

// One event as the sound server reports it, or the owner's confirmation timer firing. index names
// the stream; held is its state at that event.
struct Step {
    enum Kind {
        Appeared,
        Changed,
        // The confirmation timer fires; `held` is what the server says of the stream now.
        TimerFired,
        Removed,
        ServerGone,
    } kind;
    uint32_t index = 0;
    bool held = false;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    // Every hold begun (true) or ended (false), in order.
    std::vector<bool> reported;
};

TEST(OwnStreamHoldDetectorTest, OnlyAHoldThatLastsIsReported) {
    using S = Step;
    const Scenario scenarios[] = {
        {"a hold that lasts begins, an unheld stream ends it",
         {{S::Appeared, 1, false}, {S::Changed, 1, true}, {S::TimerFired, 1, true}, {S::Changed, 1, false}},
         {true, false}},
        {"our own output corks a stream just before letting it go: no hold",
         {{S::Appeared, 1, false}, {S::Changed, 1, true}, {S::Removed, 1}, {S::TimerFired, 1, false}},
         {}},
        {"a stream that starts held neither begins a hold nor ends one",
         {{S::Appeared, 1, true},
          {S::Changed, 1, true},
          {S::Appeared, 2, false},
          {S::Changed, 2, true},
          {S::TimerFired, 2, true},
          {S::Appeared, 3, true},
          {S::Appeared, 4, false}},
         {true, false}},
        {"a second stream held while one is being confirmed starts no second confirmation",
         {{S::Appeared, 1, false},
          {S::Appeared, 2, false},
          {S::Changed, 1, true},
          {S::Changed, 2, true},
          {S::TimerFired, 1, true},
          {S::TimerFired, 2, true}},
         {true}},
        {"the server going away ends a hold",
         {{S::Appeared, 1, false}, {S::Changed, 1, true}, {S::TimerFired, 1, true}, {S::ServerGone}},
         {true, false}},
        {"the server going away drops the confirmation due: a stream held later is confirmed anew",
         {{S::Appeared, 1, false},
          {S::Changed, 1, true},
          {S::ServerGone},
          {S::Appeared, 1, false},
          {S::Changed, 1, true},
          {S::TimerFired, 1, true}},
         {true}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        std::vector<bool> reported;
        // Every hold begun or ended that the detector reports is appended to reported, for
        // comparison with the scenario's expected sequence.
        OwnStreamHoldDetector detector([&](bool held) { reported.push_back(held); });
        // The owner runs one confirmation timer at a time, and drops it with the server.
        bool timerRunning = false;
        for (const Step& step : scenario.steps) {
            switch (step.kind) {
            case Step::Appeared:
                detector.streamAppeared(step.index, step.held);
                break;
            case Step::Changed:
                // ConfirmLater tells the owner to start the confirmation timer. Only one timer may
                // run, so a second ConfirmLater while one is pending fails the scenario.
                if (detector.streamChanged(step.index, step.held) == OwnStreamHoldDetector::Next::ConfirmLater) {
                    EXPECT_FALSE(timerRunning) << "a second confirmation timer for stream " << step.index;
                    timerRunning = true;
                }
                break;
            case Step::TimerFired:
                // A firing with no running timer is ignored. In the fourth scenario, stream 2's
                // firing does nothing, because its Changed step asked for no timer.
                if (!timerRunning) break;
                timerRunning = false;
                // When no confirmation is due, as after the stream was removed in the second
                // scenario, the firing confirms nothing and nothing is reported.
                if (auto due = detector.confirmationDue()) {
                    EXPECT_EQ(*due, step.index);
                    detector.confirm(step.held);
                }
                break;
            case Step::Removed:
                detector.streamRemoved(step.index);
                break;
            case Step::ServerGone:
                // The owner drops its timer when the server goes away, so a later hold starts a
                // fresh confirmation, as the last scenario expects.
                timerRunning = false;
                detector.reset();
                break;
            }
            // After every step, isHeld must match the last reported value, and must be false
            // before anything is reported.
            EXPECT_EQ(detector.isHeld(), !reported.empty() && reported.back());
        }
        EXPECT_EQ(reported, scenario.reported);
    }
}

}  // namespace
