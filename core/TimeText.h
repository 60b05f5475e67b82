#pragma once

#include <QString>
#include <cstdint>

namespace tarnwick {

// "MM:SS" below an hour, else "H:MM:SS"; a negative time (overtime) gets a leading "+".
QString clockText(int32_t seconds);

// "X minutes Y seconds" below an hour, else "X hours Y minutes Z seconds", in the interface
// language; for screen readers. `seconds` >= 0.
QString spokenDuration(int64_t seconds);

// "… remaining." for n >= 0, "Timer ended … ago." for overtime; for screen readers.
QString spokenRemainingTimeText(int32_t seconds);

}  // namespace tarnwick
