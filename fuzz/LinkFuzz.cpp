// Links as the desktop hands them to the program: any bytes, read as UTF-8.
#include <cstddef>
#include <cstdint>

#include "app/LinkHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tarnwick::splitLink(link);
    const tarnwick::LinkAction action = tarnwick::actionForLink(link);
    if (action.kind == tarnwick::LinkAction::Kind::EndingTime &&
        (action.hour < 0 || action.hour > 23 || action.minute < 0 || action.minute > 59))
        __builtin_trap();
    if (action.kind == tarnwick::LinkAction::Kind::DurationSeconds && !action.accepted) __builtin_trap();
    return 0;
}
