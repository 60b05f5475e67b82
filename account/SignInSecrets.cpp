/*
 * Makes the one-use secrets of a sign-in from a SecureRandomSource: nonces, PKCE pairs and request
 * states, each giving none as soon as a fill fails. Hashes use SHA-256 through QCryptographicHash.
 */
#include "account/SignInSecrets.h"

#include <QCryptographicHash>
#include <array>

namespace tarnwick {

namespace {
// Base64url without '=' padding, the form that verifiers, challenges and states carry.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr int kVerifierEntropyBytes = 32;
}  // namespace

std::optional<QString> makeRawNonce(SecureRandomSource& random) {
    static_assert(sizeof(kNonceAlphabet) - 1 == 64);
    QString nonce;
    nonce.reserve(kNonceLength);
    // A batch may yield fewer usable bytes than are still needed, so batches repeat until the
    // nonce is full.
    while (nonce.size() < kNonceLength) {
        std::array<uint8_t, kNonceBatchBytes> batch{};
        if (!random.fill(batch.data(), batch.size())) return std::nullopt;
        for (uint8_t byte : batch) {
            // Stops partway through a batch so that the nonce never grows past kNonceLength.
            if (nonce.size() == kNonceLength) break;
            if (byte < 64) nonce.append(QLatin1Char(kNonceAlphabet[byte]));
        }
    }
    return nonce;
}

QString hashedNonce(const QString& rawNonce) {
    return QString::fromLatin1(
        QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
}

PkcePair pkcePairFromEntropy(const QByteArray& entropy) {
    PkcePair pair;
    pair.verifier = entropy.toBase64(kBase64Url);
    // The challenge hashes the verifier's base64url text, not the raw entropy bytes.
    pair.challenge =
        QCryptographicHash::hash(pair.verifier, QCryptographicHash::Sha256).toBase64(kBase64Url);
    return pair;
}

std::optional<PkcePair> makePkcePair(SecureRandomSource& random) {
    QByteArray entropy(kVerifierEntropyBytes, '\0');
    if (!random.fill(reinterpret_cast<uint8_t*>(entropy.data()), entropy.size()))
        return std::nullopt;
    return pkcePairFromEntropy(entropy);
}

std::optional<QByteArray> randomUrlSafeToken(SecureRandomSource& random, int bytes) {
    QByteArray raw(bytes, '\0');
    if (!random.fill(reinterpret_cast<uint8_t*>(raw.data()), raw.size())) return std::nullopt;
    return raw.toBase64(kBase64Url);
}

}  // namespace tarnwick
