/*
 * Verifies OpenID Connect ID tokens against keys fetched from each provider. verify splits the
 * JWT, checks the header and algorithm, and asks keyFor for the key named by "kid". It then checks
 * the signature, then the claims. keyFor keeps one KeySet per issuer under the mutex and calls
 * refresh, which reads the discovery document once to learn the JWKS address and then reloads the
 * whole key set; keys are shared_ptr, so a caller keeps its key while a refresh replaces the map.
 * RealHttpFetcher performs these fetches.
 */
#include "cloud/IdTokenVerifier.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <nlohmann/json.hpp>

#include "cloud/Crypto.h"

namespace tarnwick::cloud {

namespace {

using Json = nlohmann::json;

// Deleters that let unique_ptr release OpenSSL objects with OpenSSL's own free functions.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};

// Age after which keyFor reloads a key set even when the key id is known.
constexpr int64_t kKeySetMaxAgeSeconds = 3600;

// Every token rejection is an unauthorized error with the reason appended.
Error badToken(std::string why) {
    return unauthorized("the ID token is not valid: " + why);
}

// A public key from its JWK members; nothing when the members do not make a usable key.
EVP_PKEY* keyFromJwk(const Json& jwk) {
    const std::string kty = jwk.value("kty", "");
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    const char* type = nullptr;
    // n, e and point live at function scope because the parameter builder keeps pointers to them
    // until OSSL_PARAM_BLD_to_param copies their values.
    std::unique_ptr<BIGNUM, BnFree> n, e;
    std::string point;
    bool ok = false;
    if (kty == "RSA" && jwk.contains("n") && jwk.contains("e") && jwk["n"].is_string() &&
        jwk["e"].is_string()) {
        auto modulus = base64UrlDecode(jwk["n"].get<std::string>());
        auto exponent = base64UrlDecode(jwk["e"].get<std::string>());
        // Moduli under 256 bytes (2048 bits) are refused.
        if (modulus && exponent && modulus->size() >= 256 && !exponent->empty()) {
            n.reset(BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus->data()),
                              static_cast<int>(modulus->size()), nullptr));
            e.reset(BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent->data()),
                              static_cast<int>(exponent->size()), nullptr));
            ok = OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n.get()) &&
                 OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e.get());
            type = "RSA";
        }
    } else if (kty == "EC" && jwk.value("crv", "") == "P-256" && jwk.contains("x") &&
               jwk.contains("y") && jwk["x"].is_string() && jwk["y"].is_string()) {
        auto x = base64UrlDecode(jwk["x"].get<std::string>());
        auto y = base64UrlDecode(jwk["y"].get<std::string>());
        if (x && y && x->size() == 32 && y->size() == 32) {
            // Uncompressed SEC1 point: 0x04 followed by the 32-byte x and y, 65 bytes in all;
            // "prime256v1" is OpenSSL's name for P-256.
            point = std::string(1, '\x04') + *x + *y;
            ok = OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1",
                                                 0) &&
                 OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                                  point.size());
            type = "EC";
        }
    }
    EVP_PKEY* key = nullptr;
    if (ok) {
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
        // A missing context or a rejected key leaves key null, which refresh treats as an unusable
        // JWK.
        if (!context || EVP_PKEY_fromdata_init(context) <= 0 ||
            EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) {
            key = nullptr;
        }
        EVP_PKEY_CTX_free(context);
        OSSL_PARAM_free(params);
    }
    // The builder is freed on every path, including when neither key type matched.
    OSSL_PARAM_BLD_free(build);
    return key;
}

// JWS ES256 signatures are r || s, 32 bytes each; OpenSSL verifies DER.
std::optional<std::string> derFromJoseEcdsa(const std::string& signature) {
    if (signature.size() != 64) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes ownership of both numbers, so ECDSA_SIG_free releases them;
    // i2d_ECDSA_SIG allocates der because it starts null, hence OPENSSL_free.
    ECDSA_SIG_set0(sig, BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int length = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    if (length <= 0) return std::nullopt;
    std::string out(reinterpret_cast<char*>(der), length);
    OPENSSL_free(der);
    return out;
}

bool verifySignature(EVP_PKEY* key, std::string_view signedPart, const std::string& signature) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // One-shot SHA-256 verification over the "header.claims" text; any OpenSSL failure, including
    // a malformed signature, gives false.
    bool ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()),
                               signedPart.size()) == 1;
    EVP_MD_CTX_free(context);
    return ok;
}

std::optional<Json> jsonFromSegment(std::string_view segment) {
    auto decoded = base64UrlDecode(segment);
    if (!decoded) return std::nullopt;
    // Parsing with exceptions off yields a discarded value instead of throwing; arrays and scalars
    // are refused as well.
    Json parsed = Json::parse(*decoded, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class RealHttpFetcher final : public HttpFetcher {
  public:
    Result<std::string> get(const std::string& url) override {
        // scheme://host[:port]/path
        const size_t schemeEnd = url.find("://");
        if (schemeEnd == std::string::npos) return internalError("not a URL: " + url);
        const std::string scheme = url.substr(0, schemeEnd);
        const size_t pathStart = url.find('/', schemeEnd + 3);
        const std::string origin = url.substr(0, pathStart);
        // Without a path, the root "/" is requested.
        const std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        std::string host = origin.substr(schemeEnd + 3);
        if (host.rfind('[', 0) != 0) host = host.substr(0, host.find(':'));
        const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
        if (scheme != "https" && !(scheme == "http" && loopback))
            return internalError("keys are fetched over HTTPS only (plain HTTP on loopback)");
        httplib::Client client(origin);
        if (scheme == "https") {
            client.set_ca_cert_path("/etc/ssl/certs/ca-certificates.crt");
            client.enable_server_certificate_verification(true);
        }
        // The connection wait is 5 seconds and the read wait 10; bodies over 1 MiB (1,048,576
        // bytes) are refused after download.
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        auto response = client.Get(path.c_str());
        if (!response)
            return internalError("cannot fetch " + url + ": " +
                                 httplib::to_string(response.error()));
        if (response->status != 200)
            return internalError("fetching " + url + " answered " +
                                 std::to_string(response->status));
        if (response->body.size() > (1 << 20))
            return internalError("the document at " + url + " is too large");
        return response->body;
    }
};

}  // namespace

// A usable public key from one JWK, with the members verify checks it against.
struct IdTokenVerifier::Key {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey;
    std::string kty;
    std::string alg;  // empty when the JWK does not say
};

// Per-issuer cache: jwksUri comes from discovery and is kept for later reloads; lastFetch stays
// empty until the first fetch.
struct IdTokenVerifier::KeySet {
    std::string jwksUri;
    std::map<std::string, std::shared_ptr<Key>> byKid;
    std::optional<int64_t> lastFetch;
};

std::shared_ptr<HttpFetcher> makeHttpFetcher() {
    return std::make_shared<RealHttpFetcher>();
}

IdTokenVerifier::IdTokenVerifier(std::shared_ptr<HttpFetcher> fetcher, Clock clock,
                                 int64_t refetchSeconds, int64_t leewaySeconds)
    : fetcher_(std::move(fetcher)),
      clock_(std::move(clock)),
      refetchSeconds_(refetchSeconds),
      leewaySeconds_(leewaySeconds) {}

// Defined here because Key and KeySet are complete only in this file, and destroying the map of
// KeySets needs them.
IdTokenVerifier::~IdTokenVerifier() = default;

Status IdTokenVerifier::refresh(const ProviderConfig& provider, KeySet& keys) {
    // Stamped before fetching, so a failed fetch also counts toward the refetch interval and the
    // hourly reload.
    keys.lastFetch = clock_();
    if (keys.jwksUri.empty()) {
        std::string base = provider.issuer;
        while (!base.empty() && base.back() == '/') base.pop_back();
        auto discovery = fetcher_->get(base + "/.well-known/openid-configuration");
        // A failed discovery leaves jwksUri empty, so the next refresh tries discovery again.
        if (!discovery) return discovery.error();
        Json document = Json::parse(discovery.value(), nullptr, false);
        if (!document.is_object() || !document.contains("jwks_uri") ||
            !document["jwks_uri"].is_string() || document.value("issuer", "") != provider.issuer)
            return internalError("the discovery document of " + provider.id + " is not usable");
        keys.jwksUri = document["jwks_uri"].get<std::string>();
    }
    auto jwks = fetcher_->get(keys.jwksUri);
    if (!jwks) return jwks.error();
    Json document = Json::parse(jwks.value(), nullptr, false);
    if (!document.is_object() || !document.contains("keys") || !document["keys"].is_array())
        return internalError("the key set of " + provider.id + " is not usable");
    // Keys without a string kid, with a use other than "sig", or that keyFromJwk cannot build are
    // skipped; a later duplicate kid replaces an earlier one.
    std::map<std::string, std::shared_ptr<Key>> fetched;
    for (const auto& jwk : document["keys"]) {
        if (!jwk.is_object() || !jwk.contains("kid") || !jwk["kid"].is_string()) continue;
        if (jwk.contains("use") && jwk["use"] != "sig") continue;
        EVP_PKEY* pkey = keyFromJwk(jwk);
        if (!pkey) continue;
        auto key = std::make_shared<Key>();
        key->pkey.reset(pkey);
        key->kty = jwk["kty"].get<std::string>();
        key->alg = jwk.value("alg", "");
        fetched[jwk["kid"].get<std::string>()] = std::move(key);
    }
    // The whole set is replaced, so keys the provider dropped stop resolving; an unusable document
    // returns before this and keeps the old keys.
    keys.byKid = std::move(fetched);
    return success();
}

Result<std::shared_ptr<IdTokenVerifier::Key>> IdTokenVerifier::keyFor(
    const ProviderConfig& provider, const std::string& kid) {
    // The lock is held across network fetches, so concurrent verifications wait for one fetch
    // rather than each fetching.
    std::lock_guard lock(mutex_);
    // operator[] creates an empty KeySet the first time an issuer is used; its empty lastFetch
    // makes the unknown-kid branch fetch at once.
    KeySet& keys = keySets_[provider.issuer];
    // Keys the provider has withdrawn stop working within an hour; when the provider cannot
    // be reached, the keys at hand stay in use.
    if (keys.lastFetch && clock_() - *keys.lastFetch >= kKeySetMaxAgeSeconds)
        refresh(provider, keys);
    if (auto found = keys.byKid.find(kid); found != keys.byKid.end()) return found->second;
    // An unknown key id may be a rotated key: fetch again, but not more often than allowed,
    // so forged key ids cannot make the server hammer the provider.
    if (!keys.lastFetch || clock_() - *keys.lastFetch >= refetchSeconds_) {
        if (auto refreshed = refresh(provider, keys); !refreshed) return refreshed.error();
        if (auto found = keys.byKid.find(kid); found != keys.byKid.end()) return found->second;
    }
    return badToken("its key is not among the provider's keys");
}

Result<VerifiedToken> IdTokenVerifier::verify(const ProviderConfig& provider,
                                              std::string_view token,
                                              const std::optional<std::string>& rawNonce) {
    // Checked before any decoding, so oversized input costs no parsing.
    if (token.size() > 16384) return badToken("too long");
    const size_t firstDot = token.find('.');
    const size_t secondDot =
        firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    // Exactly three segments: a missing second dot or a fourth segment is rejected.
    if (secondDot == std::string_view::npos ||
        token.find('.', secondDot + 1) != std::string_view::npos)
        return badToken("not a signed JWT");
    auto header = jsonFromSegment(token.substr(0, firstDot));
    auto claims = jsonFromSegment(token.substr(firstDot + 1, secondDot - firstDot - 1));
    auto signature = base64UrlDecode(token.substr(secondDot + 1));
    if (!header || !claims || !signature) return badToken("not a signed JWT");

    // The algorithm is pinned to what the key is, never taken from the token alone.
    const std::string alg = header->value("alg", "");
    if (alg != "RS256" && alg != "ES256") return badToken("the algorithm is not accepted");
    if (header->contains("crit")) return badToken("it has critical extensions");
    if (!header->contains("kid") || !(*header)["kid"].is_string())
        return badToken("it names no key");
    auto key = keyFor(provider, (*header)["kid"].get<std::string>());
    if (!key) return key.error();
    const std::string expectedKty = alg == "RS256" ? "RSA" : "EC";
    // RS256 needs an RSA key and ES256 an EC key; a JWK that names its own alg must name this one.
    if (key.value()->kty != expectedKty || (!key.value()->alg.empty() && key.value()->alg != alg))
        return badToken("the algorithm does not match the key");
    std::string signatureBytes = *signature;
    if (alg == "ES256") {
        auto der = derFromJoseEcdsa(signatureBytes);
        if (!der) return badToken("the signature is malformed");
        signatureBytes = *der;
    }
    // The signed part is the header and claims segments with the dot between them, exactly as
    // received.
    if (!verifySignature(key.value()->pkey.get(), token.substr(0, secondDot), signatureBytes))
        return badToken("the signature does not verify");

    const Json& c = *claims;
    // Google writes "iss" with or without "https://"; both name the configured issuer.
    const std::string issuer = c.value("iss", "");
    const size_t schemeEnd = provider.issuer.find("://");
    const bool sameIssuer =
        issuer == provider.issuer || (schemeEnd != std::string::npos && !issuer.empty() &&
                                      issuer == provider.issuer.substr(schemeEnd + 3));
    if (!sameIssuer) return badToken("wrong issuer");
    std::vector<std::string> audiences;
    if (c.contains("aud") && c["aud"].is_string()) audiences.push_back(c["aud"].get<std::string>());
    if (c.contains("aud") && c["aud"].is_array())
        for (const auto& a : c["aud"])
            if (a.is_string()) audiences.push_back(a.get<std::string>());
    bool audienceOk = false;
    for (const auto& audience : audiences)
        audienceOk = audienceOk || contains(provider.clientIds, audience);
    // A token for several audiences also needs an azp among the client ids: aud ["a","b"] with
    // client ids ["a"] passes only with azp "a".
    if (audienceOk && audiences.size() > 1)
        audienceOk = c.contains("azp") && c["azp"].is_string() &&
                     contains(provider.clientIds, c["azp"].get<std::string>());
    if (!audienceOk) return badToken("wrong audience");
    const int64_t now = clock_();
    if (!c.contains("exp") || !c["exp"].is_number()) return badToken("no expiry");
    // With leeway 60 and now 1000, exp 940 is expired and exp 941 passes; iat and nbf up to 1060
    // pass.
    if (c["exp"].get<double>() <= double(now - leewaySeconds_)) return badToken("expired");
    if (!c.contains("iat") || !c["iat"].is_number()) return badToken("no issue time");
    if (c["iat"].get<double>() > double(now + leewaySeconds_))
        return badToken("issued in the future");
    if (c.contains("nbf") && c["nbf"].is_number() &&
        c["nbf"].get<double>() > double(now + leewaySeconds_))
        return badToken("not yet valid");
    if (!c.contains("sub") || !c["sub"].is_string() || c["sub"].get<std::string>().empty())
        return badToken("no subject");
    if (provider.requiresNonce && !rawNonce) return badToken("the raw nonce is missing");
    // A raw nonce is checked whenever one is given, even for providers that do not require it; the
    // claim must be its SHA-256 hex.
    if (rawNonce) {
        if (!c.contains("nonce") || !c["nonce"].is_string() ||
            c["nonce"].get<std::string>() != sha256Hex(*rawNonce))
            return badToken("the nonce does not match");
    }
    // email and name stay empty when absent or not strings.
    VerifiedToken verified;
    verified.subject = c["sub"].get<std::string>();
    if (c.contains("email") && c["email"].is_string())
        verified.email = c["email"].get<std::string>();
    if (c.contains("name") && c["name"].is_string()) verified.name = c["name"].get<std::string>();
    return verified;
}

}  // namespace tarnwick::cloud
