// Chain documents as --import-chain and the chains tab read them from a file.
#include <cstddef>
#include <cstdint>

#include "collections/FTChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (qint64(size) > tarnwick::kMaxChainDocumentBytes) return 0;  // refused before parsing
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tarnwick::FTChain::validationErrorForJsonData(json);
    return 0;
}
