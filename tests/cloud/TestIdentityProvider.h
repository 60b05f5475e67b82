#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/IdTokenVerifier.h"

namespace httplib {
class Server;
}

namespace tarnwick::cloud::testing {

// An OpenID Connect provider on loopback for tests: serves its discovery document and JWKS
// at http://127.0.0.1:<port> and signs ID tokens with keys it generated (RSA 2048 for
// RS256, P-256 for ES256), so the server's real verification runs against it. It also signs
// what a real provider never would (alg "none", HMAC with the public key, foreign keys), for
// the forgery cases.
// Thread: sign from the test thread; the key set is served from the provider's own thread.
class TestIdentityProvider {
  public:
    explicit TestIdentityProvider(int port = 0);
    ~TestIdentityProvider();

    const std::string& issuer() const { return issuer_; }
    ProviderConfig config(const std::string& id, std::vector<std::string> clientIds,
                          bool requiresNonce = false) const;

    // Claims of a fresh token for `subject` and `audience`, issued at `now` for an hour.
    nlohmann::json claims(const std::string& subject, const std::string& audience,
                          int64_t now) const;

    enum class Signer { Rs256, Es256 };
    // A token signed with the current published key of that type.
    std::string sign(const nlohmann::json& claims, Signer signer = Signer::Rs256) const;
    // A token with the given header, signed as its "alg" says: RS256/ES256 with the current
    // key of that type, HS256 keyed with the RSA public key's PEM, "none" without a signature.
    std::string signWithHeader(const nlohmann::json& header, const nlohmann::json& claims) const;
    // A token signed by a key that is not published, under a published key id.
    std::string signWithUnpublishedKey(const nlohmann::json& claims) const;

    // Replaces the RSA key by a new one with a new key id; the old key stays published when
    // `keepOld`.
    void rotateRsaKey(bool keepOld);
    int keySetFetches() const { return keySetFetches_; }
    std::string rsaKid() const;

    struct KeyPair;

  private:
    std::string jwks() const;

    std::vector<std::shared_ptr<KeyPair>> keys_;  // published
    std::shared_ptr<KeyPair> rsa_, ec_;
    mutable std::mutex mutex_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::string issuer_;
    std::atomic<int> keySetFetches_{0};
};

}  // namespace tarnwick::cloud::testing
