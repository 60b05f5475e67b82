#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "account/AuthController.h"
#include "account/AuthUser.h"
#include "core/Signal.h"

namespace tarnwick {

// What the account screens ask of the sign-in: the named user, where the session is kept, and
// the actions of the screen. The application passes the process's AuthController
// (AuthControllerSession); tests pass a double.
// Thread: the GUI thread.
class AccountSession {
  public:
    virtual ~AccountSession() = default;

    // The signed-in, non-anonymous user, or none; the signal sends the current value first.
    virtual std::optional<AuthUser> cachedNamedUser() const = 0;
    virtual Signal<std::optional<AuthUser>> namedUserChanges() const = 0;
    virtual SessionKeeping sessionKeeping() const = 0;
    virtual Signal<SessionKeeping> sessionKeepingChanges() const = 0;
    // Whether a sign-in or link waits for the user in the browser; the signal sends the
    // current value first.
    virtual bool isSigningIn() const = 0;
    virtual Signal<bool> signingInChanges() const = 0;
    // Why sign-in with `provider` cannot start (shown under its button); none when it can.
    virtual std::optional<QString> configurationProblem(SupportedProvider provider) const = 0;

    // Clears a pending link, then starts the provider's sign-in.
    virtual void signInWith(SupportedProvider provider) = 0;
    // Starts the provider's sign-in, to be linked to the signed-in user.
    virtual void linkProvider(SupportedProvider provider) = 0;
    virtual void signOut() = 0;
    // Removes the user's backups, then signs out; `completion` learns whether it signed out.
    virtual void deleteAccount(std::function<void(bool)> completion) = 0;
};

// The screens' view of the process's AuthController.
class AuthControllerSession final : public AccountSession {
  public:
    explicit AuthControllerSession(AuthController& controller) : controller_(controller) {}

    std::optional<AuthUser> cachedNamedUser() const override {
        return controller_.cachedNamedUser();
    }
    Signal<std::optional<AuthUser>> namedUserChanges() const override {
        return controller_.namedUserChanges();
    }
    SessionKeeping sessionKeeping() const override { return controller_.sessionKeeping(); }
    Signal<SessionKeeping> sessionKeepingChanges() const override {
        return controller_.sessionKeepingChanges();
    }
    bool isSigningIn() const override { return controller_.isSigningIn(); }
    Signal<bool> signingInChanges() const override { return controller_.signingInChanges(); }
    std::optional<QString> configurationProblem(SupportedProvider provider) const override {
        return controller_.configurationProblem(provider);
    }
    void signInWith(SupportedProvider provider) override { controller_.signInWith(provider); }
    void linkProvider(SupportedProvider provider) override { controller_.linkProvider(provider); }
    void signOut() override { controller_.signOut(); }
    void deleteAccount(std::function<void(bool)> completion) override {
        controller_.deleteAccount(std::move(completion));
    }

  private:
    AuthController& controller_;
};

}  // namespace tarnwick
