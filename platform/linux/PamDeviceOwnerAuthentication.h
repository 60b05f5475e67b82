#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/RunLoop.h"
#include "platform/api/DeviceOwnerAuthentication.h"
#include "platform/api/DeviceOwnerPrompt.h"

namespace tarnwick {

// Device-owner authentication through PAM for the user running the process (getpwuid(getuid())).
// The program's own PAM service "tarnwick" (resources/pam/tarnwick, installed into /etc/pam.d)
// includes the system's common-auth, so whatever the system authenticates with answers: a
// password, a fingerprint reader. Without that file the service "login" is used, which every
// Linux system has and which reaches the same system-wide modules.
//
// One request at a time runs pam_authenticate and pam_acct_mgmt on a thread of its own, so a
// module that waits (a fingerprint reader, a slow password check) never blocks the window. The
// PAM conversation goes through a DeviceOwnerPrompt on the main thread: questions are answered
// with what the owner types there, information and error messages are shown there. A refused
// password may be typed again ("Sorry, try again."), up to kAttempts times. The typed
// text is handed to PAM and wiped from every buffer of ours; it is never logged or kept.
// Cancelling the prompt ends the request at once as cancelled; a module still busy then is left
// to finish on its thread and its answer is dropped.
// Thread: the main thread (the thread of `mainLoop`).
class PamDeviceOwnerAuthentication final : public DeviceOwnerAuthentication {
public:
    static constexpr const char* kServiceName = "tarnwick";
    static constexpr const char* kFallbackServiceName = "login";
    // How often a refused answer may be typed within one request.
    static constexpr int kAttempts = 3;

    struct Options {
        // The main thread's loop: prompt calls and the completion are posted there.
        RunLoop* mainLoop = nullptr;
        // Makes the prompt of one request (called on the main thread when a request starts).
        std::function<std::unique_ptr<DeviceOwnerPrompt>()> makePrompt;
        // PAM services in order of preference; the first with a configuration file is used.
        QStringList services{QString::fromLatin1(kServiceName), QString::fromLatin1(kFallbackServiceName)};
        // Where the service files are looked up; empty: the system's (/etc/pam.d, /usr/lib/pam.d).
        // A folder of its own is read through pam_start_confdir() (tests).
        QString configDirectory;
    };

    explicit PamDeviceOwnerAuthentication(Options options);
    ~PamDeviceOwnerAuthentication() override;

    // True when the current user is known, a service of `services` has a configuration file
    // and PAM starts a transaction with it (tried once per service and process).
    bool canEvaluatePolicy() const override;
    // Opens a prompt and authenticates; an unusable PAM completes with `unavailable`, a second
    // request while one runs with `failed`.
    void evaluate(const QString& reason, std::function<void(DeviceOwnerAuthenticationResult)> completion) override;

    // The first of `services` with a configuration file, or none.
    std::optional<QString> serviceToUse() const;
    // The user that is authenticated: the name of the process's real user.
    static QString currentUserName();
    // The outcome of pam_authenticate() (`authenticateStatus`) and of pam_acct_mgmt()
    // (`accountStatus`, read only after a successful authentication). An account whose
    // password must be changed still proves its owner.
    static DeviceOwnerAuthenticationResult resultOfPam(int authenticateStatus, int accountStatus);

    class Request;

private:
    Options options_;
    std::shared_ptr<Request> request_;  // the request in progress, or none
    // The service last tried by canEvaluatePolicy() and whether its transaction started.
    mutable QString probedService_;
    mutable bool probedServiceStarts_ = false;
};

}  // namespace tarnwick
