#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// The system's source of cryptographically secure random bytes, for nonces, PKCE verifiers
// and the states of sign-in requests. Thread: any.
class SecureRandomSource {
  public:
    virtual ~SecureRandomSource() = default;
    // Fills `size` bytes at `data`; false when the source failed (the bytes are then unusable).
    virtual bool fill(uint8_t* data, size_t size) = 0;
};

// The kernel's random source through getrandom(2), which blocks only until the pool is
// initialised at boot and never returns weak bytes.
class SystemSecureRandom final : public SecureRandomSource {
  public:
    bool fill(uint8_t* data, size_t size) override;
};

}  // namespace tarnwick
