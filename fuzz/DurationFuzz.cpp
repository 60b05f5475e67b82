// Durations and clock times as a person types them on the command line, and the whole
// argument list after --headless (arguments separated by NUL bytes).
#include <cstddef>
#include <cstdint>

#include "app/HeadlessOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    QString error;
    if (auto seconds = tarnwick::parseDuration(text, &error); seconds && *seconds < 1) __builtin_trap();
    if (auto time = tarnwick::clockTimeOfDay(text); time && (*time < 0 || *time >= 24 * 3600))
        __builtin_trap();
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0')) arguments << QString::fromUtf8(part);
    (void)tarnwick::parseHeadlessArguments(arguments);
    return 0;
}
