#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "account/SecureRandom.h"

namespace tarnwick {

// The one-use secrets of a sign-in request: the raw nonce the provider's ID token is bound to,
// the PKCE pair of an authorization code request (RFC 7636) and the request's state.

// The nonce alphabet: 64 characters, in this order (there is no capital W).
inline constexpr char kNonceAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
inline constexpr int kNonceLength = 32;
// Random bytes drawn per batch while a nonce is made.
inline constexpr int kNonceBatchBytes = 16;

// A raw nonce of kNonceLength characters of kNonceAlphabet. Bytes are drawn in batches of
// kNonceBatchBytes; a byte below 64 picks the character at its index, any other byte is
// skipped, so every character is equally likely. None when the random source fails.
std::optional<QString> makeRawNonce(SecureRandomSource& random);

// What a provider's request carries for a raw nonce, and what its ID token's "nonce" claim
// holds: the SHA-256 of the UTF-8 bytes as 64 lowercase hexadecimal digits.
QString hashedNonce(const QString& rawNonce);

// A PKCE code verifier and its S256 challenge, both unpadded base64url.
struct PkcePair {
    QByteArray verifier;
    QByteArray challenge;
};

// The pair for a verifier made from `entropy` (32 bytes give the 43-character verifier).
PkcePair pkcePairFromEntropy(const QByteArray& entropy);
// A pair from 32 fresh random bytes; none when the random source fails.
std::optional<PkcePair> makePkcePair(SecureRandomSource& random);

// `bytes` fresh random bytes as unpadded base64url (for request states); none on failure.
std::optional<QByteArray> randomUrlSafeToken(SecureRandomSource& random, int bytes);

}  // namespace tarnwick
