/*
 * Checks the verifier against TestIdentityProvider, which signs tokens and serves a key set it
 * counts fetches of, with a ManualClock standing in for time. The fixture builds one verifier and
 * two provider configs, and Apple's config requires a nonce. Cases cover RS256 and ES256
 * acceptance, issuer matching with and without a scheme, refusal of forged or unfit tokens with
 * status 401, the SHA-256 nonce binding, and when the key set is fetched again after rotation or
 * after the cache ages out.
 */
#include <gtest/gtest.h>

#include "cloud/Crypto.h"
#include "cloud/IdTokenVerifier.h"
#include "tests/cloud/CloudTestSupport.h"
#include "tests/cloud/TestIdentityProvider.h"

namespace tarnwick::cloud::testing {
namespace {

using Json = nlohmann::json;
using Signer = TestIdentityProvider::Signer;

const std::string kClient = "desktop-client";
// The raw nonce the client keeps. The token carries only its hash.
const std::string kRawNonce = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

class IdTokenVerifierTest : public ::testing::Test {
  protected:
    TestIdentityProvider provider;
    ManualClock clock;
    // Members are initialized in declaration order, so provider and clock already exist when the
    // verifier takes the clock's function.
    IdTokenVerifier verifier{makeHttpFetcher(), clock.clock()};
    ProviderConfig google = provider.config("google.com", {kClient});
    ProviderConfig apple = provider.config("apple.com", {kClient}, /*requiresNonce=*/true);

    // Claims for subject "alice" and audience kClient, with their times taken from the manual
    // clock.
    Json fresh() const { return provider.claims("alice", kClient, clock.now()); }
    // Takes the claims by value. update() overwrites or adds top-level keys.
    Json with(Json claims, const Json& changes) const {
        claims.update(changes);
        return claims;
    }
};

TEST_F(IdTokenVerifierTest, AcceptsTokensSignedByThePublishedKeys) {
    for (Signer signer : {Signer::Rs256, Signer::Es256}) {
        auto verified = verifier.verify(google, provider.sign(fresh(), signer), std::nullopt);
        ASSERT_TRUE(verified.ok()) << verified.error().message;
        EXPECT_EQ(verified->subject, "alice");
        EXPECT_EQ(verified->email, "alice@example.org");
    }
}

TEST_F(IdTokenVerifierTest, TheIssuerMayComeWithoutItsScheme) {
    const std::string bare = provider.issuer().substr(provider.issuer().find("://") + 3);
    EXPECT_TRUE(
        verifier.verify(google, provider.sign(with(fresh(), {{"iss", bare}})), std::nullopt).ok());
    EXPECT_FALSE(
        verifier.verify(google, provider.sign(with(fresh(), {{"iss", "x" + bare}})), std::nullopt)
            .ok());
    EXPECT_FALSE(
        verifier
            .verify(google, provider.sign(with(fresh(), {{"iss", "ftp://" + bare}})), std::nullopt)
            .ok());
}

TEST_F(IdTokenVerifierTest, RefusesForgedAndUnfitTokens) {
    const std::string rsaKid = provider.rsaKid();
    const std::string good = provider.sign(fresh());
    const std::string otherPayload = base64UrlEncode(with(fresh(), {{"sub", "mallory"}}).dump());
    // Keeps the original header and signature but swaps in a payload naming "mallory", so the
    // signature no longer covers the claims.
    const std::string tampered =
        good.substr(0, good.find('.') + 1) + otherPayload + good.substr(good.rfind('.'));
    const struct {
        const char* name;
        std::string token;
    } cases[] = {
        {"expired", provider.sign(with(fresh(), {{"exp", clock.now() - 120}}))},
        {"issued in the future", provider.sign(with(fresh(), {{"iat", clock.now() + 600}}))},
        {"no expiry", provider.sign([&] {
             auto c = fresh();
             c.erase("exp");
             return c;
         }())},
        {"wrong audience", provider.sign(with(fresh(), {{"aud", "someone-else"}}))},
        {"several audiences, no azp", provider.sign(with(fresh(), {{"aud", {kClient, "other"}}}))},
        {"several audiences, foreign azp",
         provider.sign(with(fresh(), {{"aud", {kClient, "other"}}, {"azp", "other"}}))},
        {"wrong issuer", provider.sign(with(fresh(), {{"iss", "https://evil.example"}}))},
        {"empty subject", provider.sign(with(fresh(), {{"sub", ""}}))},
        {"alg none", provider.signWithHeader({{"alg", "none"}, {"kid", rsaKid}}, fresh())},
        {"HS256 keyed with the public key",
         provider.signWithHeader({{"alg", "HS256"}, {"kid", rsaKid}}, fresh())},
        {"ES256 under the RSA key id",
         provider.signWithHeader({{"alg", "ES256"}, {"kid", rsaKid}}, fresh())},
        {"unpublished key under a published id", provider.signWithUnpublishedKey(fresh())},
        {"unknown key id", provider.signWithHeader({{"alg", "RS256"}, {"kid", "nobody"}}, fresh())},
        {"tampered claims", tampered},
        {"signature cut off", good.substr(0, good.rfind('.') + 1)},
        {"not a JWT", "abc"},
        {"four parts", good + ".x"},
    };
    // Every case is refused, and with status 401 in particular.
    for (const auto& c : cases) {
        auto verified = verifier.verify(google, c.token, std::nullopt);
        EXPECT_FALSE(verified.ok()) << c.name;
        if (!verified.ok()) {
            EXPECT_EQ(verified.error().status, 401) << c.name;
        }
    }
}

TEST_F(IdTokenVerifierTest, AppleTokensCarryTheHashOfTheRawNonce) {
    // The nonce claim must be the SHA-256 hex of the raw nonce the caller passes. Per the cases
    // below, a missing raw nonce, a different one, or the raw nonce itself in the claim is
    // refused.
    const std::string hashed = sha256Hex(kRawNonce);
    const struct {
        const char* name;
        Json nonceClaim;
        std::optional<std::string> rawNonce;
        bool accepted;
    } cases[] = {
        {"hash of the raw nonce", hashed, kRawNonce, true},
        {"raw nonce missing", hashed, std::nullopt, false},
        {"another raw nonce", hashed, "another nonce", false},
        {"claim is the raw nonce itself", kRawNonce, kRawNonce, false},
        {"no nonce claim", nullptr, kRawNonce, false},
    };
    for (const auto& c : cases) {
        Json claims = fresh();
        // A null nonceClaim leaves the claim out altogether.
        if (!c.nonceClaim.is_null()) claims["nonce"] = c.nonceClaim;
        auto verified = verifier.verify(apple, provider.sign(claims, Signer::Es256), c.rawNonce);
        EXPECT_EQ(verified.ok(), c.accepted) << c.name;
    }
}

TEST_F(IdTokenVerifierTest, FetchesKeysAgainForARotatedKeyButNotForEveryUnknownId) {
    ASSERT_TRUE(verifier.verify(google, provider.sign(fresh()), std::nullopt).ok());
    ASSERT_EQ(provider.keySetFetches(), 1);
    ASSERT_TRUE(verifier.verify(google, provider.sign(fresh()), std::nullopt).ok());
    EXPECT_EQ(provider.keySetFetches(), 1) << "known keys come from the cache";

    // Within the refetch interval an unknown key id is refused without asking the provider.
    provider.rotateRsaKey(/*keepOld=*/false);
    // The new key id is unknown, but the last fetch was too recent, so the token is refused
    // without a new fetch.
    EXPECT_FALSE(verifier.verify(google, provider.sign(fresh()), std::nullopt).ok());
    EXPECT_EQ(provider.keySetFetches(), 1);

    // 61 seconds later the unknown id triggers a second fetch, which finds the rotated key.
    clock.advance(61);
    auto rotated = verifier.verify(google, provider.sign(fresh()), std::nullopt);
    EXPECT_TRUE(rotated.ok()) << rotated.error().message;
    EXPECT_EQ(provider.keySetFetches(), 2);
}

TEST_F(IdTokenVerifierTest, AWithdrawnKeyStopsWorkingWithinTheHour) {
    // The token stays valid for three hours, so only the key cache decides the outcome below.
    const std::string signedByOldKey =
        provider.sign(with(fresh(), {{"exp", clock.now() + 3 * 3600}}));
    ASSERT_TRUE(verifier.verify(google, signedByOldKey, std::nullopt).ok());
    provider.rotateRsaKey(/*keepOld=*/false);
    // At 59 minutes the withdrawn key is still cached and still verifies.
    clock.advance(60 * 59);
    EXPECT_TRUE(verifier.verify(google, signedByOldKey, std::nullopt).ok()) << "cached";
    clock.advance(60);
    // At 60 minutes the cache has aged out. The fresh key set lacks the old key, so the token is
    // refused after the second fetch.
    EXPECT_FALSE(verifier.verify(google, signedByOldKey, std::nullopt).ok());
    EXPECT_EQ(provider.keySetFetches(), 2);
}

}  // namespace
}  // namespace tarnwick::cloud::testing
