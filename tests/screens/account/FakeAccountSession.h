/*
 * A test double for AccountSession. The getters and change signals read three BehaviorSubjects
 * that a test sets directly, so the screen sees a new user, session keeping or signing-in state
 * through the same subject it reads. Sign-in, link, sign-out and delete only append a line such as
 * "signIn " plus the provider's raw value to calls, and deleteAccount never calls its callback.
 * Only the apple provider can report a configuration problem, which comes from appleProblem.
 */
#pragma once

#include <QStringList>

#include "screens/account/AccountSession.h"

namespace tarnwick::testing {

// The sign-in as the screen sees it; every action is recorded, and the test decides what the
// service answers by setting the user.
class FakeAccountSession final : public AccountSession {
  public:
    std::optional<AuthUser> cachedNamedUser() const override { return user.value(); }
    Signal<std::optional<AuthUser>> namedUserChanges() const override { return user.signal(); }
    SessionKeeping sessionKeeping() const override { return keeping.value(); }
    Signal<SessionKeeping> sessionKeepingChanges() const override { return keeping.signal(); }
    bool isSigningIn() const override { return signingIn.value(); }
    Signal<bool> signingInChanges() const override { return signingIn.signal(); }
    std::optional<QString> configurationProblem(SupportedProvider provider) const override {
        return provider == SupportedProvider::apple ? appleProblem : std::nullopt;
    }
    void signInWith(SupportedProvider provider) override {
        calls << "signIn " + rawValue(provider);
    }
    void linkProvider(SupportedProvider provider) override {
        calls << "link " + rawValue(provider);
    }
    void signOut() override { calls << "signOut"; }
    void deleteAccount(std::function<void(bool)>) override { calls << "deleteAccount"; }

    BehaviorSubject<std::optional<AuthUser>> user{std::nullopt};
    BehaviorSubject<SessionKeeping> keeping{SessionKeeping::none};
    BehaviorSubject<bool> signingIn{false};
    std::optional<QString> appleProblem;
    QStringList calls;
};

}  // namespace tarnwick::testing
