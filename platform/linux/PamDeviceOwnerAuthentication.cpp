#include "platform/linux/PamDeviceOwnerAuthentication.h"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <QFileInfo>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

namespace {

QStringList serviceFolders(const QString& configDirectory) {
    if (!configDirectory.isEmpty()) return {configDirectory};
    return {QStringLiteral("/etc/pam.d"), QStringLiteral("/usr/lib/pam.d")};
}

// Starts a transaction of `service` for `user` in the configuration folder (empty: the system's).
int startTransaction(const QByteArray& service, const QByteArray& user, const pam_conv* conversation,
                     const QByteArray& configDirectory, pam_handle_t** handle) {
    if (configDirectory.isEmpty()) return pam_start(service.constData(), user.constData(), conversation, handle);
    return pam_start_confdir(service.constData(), user.constData(), conversation, configDirectory.constData(), handle);
}

// Answers nothing: used to see whether a transaction starts at all.
int refuseConversation(int, const pam_message**, pam_response**, void*) { return PAM_CONV_ERR; }

// Wipes and frees the first `count` answers and the array.
void dropResponses(pam_response* responses, int count) {
    for (int i = 0; i < count; ++i) {
        if (!responses[i].resp) continue;
        wipeMemory(responses[i].resp, std::strlen(responses[i].resp));
        std::free(responses[i].resp);
    }
    std::free(responses);
}

QString pamStatusText(int status) { return QString::fromLocal8Bit(pam_strerror(nullptr, status)); }

}  // namespace

// One authentication: its main-thread side (prompt, completion) and what it shares with the
// PAM thread (the pending answer, whether it was abandoned). The prompt and the completion are
// touched on the main thread only, and released there when the request finishes.
class PamDeviceOwnerAuthentication::Request final : public std::enable_shared_from_this<Request> {
public:
    Request(RunLoop* loop, std::unique_ptr<DeviceOwnerPrompt> prompt,
            std::function<void(DeviceOwnerAuthenticationResult)> completion)
        : loop_(loop), prompt_(std::move(prompt)), completion_(std::move(completion)) {}

    // Main thread.
    void open(const QString& reason, const QString& userName) {
        std::weak_ptr<Request> weak = weak_from_this();
        prompt_->open(reason, userName, [weak] {
            if (auto self = weak.lock()) self->finish({DeviceOwnerAuthenticationOutcome::cancelled,
                                                       QStringLiteral("The authentication was cancelled.")});
        });
    }
    // Main thread: ends the request with `result` unless it ended already. From then on the
    // PAM thread gets no answer and posts nothing.
    void finish(DeviceOwnerAuthenticationResult result) {
        if (finished_) return;
        finished_ = true;
        abandon();
        if (prompt_) prompt_->close();
        prompt_.reset();
        auto completion = std::move(completion_);
        completion_ = nullptr;
        if (completion) completion(std::move(result));
    }
    // Main thread: ends the request without a completion (its owner went away).
    void discard() {
        finished_ = true;
        abandon();
        if (prompt_) prompt_->close();
        prompt_.reset();
        completion_ = nullptr;
    }
    bool finished() const { return finished_; }

    // PAM thread.
    int questionsAsked() {
        std::lock_guard lock(mutex_);
        return questionsAsked_;
    }
    bool abandoned() {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }

    // PAM thread: the owner's answer to `question`, or none when the request was abandoned.
    std::optional<SecretBytes> ask(const QString& question, bool echo) {
        std::unique_lock lock(mutex_);
        if (abandoned_) return std::nullopt;
        ++questionsAsked_;
        answer_.reset();
        std::weak_ptr<Request> weak = weak_from_this();
        loop_->post([weak, question, echo] {
            auto self = weak.lock();
            if (!self || self->finished_ || !self->prompt_) return;
            self->prompt_->ask(question, echo, [weak](SecretBytes typed) {
                if (auto request = weak.lock()) request->answer(std::move(typed));
            });
        });
        changed_.wait(lock, [this] { return answer_.has_value() || abandoned_; });
        if (abandoned_) return std::nullopt;
        std::optional<SecretBytes> typed = std::move(answer_);
        answer_.reset();
        return typed;
    }
    // PAM thread: shows a message of a module.
    void show(const QString& text, bool isError) {
        std::weak_ptr<Request> weak = weak_from_this();
        postToMain([weak, text, isError] {
            auto self = weak.lock();
            if (self && !self->finished_ && self->prompt_) self->prompt_->showMessage(text, isError);
        });
    }
    // PAM thread: the transaction ended with `result`.
    void complete(DeviceOwnerAuthenticationResult result) {
        // The task keeps the request alive until the main thread has taken the result.
        postToMain([self = shared_from_this(), result = std::move(result)] { self->finish(result); });
    }

private:
    void answer(SecretBytes typed) {
        {
            std::lock_guard lock(mutex_);
            if (abandoned_) return;
            answer_ = std::move(typed);
        }
        changed_.notify_all();
    }
    void abandon() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
            answer_.reset();
        }
        changed_.notify_all();
    }
    void postToMain(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        if (!abandoned_) loop_->post(std::move(task));
    }

    RunLoop* loop_;
    // Main thread only.
    std::unique_ptr<DeviceOwnerPrompt> prompt_;
    std::function<void(DeviceOwnerAuthenticationResult)> completion_;
    bool finished_ = false;
    // Shared with the PAM thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<SecretBytes> answer_;
    bool abandoned_ = false;
    int questionsAsked_ = 0;
};

namespace {

// The conversation of the PAM thread: questions go to the owner through the request, messages
// are shown. Answers are malloc()ed copies that PAM frees; ours are wiped.
int converse(int count, const pam_message** messages, pam_response** responses, void* context) {
    auto* request = static_cast<PamDeviceOwnerAuthentication::Request*>(context);
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !responses) return PAM_CONV_ERR;
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const pam_message* message = messages[i];
        const QString text = QString::fromLocal8Bit(message->msg ? message->msg : "");
        switch (message->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
        case PAM_PROMPT_ECHO_ON: {
            std::optional<SecretBytes> typed = request->ask(text, message->msg_style == PAM_PROMPT_ECHO_ON);
            if (!typed) {
                dropResponses(replies, i);
                return PAM_CONV_ERR;
            }
            replies[i].resp = typed->mallocCopy();
            if (!replies[i].resp) {
                dropResponses(replies, i);
                return PAM_BUF_ERR;
            }
            break;
        }
        case PAM_ERROR_MSG:
            request->show(text, true);
            break;
        case PAM_TEXT_INFO:
            request->show(text, false);
            break;
        default:
            dropResponses(replies, i);
            return PAM_CONV_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The PAM thread of one request. A refused answer may be typed again, up to the attempt limit:
// each attempt is a transaction of its own, so no module reuses the refused text.
void authenticate(std::shared_ptr<PamDeviceOwnerAuthentication::Request> request, QByteArray service,
                  QByteArray user, QByteArray configDirectory) {
    const pam_conv conversation{&converse, request.get()};
    DeviceOwnerAuthenticationResult result;
    for (int attempt = 1;; ++attempt) {
        pam_handle_t* handle = nullptr;
        const int started = startTransaction(service, user, &conversation, configDirectory, &handle);
        if (started != PAM_SUCCESS) {
            result = {DeviceOwnerAuthenticationOutcome::unavailable,
                      QStringLiteral("The authentication service cannot start: %1").arg(pamStatusText(started))};
            break;
        }
        const int questionsBefore = request->questionsAsked();
        const int authenticated = pam_authenticate(handle, 0);
        const int account = authenticated == PAM_SUCCESS ? pam_acct_mgmt(handle, 0) : authenticated;
        pam_end(handle, account);
        result = PamDeviceOwnerAuthentication::resultOfPam(authenticated, account);
        // PAM_MAXTRIES and PAM_ABORT tell us to stop; a module's refusal may also come as
        // PAM_SYSTEM_ERR (pam_exec) or PAM_AUTHINFO_UNAVAIL (a service it asked).
        const bool typedAnswerRefused = authenticated != PAM_SUCCESS && authenticated != PAM_MAXTRIES &&
                                        authenticated != PAM_ABORT && request->questionsAsked() > questionsBefore;
        if (!typedAnswerRefused || attempt == PamDeviceOwnerAuthentication::kAttempts || request->abandoned()) break;
        request->show(QStringLiteral("Sorry, try again."), true);
    }
    request->complete(std::move(result));
}

}  // namespace

PamDeviceOwnerAuthentication::PamDeviceOwnerAuthentication(Options options) : options_(std::move(options)) {}

PamDeviceOwnerAuthentication::~PamDeviceOwnerAuthentication() {
    if (request_) request_->discard();
}

QString PamDeviceOwnerAuthentication::currentUserName() {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
    return QString::fromLocal8Bit(found->pw_name);
}

std::optional<QString> PamDeviceOwnerAuthentication::serviceToUse() const {
    for (const QString& service : options_.services)
        for (const QString& folder : serviceFolders(options_.configDirectory))
            if (QFileInfo(folder + u'/' + service).isFile()) return service;
    return std::nullopt;
}

bool PamDeviceOwnerAuthentication::canEvaluatePolicy() const {
    const QString user = currentUserName();
    const std::optional<QString> service = serviceToUse();
    if (user.isEmpty() || !service) return false;
    // Starting a transaction loads the service's modules (tens of milliseconds): once per
    // service, as the modules do not change while the process runs.
    if (probedService_ != *service) {
        const pam_conv conversation{&refuseConversation, nullptr};
        pam_handle_t* handle = nullptr;
        const int started = startTransaction(service->toLocal8Bit(), user.toLocal8Bit(), &conversation,
                                             options_.configDirectory.toLocal8Bit(), &handle);
        if (handle) pam_end(handle, started);
        probedService_ = *service;
        probedServiceStarts_ = started == PAM_SUCCESS;
    }
    return probedServiceStarts_;
}

void PamDeviceOwnerAuthentication::evaluate(const QString& reason,
                                            std::function<void(DeviceOwnerAuthenticationResult)> completion) {
    auto completeLater = [this, &completion](DeviceOwnerAuthenticationOutcome outcome, QString message) {
        options_.mainLoop->post([completion = std::move(completion), outcome, message = std::move(message)] {
            completion({outcome, message});
        });
    };
    if (request_ && !request_->finished()) {
        completeLater(DeviceOwnerAuthenticationOutcome::failed,
                      QStringLiteral("Another authentication request is in progress."));
        return;
    }
    const QString user = currentUserName();
    const std::optional<QString> service = serviceToUse();
    // A service that does not start ends the request as unavailable on the PAM thread.
    if (user.isEmpty() || !service) {
        completeLater(DeviceOwnerAuthenticationOutcome::unavailable,
                      QStringLiteral("Authentication is not available: no usable PAM service (%1).")
                          .arg(options_.services.join(QStringLiteral(", "))));
        return;
    }
    request_ = std::make_shared<Request>(options_.mainLoop, options_.makePrompt(), std::move(completion));
    request_->open(reason, user);
    std::thread(authenticate, request_, service->toLocal8Bit(), user.toLocal8Bit(), options_.configDirectory.toLocal8Bit())
        .detach();
}

DeviceOwnerAuthenticationResult PamDeviceOwnerAuthentication::resultOfPam(int authenticateStatus, int accountStatus) {
    if (authenticateStatus != PAM_SUCCESS)
        return {DeviceOwnerAuthenticationOutcome::failed,
                QStringLiteral("Authentication failed: %1").arg(pamStatusText(authenticateStatus))};
    if (accountStatus == PAM_SUCCESS || accountStatus == PAM_NEW_AUTHTOK_REQD)
        return {DeviceOwnerAuthenticationOutcome::succeeded, {}};
    return {DeviceOwnerAuthenticationOutcome::failed,
            QStringLiteral("The account may not be used: %1").arg(pamStatusText(accountStatus))};
}

}  // namespace tarnwick
