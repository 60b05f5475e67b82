/*
 * Fills a buffer from the kernel's random source through getrandom, looping until every byte is
 * filled.
 */
#include "account/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace tarnwick {

bool SystemSecureRandom::fill(uint8_t* data, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(data + filled, size - filled, 0);
        if (got < 0) {
            // An interrupted call is retried; any other error fails the whole fill.
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace tarnwick
