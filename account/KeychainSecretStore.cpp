/*
 * Adapts Qt Keychain's asynchronous jobs to the SecretStore interface. Each call creates a job for
 * the service name and the key, and runJob starts it with a timeout on the run loop racing it;
 * whichever comes first calls back, and a shared flag makes the other do nothing. statusAfter
 * turns the job's outcome, or a timeout, into ok, notFound or unavailable, logging the reason for
 * unavailable. A completion is skipped when the store is destroyed first.
 */
#include "account/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QPointer>
#include <memory>

#include "core/Log.h"

namespace tarnwick {

namespace {

// Every error other than EntryNotFound maps to unavailable, a timeout included; logOnce is given a
// fixed key, so repeated failures in a run log the message once.
SecretStoreStatus statusOf(QKeychain::Error error, const QString& errorString) {
    if (error == QKeychain::NoError) return SecretStoreStatus::ok;
    if (error == QKeychain::EntryNotFound) return SecretStoreStatus::notFound;
    logOnce(QStringLiteral("secret-store-unavailable"),
            QStringLiteral("No secret store answers (%1); a sign-in lasts for this run only")
                .arg(errorString));
    return SecretStoreStatus::unavailable;
}

// Starts `job` and calls `done` once: when the job finishes, or with null when it has not
// finished after `timeoutSeconds` (the job is then left to finish unheard).
void runJob(RunLoop& runLoop, QKeychain::Job* job, double timeoutSeconds,
            std::function<void(QKeychain::Job*)> done) {
    // Shared by the finish handler and the timer; std::exchange sets it and returns the old value,
    // so only the first of the two calls done.
    auto answered = std::make_shared<bool>(false);
    // The job frees itself after finishing, even when the timeout has already given up on it; the
    // connection uses the job as context, so it goes with the job.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [answered, done](QKeychain::Job* finished) {
                         if (std::exchange(*answered, true)) return;
                         done(finished);
                     });
    // The timer holds copies of the flag and of done, not the job, so it stays valid whether or
    // not the job has already deleted itself.
    runLoop.postAfter(timeoutSeconds, [answered, done] {
        if (std::exchange(*answered, true)) return;
        done(nullptr);
    });
    job->start();
}

SecretStoreStatus statusAfter(QKeychain::Job* job) {
    if (!job)
        return statusOf(QKeychain::OtherError,
                        QStringLiteral("the secret store did not answer in time"));
    return statusOf(job->error(), job->errorString());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(RunLoop& runLoop, QString serviceName,
                                         double timeoutSeconds, QObject* parent)
    : QObject(parent),
      runLoop_(runLoop),
      serviceName_(std::move(serviceName)),
      timeoutSeconds_(timeoutSeconds) {}

void KeychainSecretStore::read(const QString& key,
                               std::function<void(SecretReadResult)> completion) {
    auto* job = new QKeychain::ReadPasswordJob(serviceName_);
    job->setKey(key);
    // The store may be destroyed while the job or the timer is pending; the QPointer turns that
    // into silence instead of a call through a dangling this.
    QPointer<KeychainSecretStore> self(this);
    runJob(runLoop_, job, timeoutSeconds_, [self, completion](QKeychain::Job* finished) {
        if (!self) return;
        SecretReadResult result{statusAfter(finished), {}};
        // The cast holds because this callback only sees the ReadPasswordJob made above, and a
        // null job never gives ok.
        if (result.status == SecretStoreStatus::ok)
            result.secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        completion(result);
    });
}

void KeychainSecretStore::write(const QString& key, const QString& secret,
                                std::function<void(SecretStoreStatus)> completion) {
    auto* job = new QKeychain::WritePasswordJob(serviceName_);
    job->setKey(key);
    job->setTextData(secret);
    QPointer<KeychainSecretStore> self(this);
    runJob(runLoop_, job, timeoutSeconds_, [self, completion](QKeychain::Job* finished) {
        if (self) completion(statusAfter(finished));
    });
}

void KeychainSecretStore::remove(const QString& key,
                                 std::function<void(SecretStoreStatus)> completion) {
    auto* job = new QKeychain::DeletePasswordJob(serviceName_);
    job->setKey(key);
    QPointer<KeychainSecretStore> self(this);
    runJob(runLoop_, job, timeoutSeconds_, [self, completion](QKeychain::Job* finished) {
        if (self) completion(statusAfter(finished));
    });
}

}  // namespace tarnwick
