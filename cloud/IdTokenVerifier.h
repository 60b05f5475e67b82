#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/Clock.h"
#include "cloud/Result.h"

namespace tarnwick::cloud {

// An OpenID Connect provider as the server is configured with it.
struct ProviderConfig {
    std::string id;                      // provider identifier, e.g. "apple.com", "google.com"
    std::string issuer;                  // "iss" of its ID tokens, base of its discovery document
    std::vector<std::string> clientIds;  // accepted audiences
    bool requiresNonce = false;          // tokens carry SHA-256 hex of a raw nonce (Apple)
};

// Fetches a document over HTTP(S). Thread: called by server worker threads, one at a time.
class HttpFetcher {
  public:
    virtual ~HttpFetcher() = default;
    virtual Result<std::string> get(const std::string& url) = 0;
};

// The real fetcher: HTTPS with the system's CA certificates; plain HTTP only to loopback.
std::shared_ptr<HttpFetcher> makeHttpFetcher();

// What a verified ID token says about its user.
struct VerifiedToken {
    std::string subject;
    std::string email;
    std::string name;
};

// Checks OpenID Connect ID tokens: RS256 or ES256 signatures against the provider's published
// keys (discovery document, then JWKS; cached, fetched again for an unknown key id but at
// most once per `refetchSeconds`), then issuer, audience, expiry and issue time (with
// `leewaySeconds`), and the nonce. Never accepts "none", HMAC or a key of another type.
// Thread: safe for concurrent use; key fetches are serialised.
class IdTokenVerifier {
  public:
    IdTokenVerifier(std::shared_ptr<HttpFetcher> fetcher, Clock clock, int64_t refetchSeconds = 60,
                    int64_t leewaySeconds = 60);
    ~IdTokenVerifier();

    Result<VerifiedToken> verify(const ProviderConfig& provider, std::string_view token,
                                 const std::optional<std::string>& rawNonce);

  private:
    struct Key;
    struct KeySet;
    Result<std::shared_ptr<Key>> keyFor(const ProviderConfig& provider, const std::string& kid);
    Status refresh(const ProviderConfig& provider, KeySet& keys);

    std::shared_ptr<HttpFetcher> fetcher_;
    Clock clock_;
    int64_t refetchSeconds_;
    int64_t leewaySeconds_;
    std::mutex mutex_;
    std::map<std::string, KeySet> keySets_;  // by issuer
};

}  // namespace tarnwick::cloud
