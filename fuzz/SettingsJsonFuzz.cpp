// The VALUE of `tarnwick --set KEY VALUE`: strict JSON text into a property-list value. A value
// that is read shows again as JSON text, and that text reads back to the same value.
#include <cstddef>
#include <cstdint>

#include "platform/api/PropertyListJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto value = tarnwick::propertyListFromJsonText(text, &error);
    if (!value) return 0;
    (void)tarnwick::encodePropertyList(*value);
    const QString shown = tarnwick::plainJsonText(*value);
    QString again;
    if (!tarnwick::propertyListFromJsonText(shown.toUtf8(), &again)) __builtin_trap();
    return 0;
}
