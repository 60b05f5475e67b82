#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tarnwick::cloud {

// A refusal or failure, ready for the wire: the HTTP status the client sees and one readable
// line. Messages never carry tokens, ID tokens or e-mail addresses.
struct Error {
    int status = 500;
    std::string message;
};

inline Error malformed(std::string why) {
    return {400, std::move(why)};
}
inline Error unauthorized(std::string why) {
    return {401, std::move(why)};
}
inline Error forbidden(std::string why) {
    return {403, std::move(why)};
}
inline Error internalError(std::string why) {
    return {500, std::move(why)};
}

// A value or the error that stands in its place; the server's code never throws across a
// boundary, it returns one of these.
template <class T>
class Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status success() {
    return Done{};
}

}  // namespace tarnwick::cloud
