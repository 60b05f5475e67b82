/*
 * Provides the hashing, random-token and base64url helpers for tokens and JWT segments; hashing
 * and randomness come from OpenSSL, while the base64url codec is done by hand over a bit buffer.
 */
#include "cloud/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

namespace tarnwick::cloud {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // On success length is 32, giving 64 characters with the high nibble first, so byte 0x3a
    // becomes "3a".
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::optional<std::string> randomToken(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        return std::nullopt;
    // 32 random bytes are 256 bits, which encode to 43 characters.
    return base64UrlEncode(raw);
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Older bits shift out of the 32-bit buffer, but only the low bits are read through the
        // mask. One byte 0xff yields "_" from its top six bits, then its last two bits, padded
        // with four zero bits, give "w".
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 63]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 63]);
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-')
            value = 62;
        else if (c == '_')
            value = 63;
        else
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // "A" leaves 6 bits and is refused, while "AA" yields one byte with 4 bits left over.
    if (bits >= 6) return std::nullopt;  // a lone trailing character carries no byte
    return out;
}

}  // namespace tarnwick::cloud
