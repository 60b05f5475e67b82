// The keyed archive of a backup's payload: the one entry point untrusted backup bytes reach.
#include <cstddef>
#include <cstdint>

#include "backup/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto decoded = tarnwick::decodeKeyedArchive(bytes);
    // A decoded value archives again (what the restore writes back is a property list).
    if (decoded) (void)tarnwick::encodeKeyedArchive(decoded.value());
    return 0;
}
