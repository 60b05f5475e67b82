/*
 * Test doubles and a harness for a timer model on virtual time. The recording wakeness controller
 * keeps sets of the screen and process reasons now on, plus an ordered log of screen calls only.
 * TimerHarness builds a virtual loop, in-memory settings, notifications and analytics. It then
 * wires a model to an input subject and keeps every snapshot the model emits.
 */
#pragma once

#include <QList>
#include <QSet>
#include <memory>

#include "engine/FTTimerModel.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "tests/support/RecordingAnalyticsSink.h"
#include "tests/support/RecordingNotificationPresenter.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "core/VirtualRunLoop.h"

namespace tarnwick::testing {

// Records the screen- and process-awake requests, as the wakeness controller would get them.
class RecordingWakenessController final : public FTWakenessController {
public:
    // Reasons form a set, so turning one on twice and off once leaves it off.
    void setScreenAwake(bool awake, const QString& reason) override {
        if (awake)
            screenReasons.insert(reason);
        else
            screenReasons.remove(reason);
        screenCalls.append({awake, reason});
    }
    void setProcessAwake(bool awake, const QString& reason, bool, bool, DispatchQueue* queue,
                         std::function<void()> completion) override {
        if (awake)
            processReasons.insert(reason);
        else
            processReasons.remove(reason);
        // The completion is posted to the given queue when there is one, otherwise it runs before
        // this call returns.
        if (completion) {
            if (queue)
                queue->post(std::move(completion));
            else
                completion();
        }
    }
    bool keepScreenAwakeEnabled() const override { return keepScreenAwake; }
    void setKeepScreenAwakeEnabled(bool enabled) override { keepScreenAwake = enabled; }

    QSet<QString> screenReasons;
    QSet<QString> processReasons;
    QList<std::pair<bool, QString>> screenCalls;
    bool keepScreenAwake = false;
};

// A timer model on virtual time with recording doubles around it.
struct TimerHarness {
    explicit TimerHarness(const QString& uuid = QString(), const QString& chainID = QString()) {
        analytics.setSink(analyticsSink);
        // An empty uuid uses the global settings and the model key "_simple_timer_". Any other
        // uuid uses that timer's own settings.
        settings = uuid.isEmpty() ? global : global->timerUserDefaultsForUUID(uuid);
        interpreter = std::make_shared<FTRemainingTimeInterpreter>(settings);
        model = FTTimerModel::initWithInputs(inputs.signal(), interpreter, uuid.isEmpty() ? "_simple_timer_" : uuid,
                                             wakeness, uuid, chainID, settings,
                                             FTTimerEnvironment{loop.get(), loop, notifications, &analytics});
        // The subscription is held as a member so that snapshots keep being appended to this
        // harness's list.
        subscription = model->snapshotSignal().subscribe([this](const FTTimerSnapshot& s) { snapshots.append(s); });
    }

    // Default initializers run in declaration order before the constructor body. So the loop,
    // settings, wakeness, notifications and analytics sink exist when the body uses them, and
    // notifications can take *loop.
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800000000.0);
    std::shared_ptr<InMemoryUserDefaultsStorage> storage = std::make_shared<InMemoryUserDefaultsStorage>();
    std::shared_ptr<FTUserDefaults> global = FTUserDefaults::initWithStorage(storage, loop);
    std::shared_ptr<RecordingWakenessController> wakeness = std::make_shared<RecordingWakenessController>();
    std::shared_ptr<RecordingNotificationPresenter> presenter = std::make_shared<RecordingNotificationPresenter>();
    std::shared_ptr<ScheduledNotificationCenter> notifications =
        std::make_shared<ScheduledNotificationCenter>(*loop, presenter);
    std::shared_ptr<RecordingAnalyticsSink> analyticsSink = std::make_shared<RecordingAnalyticsSink>();
    FTAnalytics analytics;
    Subject<int64_t> inputs;
    std::shared_ptr<FTUserDefaults> settings;
    std::shared_ptr<FTRemainingTimeInterpreter> interpreter;
    std::shared_ptr<FTTimerModel> model;
    QList<FTTimerSnapshot> snapshots;
    Subscription subscription;
};

}  // namespace tarnwick::testing
