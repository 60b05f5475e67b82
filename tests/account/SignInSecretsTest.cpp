#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <array>
#include <deque>

#include "account/SignInSecrets.h"

namespace tarnwick {
namespace {

// Hands out the given bytes in order, then fails (or repeats the last batch when asked to).
class ScriptedRandom final : public SecureRandomSource {
  public:
    explicit ScriptedRandom(std::deque<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool fill(uint8_t* data, size_t size) override {
        ++calls;
        if (bytes_.size() < size) return false;
        for (size_t i = 0; i < size; ++i) {
            data[i] = bytes_.front();
            bytes_.pop_front();
        }
        return true;
    }
    int calls = 0;

  private:
    std::deque<uint8_t> bytes_;
};

std::deque<uint8_t> repeated(uint8_t value, size_t count) {
    return std::deque<uint8_t>(count, value);
}

TEST(RawNonce, TakesBytesBelow64AsAlphabetIndicesAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::deque<uint8_t> bytes;
        QString expected;
        int batches;
    };
    std::deque<uint8_t> skipping;  // every other byte 64 or more: 8 characters per batch
    for (int i = 0; i < 64; ++i) skipping.push_back(i % 2 == 0 ? uint8_t(i / 2) : uint8_t(64 + i));
    std::deque<uint8_t> edges;
    for (int i = 0; i < 32; ++i) edges.push_back(i % 2 == 0 ? 63 : 0);
    const Case cases[] = {
        {"all zero", repeated(0, 32), QString(32, QLatin1Char('0')), 2},
        {"the last index", repeated(63, 32), QString(32, QLatin1Char('_')), 2},
        {"alternating 63 and 0", edges, QStringLiteral("_0").repeated(16), 2},
        {"64 and above skipped, a third and fourth batch drawn", skipping,
         QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUV"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRandom random(c.bytes);
        const auto nonce = makeRawNonce(random);
        ASSERT_TRUE(nonce);
        EXPECT_EQ(*nonce, c.expected);
        EXPECT_EQ(random.calls, c.batches);
    }
}

TEST(RawNonce, AlphabetHasNoCapitalWAndIndex32IsX) {
    const QString alphabet = QString::fromLatin1(kNonceAlphabet);
    EXPECT_EQ(alphabet.size(), 64);
    EXPECT_FALSE(alphabet.contains(QLatin1Char('W')));
    EXPECT_EQ(alphabet[32], QLatin1Char('X'));  // V at 31, then X: the W is left out
    std::deque<uint8_t> bytes{32};
    for (int i = 0; i < 31; ++i) bytes.push_back(31);
    ScriptedRandom random(bytes);
    EXPECT_EQ(makeRawNonce(random)->left(2), QStringLiteral("XV"));
}

TEST(RawNonce, AFailingRandomSourceGivesNoNonce) {
    ScriptedRandom random(repeated(200, 40));  // two batches all skipped, then the source fails
    EXPECT_FALSE(makeRawNonce(random));
    EXPECT_EQ(random.calls, 3);
}

TEST(RawNonce, SystemNoncesUseTheWholeAlphabetEvenly) {
    // 2000 nonces, 64000 characters, 1000 expected per character: a character drawn less than
    // 700 or more than 1300 times is more than 9 standard deviations off, which an unbiased
    // source does practically never; a biased mapping (a modulo of 62, a lost W) is far off.
    SystemSecureRandom random;
    std::array<int, 128> counts{};
    for (int i = 0; i < 2000; ++i) {
        const auto nonce = makeRawNonce(random);
        ASSERT_TRUE(nonce);
        ASSERT_EQ(nonce->size(), kNonceLength);
        for (QChar c : *nonce) ++counts[c.unicode() & 127];
    }
    for (const char* c = kNonceAlphabet; *c; ++c) {
        EXPECT_GT(counts[*c], 700) << *c;
        EXPECT_LT(counts[*c], 1300) << *c;
    }
    EXPECT_EQ(counts['W'], 0);
}

TEST(HashedNonce, IsTheLowercaseHexSha256OfTheUtf8Bytes) {
    EXPECT_EQ(hashedNonce(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Pkce, MatchesTheExampleOfRfc7636AppendixB) {
    const uint8_t octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                              125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                              191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    const auto pair =
        pkcePairFromEntropy(QByteArray(reinterpret_cast<const char*>(octets), sizeof octets));
    EXPECT_EQ(pair.verifier, QByteArray("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(pair.challenge, QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(Pkce, FreshPairsDifferAndHaveTheVerifierLengthTheRfcAllows) {
    SystemSecureRandom random;
    const auto first = makePkcePair(random);
    const auto second = makePkcePair(random);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->verifier, second->verifier);
    EXPECT_EQ(first->verifier.size(), 43);  // RFC 7636: 43 to 128 characters
}

}  // namespace
}  // namespace tarnwick
