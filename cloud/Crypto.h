#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::cloud {

// Lowercase hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// `bytes` random bytes from the operating system's secure source, base64url without padding;
// nothing when the source fails.
std::optional<std::string> randomToken(size_t bytes);

// base64url (RFC 4648 §5) without padding. Decoding refuses padding and foreign characters.
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace tarnwick::cloud
