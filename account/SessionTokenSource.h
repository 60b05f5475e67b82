#pragma once

#include <QString>
#include <optional>

#include "core/Signal.h"

namespace tarnwick {

// Who holds the backup service's session token of the signed-in user. The database client
// puts it in "Authorization: Bearer <token>" of every request; the account controller owns
// it. The token is a secret: never log it, never store it anywhere but where its owner does.
// Thread: the main thread; changes are sent on the main thread.
class SessionTokenSource {
  public:
    virtual ~SessionTokenSource() = default;
    // The token of the signed-in user, or none while signed out.
    virtual std::optional<QString> currentToken() const = 0;
    // Sends the new token (none on sign-out or account deletion) whenever it changes.
    virtual Signal<std::optional<QString>> tokenChanges() const = 0;
};

}  // namespace tarnwick
