#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/Clock.h"
#include "cloud/CloudStorage.h"
#include "cloud/IdTokenVerifier.h"
#include "cloud/Result.h"

namespace tarnwick::cloud {

struct SessionPolicy {
    int64_t sessionSeconds = 30 * 86400;  // lifetime of a session token
    int64_t codeSeconds = 300;            // lifetime of a one-time code
    bool allowAnonymous = true;
};

// A new session: the token is shown once, to its owner; the server keeps only its hash.
struct SignedIn {
    std::string sessionToken;
    int64_t expiresAt = 0;  // seconds since 1970 UTC
    UserRecord user;
};

// A credential as a client sends it: an ID token of a configured provider, with the raw nonce
// when the request carried one and the name the provider told the client (Apple tells the
// name only to the client, once).
struct Credential {
    std::string providerId;
    std::string idToken;
    std::optional<std::string> rawNonce;
    std::string displayName;
};

// The account operations: sign in (finding or creating the user of a provider identity),
// anonymous users, linking a second provider, sessions, sign-out and account deletion.
// Thread: safe for concurrent use; all state lives in the storage.
class AuthService {
  public:
    AuthService(CloudStorage& storage, IdTokenVerifier& verifier,
                std::vector<ProviderConfig> providers, Clock clock, SessionPolicy policy);

    Result<SignedIn> signIn(const Credential& credential);
    Result<SignedIn> signInAnonymously();
    // Adds the credential's identity to the user; 409 when it belongs to another user.
    Result<UserRecord> link(const std::string& uid, const Credential& credential);
    // The uid of a live session token; 401 otherwise.
    Result<std::string> authenticate(const std::string& sessionToken);
    Status signOut(const std::string& sessionToken);
    Status deleteAccount(const std::string& uid);
    Result<UserRecord> user(const std::string& uid);

    // Keeps a provider's redirect result (its ID token) under a new one-time code.
    Result<std::string> holdRedirectResult(const std::string& providerId,
                                           const std::string& idToken,
                                           const std::string& displayName);
    // Signs in with the result held under `code`; the code works once.
    Result<SignedIn> redeemCode(const std::string& code,
                                const std::optional<std::string>& rawNonce);
    // The credential held under `code` (taken: the code works once), for linking it.
    Result<Credential> takeHeldCredential(const std::string& code,
                                          const std::optional<std::string>& rawNonce);

    bool knowsProvider(const std::string& providerId) const;

  private:
    Result<VerifiedToken> verify(const Credential& credential);
    Result<SignedIn> openSession(const std::string& uid);

    CloudStorage& storage_;
    IdTokenVerifier& verifier_;
    std::vector<ProviderConfig> providers_;
    Clock clock_;
    SessionPolicy policy_;
};

nlohmann::json userJson(const UserRecord& user);

}  // namespace tarnwick::cloud
