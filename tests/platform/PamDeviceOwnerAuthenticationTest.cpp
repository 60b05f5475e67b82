/*
 * Drives PamDeviceOwnerAuthentication against PAM service files that each test writes into a
 * temporary folder, using the system's pam_permit, pam_deny, pam_echo and pam_exec modules, with a
 * shell script as the password check. Each request gets a fresh RecordingPrompt from
 * Options::makePrompt. Every prompt writes into one PromptRecord shared with the fixture, and
 * either types the next scripted answer or keeps the answer callback open. The evaluate() helper
 * starts a request and pumps the VirtualRunLoop until the completion arrives, so results coming
 * back from the PAM thread are only seen on the main loop. The last two tests check how
 * resultOfPam maps PAM codes and how SecretBytes wipes the text it takes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <security/pam_appl.h>

#include "core/VirtualRunLoop.h"
#include "platform/linux/PamDeviceOwnerAuthentication.h"
#include "tests/support/Eventually.h"

using namespace tarnwick;
using tarnwick::testing::eventually;

namespace {

using Outcome = DeviceOwnerAuthenticationOutcome;

// Passed to every evaluate() call; test 121 expects the prompt to receive exactly this text as its
// reason.
constexpr const char* kReason = "Authentication required to modify the timers.";

// What the PAM conversation did with the prompt, and the owner's part: types the next of
// `typed` when asked (or leaves the question open when none is left).
struct PromptRecord {
    // Set by open(); test 121 expects it after every request, including ones that ask nothing.
    bool opened = false;
    // Set by close(); tests expect it after success, failure and cancellation alike.
    bool closed = false;
    QString reason;
    QString userName;
    QStringList messages;  // "info: …" or "error: …"
    QStringList questions;  // "hidden: Password: " or "shown: …"
    // Consumed front first by ask(), one entry per question; once it is empty, the next question
    // is left open instead of answered.
    QStringList typed;
    // The callback the authentication handed to open(); calling it plays the owner dismissing the
    // prompt.
    std::function<void()> cancel;
    // Filled only when ask() found no typed text left, so a test can answer late or keep the
    // request running.
    std::function<void(SecretBytes)> pendingAnswer;
};

// Holds the record by shared_ptr, so what a prompt saw stays readable after the authentication has
// destroyed that prompt.
class RecordingPrompt final : public DeviceOwnerPrompt {
public:
    explicit RecordingPrompt(std::shared_ptr<PromptRecord> record) : record_(std::move(record)) {}
    void open(const QString& reason, const QString& userName, std::function<void()> cancelled) override {
        record_->opened = true;
        record_->reason = reason;
        record_->userName = userName;
        record_->cancel = std::move(cancelled);
    }
    void showMessage(const QString& text, bool isError) override {
        record_->messages << (isError ? QStringLiteral("error: ") : QStringLiteral("info: ")) + text;
    }
    void ask(const QString& prompt, bool echo, std::function<void(SecretBytes)> answer) override {
        record_->questions << (echo ? QStringLiteral("shown: ") : QStringLiteral("hidden: ")) + prompt;
        // Parking the callback instead of answering is how the cancellation and concurrency tests
        // keep a question open.
        if (record_->typed.isEmpty()) {
            record_->pendingAnswer = std::move(answer);
            return;
        }
        // takeFrom() empties the taken QString and wipes its buffer (see the SecretBytes test), so
        // the typed text does not linger in the list.
        QString typed = record_->typed.takeFirst();
        answer(SecretBytes::takeFrom(typed));
    }
    void close() override { record_->closed = true; }

private:
    std::shared_ptr<PromptRecord> record_;
};

// A PAM configuration folder of the test's own: service files written by the test, with the
// system's modules (pam_permit, pam_deny, pam_echo, pam_exec).
class PamAuthentication : public ::testing::Test {
protected:
    void SetUp() override {
        // Every other helper writes into this folder, so nothing can run without it.
        ASSERT_TRUE(folder.isValid());
        // Reads the password on standard input (pam_exec's expose_authtok) and accepts only
        // "open sesame".
        writeFile(QStringLiteral("check-password"),
                  "#!/bin/sh\n[ \"$(tr -d '\\000')\" = 'open sesame' ]\n");
        // pam_exec runs the script itself, so the owner needs execute permission. The script's tr
        // removes NUL bytes from standard input, so only the typed characters are compared.
        QFile::setPermissions(folder.filePath(QStringLiteral("check-password")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Truncate lets test 121 rewrite the same service file for each case without leftovers from
    // the previous one. The ASSERT only returns from this helper.
    void writeFile(const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The password check of the folder, as an auth line.
    QByteArray passwordCheck() const {
        // With expose_authtok, pam_exec passes the typed password to the script on standard input.
        // A nonzero exit from the script makes this required auth line fail.
        return "auth required pam_exec.so expose_authtok quiet " +
               folder.filePath(QStringLiteral("check-password")).toLocal8Bit() + "\n";
    }
    // makePrompt counts every prompt it makes, so tests can show that a refused or unavailable
    // request opened none. The services list is the order in which service files are tried (test
    // 238).
    PamDeviceOwnerAuthentication make(QStringList services = {QStringLiteral("tarnwick-test")}) {
        PamDeviceOwnerAuthentication::Options options;
        options.mainLoop = &loop;
        options.makePrompt = [this] {
            ++promptsMade;
            return std::make_unique<RecordingPrompt>(record);
        };
        options.services = std::move(services);
        options.configDirectory = folder.path();
        return PamDeviceOwnerAuthentication(std::move(options));
    }
    // Evaluates and runs the main loop until the completion came.
    std::optional<DeviceOwnerAuthenticationResult> evaluate(PamDeviceOwnerAuthentication& authentication) {
        // Fails the test if the completion runs twice, or if it runs synchronously inside
        // evaluate() rather than later from the loop. Returns nullopt when eventually() gives up
        // before any completion.
        std::optional<DeviceOwnerAuthenticationResult> result;
        authentication.evaluate(kReason, [&](DeviceOwnerAuthenticationResult r) {
            EXPECT_FALSE(result) << "completed twice";
            result = r;
        });
        EXPECT_FALSE(result) << "completed before evaluate() returned";
        eventually([&] {
            loop.runDueTasks();
            return result.has_value();
        });
        return result;
    }

    QTemporaryDir folder;
    // Nothing posted to the main loop runs until a test calls runDueTasks().
    VirtualRunLoop loop;
    std::shared_ptr<PromptRecord> record = std::make_shared<PromptRecord>();
    int promptsMade = 0;
};

// Each case rewrites the service file and builds a new authentication. The record is reset, but
// keeps the same object that the prompts share.
TEST_F(PamAuthentication, TheOutcomeFollowsTheModulesAndWhatTheOwnerTypes) {
    struct Case {
        const char* name;
        // For example, "right password" leaves this empty, so the file becomes passwordCheck()
        // followed by the account line.
        QByteArray auth;  // empty: the folder's password check
        QByteArray account;
        QStringList typed;
        Outcome expected;
        int questions;  // each "hidden: Password: "
    };
    const QByteArray permit = "auth required pam_permit.so\n";
    const QByteArray accountPermit = "account required pam_permit.so\n";
    const Case cases[] = {
        {"both modules permit", permit, accountPermit, {}, Outcome::succeeded, 0},
        {"authentication denied", "auth required pam_deny.so\n", accountPermit, {}, Outcome::failed, 0},
        {"account refused", permit, "account required pam_deny.so\n", {}, Outcome::failed, 0},
        {"right password", {}, accountPermit, {"open sesame"}, Outcome::succeeded, 1},
        {"mistyped, then right", {}, accountPermit, {"open sesam", "open sesame"}, Outcome::succeeded, 2},
        {"wrong every time", {}, accountPermit, {"open sesam", "", "sesame"}, Outcome::failed, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *record = PromptRecord{};
        record->typed = c.typed;
        writeFile(QStringLiteral("tarnwick-test"), (c.auth.isEmpty() ? passwordCheck() : c.auth) + c.account);
        PamDeviceOwnerAuthentication authentication = make();
        // True here because the service file exists in the folder; test 226 shows the opposite
        // case.
        ASSERT_TRUE(authentication.canEvaluatePolicy());
        const auto result = evaluate(authentication);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.expected) << result->message.toStdString();
        // A message comes with every result except a success.
        EXPECT_EQ(result->succeeded(), result->message.isEmpty());
        EXPECT_TRUE(record->opened);
        EXPECT_TRUE(record->closed);
        EXPECT_EQ(record->reason, kReason);
        EXPECT_EQ(record->userName, PamDeviceOwnerAuthentication::currentUserName());
        // Cases without the password check ask nothing. With it there is one hidden "Password: "
        // question per typed entry; for example, "wrong every time" types three and is asked three
        // times.
        EXPECT_EQ(record->questions, QStringList(c.questions, QStringLiteral("hidden: Password: ")));
        // Each refused password but the last is answered with a request to type it again.
        const int refusedBeforeTheLast = std::max(0, c.questions - 1);
        EXPECT_EQ(record->messages, QStringList(refusedBeforeTheLast, QStringLiteral("error: Sorry, try again.")));
    }
}

// A fingerprint module talks to the owner through information messages while it waits.
TEST_F(PamAuthentication, ModuleMessagesReachThePrompt) {
    writeFile(QStringLiteral("tarnwick-test"),
              "auth optional pam_echo.so Place your finger on the reader\n"
              "auth required pam_permit.so\naccount required pam_permit.so\n");
    PamDeviceOwnerAuthentication authentication = make();
    const auto result = evaluate(authentication);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::succeeded);
    // pam_echo's text arrives through showMessage() as a non-error, hence the "info: " prefix.
    // Because its line is optional, the request still succeeds.
    EXPECT_EQ(record->messages, QStringList{"info: Place your finger on the reader"});
}

TEST_F(PamAuthentication, CancellingAnOpenQuestionEndsTheRequestAtOnce) {
    writeFile(QStringLiteral("tarnwick-test"), passwordCheck() + "account required pam_permit.so\n");
    PamDeviceOwnerAuthentication authentication = make();
    int completions = 0;
    std::optional<DeviceOwnerAuthenticationResult> result;
    authentication.evaluate(kReason, [&](DeviceOwnerAuthenticationResult r) {
        ++completions;
        result = r;
    });
    // No answers are typed, so ask() parks the callback; this waits until the question is actually
    // open.
    ASSERT_TRUE(eventually([&] {
        loop.runDueTasks();
        return !record->questions.isEmpty();
    }));
    // No loop tasks run between the cancel call and the check below, so the cancelled result is
    // delivered within the cancel call itself.
    record->cancel();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::cancelled);
    EXPECT_TRUE(record->closed);
    // An answer typed too late reaches nobody, and the PAM thread reports nothing more.
    record->pendingAnswer(SecretBytes("open sesame", 11));
    loop.runDueTasks();
    // Still 1 after the late answer and a loop pass, so the cancelled request reports nothing
    // more.
    EXPECT_EQ(completions, 1);

    // The next request runs normally.
    *record = PromptRecord{};
    record->typed = QStringList{"open sesame"};
    // The same object serves a fresh request after a cancellation.
    const auto next = evaluate(authentication);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->outcome, Outcome::succeeded);
}

TEST_F(PamAuthentication, ASecondRequestWhileOneRunsIsRefused) {
    writeFile(QStringLiteral("tarnwick-test"), passwordCheck() + "account required pam_permit.so\n");
    PamDeviceOwnerAuthentication authentication = make();
    std::optional<DeviceOwnerAuthenticationResult> first;
    authentication.evaluate(kReason, [&](DeviceOwnerAuthenticationResult r) { first = r; });
    ASSERT_TRUE(eventually([&] {
        loop.runDueTasks();
        return bool(record->pendingAnswer);
    }));
    // The second request is refused, but it still completes through the loop (the helper requires
    // that), and it never makes a prompt of its own.
    const auto second = evaluate(authentication);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outcome, Outcome::failed);
    EXPECT_EQ(promptsMade, 1);

    // Answering the first request's open question lets it finish normally, even after the refused
    // second request.
    record->pendingAnswer(SecretBytes("open sesame", 11));
    ASSERT_TRUE(eventually([&] {
        loop.runDueTasks();
        return first.has_value();
    }));
    EXPECT_EQ(first->outcome, Outcome::succeeded);
}

TEST_F(PamAuthentication, WithoutAServiceFileThePolicyCannotBeEvaluated) {
    // The folder has a service file, but not one under the name in services, so no service can be
    // chosen.
    writeFile(QStringLiteral("unrelated"), "auth required pam_permit.so\n");
    PamDeviceOwnerAuthentication authentication = make();
    EXPECT_FALSE(authentication.canEvaluatePolicy());
    EXPECT_FALSE(authentication.serviceToUse());
    const auto result = evaluate(authentication);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::unavailable);
    EXPECT_FALSE(result->message.isEmpty());
    // An unavailable policy fails before any prompt is made.
    EXPECT_EQ(promptsMade, 0);
}

TEST_F(PamAuthentication, TheFallbackServiceIsUsedWhenOursIsMissing) {
    writeFile(QStringLiteral("login-test"), "auth required pam_permit.so\naccount required pam_permit.so\n");
    // Services are tried in order. Only the second one exists at this point, so it is chosen.
    PamDeviceOwnerAuthentication authentication = make({QStringLiteral("tarnwick-test"), QStringLiteral("login-test")});
    EXPECT_EQ(authentication.serviceToUse(), QStringLiteral("login-test"));
    ASSERT_TRUE(authentication.canEvaluatePolicy());
    EXPECT_EQ(evaluate(authentication)->outcome, Outcome::succeeded);

    // Ours wins once it is there.
    writeFile(QStringLiteral("tarnwick-test"), "auth required pam_deny.so\naccount required pam_permit.so\n");
    // Writing the preferred file later changes the choice for the same object, so the choice is
    // not fixed when the object is made.
    EXPECT_EQ(authentication.serviceToUse(), QStringLiteral("tarnwick-test"));
    EXPECT_EQ(evaluate(authentication)->outcome, Outcome::failed);
}

TEST(PamResult, AnAccountWhosePasswordMustChangeStillProvesItsOwner) {
    // The first argument is the authentication result, the second the account check. A password
    // that must change still counts as proof of the owner, but an expired account does not, and
    // PAM_MAXTRIES fails even when the account check passed.
    EXPECT_EQ(PamDeviceOwnerAuthentication::resultOfPam(PAM_SUCCESS, PAM_NEW_AUTHTOK_REQD).outcome, Outcome::succeeded);
    EXPECT_EQ(PamDeviceOwnerAuthentication::resultOfPam(PAM_SUCCESS, PAM_ACCT_EXPIRED).outcome, Outcome::failed);
    EXPECT_EQ(PamDeviceOwnerAuthentication::resultOfPam(PAM_MAXTRIES, PAM_SUCCESS).outcome, Outcome::failed);
}

// The typed text does not outlive its use in any buffer of ours.
TEST(SecretBytes, TakingATextWipesItsSharedBuffer) {
    QString typed = QStringLiteral("open sesame");
    // detach() gives typed a buffer of its own, so that the copy below is the only other holder of
    // it.
    typed.detach();
    const QString sharedCopy = typed;  // as a widget keeps it
    SecretBytes secret = SecretBytes::takeFrom(typed);
    EXPECT_TRUE(typed.isEmpty());
    EXPECT_EQ(QByteArray(secret.data(), int(secret.size())), "open sesame");
    // The copy shares the buffer through Qt's implicit sharing, so 11 NUL characters here show
    // that takeFrom() overwrote the shared data in place.
    EXPECT_EQ(sharedCopy, QString(11, QChar(0)));

    SecretBytes moved = std::move(secret);
    // A moved-from SecretBytes is left empty, so only one object holds the secret.
    EXPECT_EQ(secret.size(), 0u);
    EXPECT_EQ(moved.size(), 11u);
}

}  // namespace
