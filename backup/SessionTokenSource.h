#pragma once

#include <QString>
#include <optional>

namespace tarnwick {

// Where the database client takes the signed-in user's session token from (the sign-in
// keeps it). The token is a secret: never logged.
// Thread: called from the database's own thread; implementations are safe for that.
class SessionTokenSource {
public:
    virtual ~SessionTokenSource() = default;
    // The current session token, or none while nobody is signed in.
    virtual std::optional<QString> sessionToken() const = 0;
};

}  // namespace tarnwick
