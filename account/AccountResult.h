#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace tarnwick {

// What went wrong at the account's boundaries (the network, the service, the browser's
// redirect, the secret store), as a readable message for the diagnostic log. Never holds a
// token or a code. `sessionEnded` marks the service's answer that the session is no longer
// valid (it ended, or the account is gone), as opposed to a failure to reach the service.
struct AccountError {
    QString message;
    bool sessionEnded = false;
};

// A value or the error that kept it from being made.
template <class T>
class AccountResult {
  public:
    AccountResult(T value) : value_(std::move(value)) {}
    AccountResult(AccountError error) : error_(std::move(error)) {}

    explicit operator bool() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T* operator->() const { return &*value_; }
    const AccountError& error() const { return error_; }

  private:
    std::optional<T> value_;
    AccountError error_;
};

// Success or an error.
struct AccountDone {};
using AccountStatus = AccountResult<AccountDone>;

inline AccountError accountError(QString message, bool sessionEnded = false) {
    return AccountError{std::move(message), sessionEnded};
}

}  // namespace tarnwick
