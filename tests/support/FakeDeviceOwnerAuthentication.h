#pragma once

#include <QStringList>

#include "core/RunLoop.h"
#include "platform/api/DeviceOwnerAuthentication.h"

namespace tarnwick::testing {

// Device-owner authentication on a run loop (virtual time in tests): records the reason of each
// request and answers it with `outcome` `replySeconds` later, as the owner would after a while.
class FakeDeviceOwnerAuthentication final : public DeviceOwnerAuthentication {
public:
    explicit FakeDeviceOwnerAuthentication(RunLoop& loop) : loop_(loop) {}

    bool canEvaluatePolicy() const override { return canEvaluate; }
    void evaluate(const QString& reason, std::function<void(DeviceOwnerAuthenticationResult)> completion) override {
        reasons << reason;
        loop_.postAfter(replySeconds, [completion = std::move(completion), result = DeviceOwnerAuthenticationResult{
                                                                               outcome, QStringLiteral("scripted")}] {
            completion(result);
        });
    }

    bool canEvaluate = true;
    DeviceOwnerAuthenticationOutcome outcome = DeviceOwnerAuthenticationOutcome::succeeded;
    double replySeconds = 8;
    QStringList reasons;

private:
    RunLoop& loop_;
};

}  // namespace tarnwick::testing
