// libFuzzer target for the one entry point untrusted backup bytes reach. Built with clang when
// TARNWICK_BUILD_FUZZERS is on:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_BUILD_FUZZERS=ON
//   cmake --build build-fuzz --target keyed_archive_fuzzer
//   build-fuzz/tests/keyed_archive_fuzzer -max_len=65536 corpus/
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
