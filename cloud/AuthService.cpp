/*
 * Handles sign-in and sessions on top of CloudStorage: it verifies provider ID tokens, finds or
 * creates the matching user, issues random session tokens and stores only their SHA-256 hashes,
 * and resolves a presented token back to a uid. A provider sign-in runs verify, then the user
 * lookup or creation, then openSession. A redirect sign-in runs in two steps: holdRredirectResult
 * parks the unverified token under a one-time code, and redeemCode later takes it back and runs
 * the same signIn path. The injected clock supplies every "now" used for expiries.
 */
#include "cloud/AuthService.h"

#include "cloud/Crypto.h"

namespace tarnwick::cloud {

namespace {
// Used for session tokens and one-time codes; user ids are drawn with 20 bytes instead.
constexpr size_t kTokenBytes = 32;  // 256 bits
}

AuthService::AuthService(CloudStorage& storage, IdTokenVerifier& verifier,
                         std::vector<ProviderConfig> providers, Clock clock, SessionPolicy policy)
    : storage_(storage),
      verifier_(verifier),
      providers_(std::move(providers)),
      clock_(std::move(clock)),
      policy_(policy) {}

bool AuthService::knowsProvider(const std::string& providerId) const {
    for (const auto& provider : providers_)
        if (provider.id == providerId) return true;
    return false;
}

// The first provider whose id matches is used; with no match the credential is rejected as
// malformed and the verifier is never called.
Result<VerifiedToken> AuthService::verify(const Credential& credential) {
    for (const auto& provider : providers_) {
        if (provider.id == credential.providerId)
            return verifier_.verify(provider, credential.idToken, credential.rawNonce);
    }
    return malformed("unknown provider");
}

// Only the hash of the token reaches storage, so the raw token in the returned SignedIn is the
// caller's only copy.
Result<SignedIn> AuthService::openSession(const std::string& uid) {
    auto token = randomToken(kTokenBytes);
    if (!token) return internalError("the random source failed");
    // For example, a clock reading of 1000 and a sessionSeconds of 3600 give a session that
    // expires at 4600.
    const int64_t expiresAt = clock_() + policy_.sessionSeconds;
    if (auto stored = storage_.insertSession(sha256Hex(*token), uid, expiresAt); !stored)
        return stored.error();
    auto record = user(uid);
    if (!record) return record.error();
    return SignedIn{*token, expiresAt, std::move(record.value())};
}

Result<SignedIn> AuthService::signIn(const Credential& credential) {
    auto verified = verify(credential);
    if (!verified) return verified.error();
    // A display name sent with the credential takes precedence over the name carried in the
    // verified token.
    const ProviderEntry entry{
        credential.providerId, verified->subject,
        credential.displayName.empty() ? verified->name : credential.displayName, verified->email};
    // Two first sign-ins may race; the provider entry's key decides which user wins.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto existing = storage_.findUidByProvider(entry.providerId, entry.subject);
        if (!existing) return existing.error();
        if (existing.value()) return openSession(*existing.value());
        auto uid = randomToken(20);
        if (!uid) return internalError("the random source failed");
        if (auto created = storage_.insertUser({*uid, false, entry.displayName, {}}); !created)
            return created.error();
        // If another sign-in claimed the same provider entry first, addProvider fails with 409.
        // The user created here is then deleted, and the second pass finds the winner through
        // findUidByProvider. Any other failure ends the sign-in at once.
        auto added = storage_.addProvider(*uid, entry);
        if (added) return openSession(*uid);
        storage_.deleteUser(*uid);
        if (added.error().status != 409) return added.error();
    }
    // This is reached only when both passes lost the race or found nothing.
    return internalError("the sign-in could not settle on a user");
}

Result<SignedIn> AuthService::signInAnonymously() {
    if (!policy_.allowAnonymous) return forbidden("anonymous users are switched off");
    auto uid = randomToken(20);
    if (!uid) return internalError("the random source failed");
    // Anonymous users are created with the anonymous flag set, an empty display name and no
    // providers.
    if (auto created = storage_.insertUser({*uid, true, "", {}}); !created) return created.error();
    return openSession(*uid);
}

Result<UserRecord> AuthService::link(const std::string& uid, const Credential& credential) {
    auto verified = verify(credential);
    if (!verified) return verified.error();
    const ProviderEntry entry{
        credential.providerId, verified->subject,
        credential.displayName.empty() ? verified->name : credential.displayName, verified->email};
    // The entry is attached to an existing uid; a failure from storage, such as the entry being
    // held by another user, is returned unchanged.
    if (auto added = storage_.addProvider(uid, entry); !added) return added.error();
    return user(uid);
}

Result<std::string> AuthService::authenticate(const std::string& sessionToken) {
    // An empty token, or one over 256 characters, is refused before any hashing or storage query
    // is made.
    if (sessionToken.empty() || sessionToken.size() > 256) return unauthorized("sign in first");
    // The token is hashed exactly as in openSession so that it matches the stored key. The current
    // time is passed along, and an empty result is reported as an ended session.
    auto uid = storage_.sessionUid(sha256Hex(sessionToken), clock_());
    if (!uid) return uid.error();
    if (!uid.value()) return unauthorized("the session has ended; sign in again");
    return *uid.value();
}

Status AuthService::signOut(const std::string& sessionToken) {
    return storage_.deleteSession(sha256Hex(sessionToken));
}

Status AuthService::deleteAccount(const std::string& uid) {
    return storage_.deleteUser(uid);
}

Result<UserRecord> AuthService::user(const std::string& uid) {
    auto found = storage_.findUser(uid);
    if (!found) return found.error();
    // A missing user counts as unauthorized rather than not-found, because callers reach this with
    // a uid taken from a session.
    if (!found.value()) return unauthorized("the account no longer exists");
    return std::move(*found.value());
}

// The ID token is stored without being verified; verification happens only when the code is
// redeemed through signIn. The raw code is returned, while storage keeps its hash with an expiry
// of now plus codeSeconds.
Result<std::string> AuthService::holdRedirectResult(const std::string& providerId,
                                                    const std::string& idToken,
                                                    const std::string& displayName) {
    if (!knowsProvider(providerId)) return malformed("unknown provider");
    if (idToken.empty() || idToken.size() > 16384)
        return malformed("the redirect carries no ID token");
    auto code = randomToken(kTokenBytes);
    if (!code) return internalError("the random source failed");
    const nlohmann::json payload{
        {"providerId", providerId}, {"idToken", idToken}, {"name", displayName}};
    if (auto stored = storage_.insertOneTimeCode(sha256Hex(*code), payload.dump(),
                                                 clock_() + policy_.codeSeconds);
        !stored)
        return stored.error();
    return *code;
}

Result<Credential> AuthService::takeHeldCredential(const std::string& code,
                                                   const std::optional<std::string>& rawNonce) {
    // The nonce is not part of the held payload; the redeemer supplies it here, and it goes into
    // the rebuilt Credential.
    auto payload = storage_.takeOneTimeCode(sha256Hex(code), clock_());
    if (!payload) return payload.error();
    if (!payload.value()) return unauthorized("the code is unknown, used or expired");
    // Parsing is done without exceptions, so a corrupt payload becomes an internal error instead
    // of a throw. Fields that are missing come back as empty strings.
    const auto held = nlohmann::json::parse(*payload.value(), nullptr, false);
    if (!held.is_object()) return internalError("a held sign-in is unreadable");
    return Credential{held.value("providerId", ""), held.value("idToken", ""), rawNonce,
                      held.value("name", "")};
}

Result<SignedIn> AuthService::redeemCode(const std::string& code,
                                         const std::optional<std::string>& rawNonce) {
    auto credential = takeHeldCredential(code, rawNonce);
    if (!credential) return credential.error();
    return signIn(credential.value());
}

// Each provider's subject is written out under the key "uid" inside providerData.
nlohmann::json userJson(const UserRecord& user) {
    nlohmann::json providers = nlohmann::json::array();
    for (const auto& entry : user.providers) {
        providers.push_back({{"providerId", entry.providerId},
                             {"uid", entry.subject},
                             {"displayName", entry.displayName},
                             {"email", entry.email}});
    }
    return {{"uid", user.uid},
            {"isAnonymous", user.anonymous},
            {"displayName", user.displayName},
            {"providerData", providers}};
}

}  // namespace tarnwick::cloud
