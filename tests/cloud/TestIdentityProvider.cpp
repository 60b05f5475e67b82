/*
 * Runs a loopback OpenID Connect provider for tests. An httplib server on its own thread answers
 * the discovery document and the JWKS, while callers mint compact JWTs: base64url JSON header and
 * claims joined by dots, plus a signature. Key pairs are shared pointers, so the published set
 * keys_ and the current rsa_ and ec_ can hold the same key, and a rotated-out key lives until
 * nothing points at it. mutex_ guards the keys because jwks() runs on the server thread while
 * signing and rotation run on the caller's thread.
 */
#include "tests/cloud/TestIdentityProvider.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>

#include <stdexcept>

#include "cloud/Crypto.h"

namespace tarnwick::cloud::testing {

using Json = nlohmann::json;

// Owns one OpenSSL key and frees it on destruction; rsa selects the JWK fields and the algorithm
// used for it.
struct TestIdentityProvider::KeyPair {
    EVP_PKEY* key = nullptr;
    std::string kid;
    bool rsa = true;
    ~KeyPair() { EVP_PKEY_free(key); }
};

namespace {

// Shared by every key made in the program, so key ids never repeat; the first two keys made are
// rsa-1 and ec-2.
int nextKid = 0;

std::shared_ptr<TestIdentityProvider::KeyPair> generate(bool rsa);

// Exports a key parameter big-endian. A width of 0 keeps its natural length, while a given width
// left-pads with zeros, so a P-256 coordinate whose top byte is zero still comes out as the 32
// bytes a JWK needs.
std::string bignumBytes(EVP_PKEY* key, const char* name, size_t width = 0) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::string out(width ? width : size_t(BN_num_bytes(bn)), '\0');
    BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), int(out.size()));
    BN_free(bn);
    return out;
}

std::string digestSign(EVP_PKEY* key, const std::string& input) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    // The first call, with a null buffer, only reports the maximum size; the second signs. The
    // resize trims the DER output of ECDSA, which can be shorter than that maximum.
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                   input.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    signature.resize(length);
    EVP_MD_CTX_free(context);
    return signature;
}

// DER ECDSA signature → JOSE r || s.
std::string joseFromDer(const std::string& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    // r and s are each left-padded to 32 bytes, the P-256 size, giving 64 bytes in all.
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &bytes, long(der.size()));
    std::string out(64, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(out.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(out.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return out;
}

// The PEM text of the public key is what the HS256 forgery uses as its HMAC secret.
std::string publicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, length);
    BIO_free(bio);
    return pem;
}

std::shared_ptr<TestIdentityProvider::KeyPair> generate(bool rsa) {
    auto pair = std::make_shared<TestIdentityProvider::KeyPair>();
    pair->rsa = rsa;
    // RSA 2048 or P-256; a failure throws instead of leaving a null key.
    pair->key = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    if (!pair->key) throw std::runtime_error("key generation failed");
    pair->kid = (rsa ? "rsa-" : "ec-") + std::to_string(++nextKid);
    return pair;
}

std::string encodeSegment(const Json& json) {
    return base64UrlEncode(json.dump());
}

}  // namespace

// Key generation is the slow part of a test; every provider of one test program starts with
// the same two keys (each provider has its own issuer, so no token crosses over).
struct StartingKeys {
    std::shared_ptr<TestIdentityProvider::KeyPair> rsa = generate(true), ec = generate(false);
};

TestIdentityProvider::TestIdentityProvider(int port) {
    // Static local: the two starting keys are made once, when the first provider is constructed,
    // and every later provider shares them.
    static const StartingKeys starting;
    rsa_ = starting.rsa;
    ec_ = starting.ec;
    keys_ = {rsa_, ec_};
    http_ = std::make_unique<httplib::Server>();
    // A limit of one makes each connection serve a single request and then close.
    http_->set_keep_alive_max_count(1);
    http_->Get("/.well-known/openid-configuration", [this](const httplib::Request&,
                                                           httplib::Response& response) {
        response.set_content(Json{{"issuer", issuer_}, {"jwks_uri", issuer_ + "/jwks"}}.dump(),
                             "application/json");
    });
    http_->Get("/jwks", [this](const httplib::Request&, httplib::Response& response) {
        ++keySetFetches_;
        response.set_content(jwks(), "application/json");
    });
    // Port 0 asks for any free port, which bind_to_any_port returns, or -1 on failure; a fixed
    // port that cannot be bound is also turned into -1.
    if (port == 0)
        port = http_->bind_to_any_port("127.0.0.1");
    else if (!http_->bind_to_port("127.0.0.1", port))
        port = -1;
    if (port < 0) throw std::runtime_error("the test identity provider cannot listen");
    // issuer_ is set before the listening thread starts, so the discovery handler never serves it
    // empty.
    issuer_ = "http://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

TestIdentityProvider::~TestIdentityProvider() {
    // stop makes listen_after_bind return and join waits for that; the handlers capture this, so
    // the thread must end before the members are destroyed.
    http_->stop();
    thread_.join();
}

ProviderConfig TestIdentityProvider::config(const std::string& id,
                                            std::vector<std::string> clientIds,
                                            bool requiresNonce) const {
    return {id, issuer_, std::move(clientIds), requiresNonce};
}

Json TestIdentityProvider::claims(const std::string& subject, const std::string& audience,
                                  int64_t now) const {
    // The token expires 3600 s after now; for example, now 1000 gives exp 4600.
    return {{"iss", issuer_}, {"aud", audience},   {"sub", subject},
            {"iat", now},     {"exp", now + 3600}, {"email", subject + "@example.org"}};
}

std::string TestIdentityProvider::rsaKid() const {
    std::lock_guard lock(mutex_);
    return rsa_->kid;
}

std::string TestIdentityProvider::sign(const Json& claims, Signer signer) const {
    std::lock_guard lock(mutex_);
    const auto& pair = signer == Signer::Rs256 ? rsa_ : ec_;
    // The header's kid names the key that actually signs, so a verifier finds it in the published
    // set.
    const Json header{
        {"alg", signer == Signer::Rs256 ? "RS256" : "ES256"}, {"kid", pair->kid}, {"typ", "JWT"}};
    const std::string input = encodeSegment(header) + "." + encodeSegment(claims);
    std::string signature = digestSign(pair->key, input);
    // JOSE expects the raw r||s pair for ES256, not the DER form that OpenSSL produces.
    if (signer == Signer::Es256) signature = joseFromDer(signature);
    return input + "." + base64UrlEncode(signature);
}

std::string TestIdentityProvider::signWithHeader(const Json& header, const Json& claims) const {
    std::lock_guard lock(mutex_);
    const std::string input = encodeSegment(header) + "." + encodeSegment(claims);
    // The header's kid is not consulted: RS256 and ES256 always use the current keys, and any
    // other alg, "none" included, leaves the signature empty.
    const std::string alg = header.value("alg", "");
    std::string signature;
    if (alg == "RS256") signature = digestSign(rsa_->key, input);
    if (alg == "ES256") signature = joseFromDer(digestSign(ec_->key, input));
    if (alg == "HS256") {
        // The HMAC key is the current RSA public key's PEM, something derivable from the published
        // JWKS.
        const std::string secret = publicPem(rsa_->key);
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        HMAC(EVP_sha256(), secret.data(), int(secret.size()),
             reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
        signature.assign(reinterpret_cast<char*>(mac), length);
    }
    return input + "." + base64UrlEncode(signature);
}

std::string TestIdentityProvider::signWithUnpublishedKey(const Json& claims) const {
    std::lock_guard lock(mutex_);
    // Made once and never added to keys_, so its signature matches no published key even though
    // the kid names the current RSA one.
    static const auto stranger = generate(true);
    const Json header{{"alg", "RS256"}, {"kid", rsa_->kid}};
    const std::string input = encodeSegment(header) + "." + encodeSegment(claims);
    return input + "." + base64UrlEncode(digestSign(stranger->key, input));
}

void TestIdentityProvider::rotateRsaKey(bool keepOld) {
    // Generated before taking the lock, so slow key generation does not hold up jwks() on the
    // server thread.
    auto fresh = generate(true);
    std::lock_guard lock(mutex_);
    // With rsa-1 and ec-2 published, rotating without keepOld leaves ec-2 and the new RSA key;
    // with keepOld all three stay, the old RSA key first.
    if (!keepOld) std::erase(keys_, rsa_);
    keys_.push_back(fresh);
    rsa_ = fresh;
}

std::string TestIdentityProvider::jwks() const {
    std::lock_guard lock(mutex_);
    Json keys = Json::array();
    for (const auto& pair : keys_) {
        if (pair->rsa) {
            // The RSA modulus and exponent are exported at their natural length.
            keys.push_back({{"kty", "RSA"},
                            {"kid", pair->kid},
                            {"use", "sig"},
                            {"alg", "RS256"},
                            {"n", base64UrlEncode(bignumBytes(pair->key, OSSL_PKEY_PARAM_RSA_N))},
                            {"e", base64UrlEncode(bignumBytes(pair->key, OSSL_PKEY_PARAM_RSA_E))}});
        } else {
            // EC coordinates are padded to a fixed 32 bytes each, matching the P-256 curve.
            keys.push_back(
                {{"kty", "EC"},
                 {"kid", pair->kid},
                 {"use", "sig"},
                 {"alg", "ES256"},
                 {"crv", "P-256"},
                 {"x", base64UrlEncode(bignumBytes(pair->key, OSSL_PKEY_PARAM_EC_PUB_X, 32))},
                 {"y", base64UrlEncode(bignumBytes(pair->key, OSSL_PKEY_PARAM_EC_PUB_Y, 32))}});
        }
    }
    return Json{{"keys", keys}}.dump();
}

}  // namespace tarnwick::cloud::testing
