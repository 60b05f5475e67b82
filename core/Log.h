#pragma once

#include <QString>

namespace tarnwick {

// The diagnostic log: plain lines on stderr, no levels. Every line is written whole and
// flushed at once, so lines from several threads never interleave within a line.
// Thread: any.
void logLine(const QString& line);

// Writes `line` the first time `key` is logged in this process, never again: a desktop
// service that is absent is reported once, however often it is asked for.
// Thread: any.
void logOnce(const QString& key, const QString& line);
// Forgets what was logged, so the next logOnce() of every key writes again. For tests.
void forgetLoggedOnce();

}  // namespace tarnwick
