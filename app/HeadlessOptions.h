#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

#include "app/IntentDispatcher.h"

namespace tarnwick {

// `tarnwick --headless [--no-audio] [--lang CODE] [LINK | DURATION]`: the quick timer in a
// terminal; `tarnwick --headless [--no-audio] [--lang CODE] --advanced NAME [--advanced NAME…]`:
// advanced timers side by side; `tarnwick --headless [--no-audio] [--lang CODE] --chain NAME`: a
// timer chain from its timer NAME.
struct HeadlessOptions {
    bool noAudio = false;
    // The reminder language for this run (not stored); empty: the settings' own.
    QString languageCode;
    // At most one of the two; neither: resume a persisted quick timer.
    std::optional<QString> link;
    std::optional<int32_t> seconds;
    // The advanced timers to run, by name, in the order given (duplicates removed); never
    // together with a link or a duration.
    QStringList advancedNames;
    // `--chain NAME`: the chain holding the chain timer of that name, run from that timer;
    // never together with advanced timers, a link or a duration.
    std::optional<QString> chainTimerName;
    // The start intent these options came from (tarnwick --start-…): handed as it is to a
    // Tarnwick already running.
    std::optional<Intent> intent;
};

// A duration as a person types it: seconds ("90"), units in the order h, m, s, each at most
// once ("90s", "5m", "1h30m", "2h5s"), or the clock forms M:SS and H:MM:SS ("1:30",
// "1:00:00"; the parts after the first two digits each, below 60). From 1 second up to the
// largest signed 32-bit number of seconds. None, with `error` set to one line, when it is
// not one of these or lies outside that range (the line names the range).
std::optional<int32_t> parseDuration(const QString& text, QString* error);

// A clock time as a person types it, "H:MM" with H 0–23 and MM 00–59 ("7:05", "23:59"), as
// seconds after midnight; none when it is not one.
std::optional<int64_t> clockTimeOfDay(const QString& text);

// The durations (seconds, inclusive) the quick timer can start with the given auto-repeat
// settings without its total remaining time leaving the signed 32-bit range: with auto-repeat
// the total is d + (N − 1) × (d + gap + 1) for N cycles. `cycles` and `gapSeconds` are the
// stored settings, read as the timer model reads them. Empty (longest < shortest) when no
// duration fits.
struct DurationRange {
    int32_t shortest = 1;
    int32_t longest = 0;

    bool contains(int64_t seconds) const { return seconds >= shortest && seconds <= longest; }
};
DurationRange startableDurations(bool autoRepeat, int64_t cycles, int64_t gapSeconds);

// Parses the arguments that follow "--headless". An argument containing "://" is a link;
// any other non-option argument is a duration. An unknown option, a missing language code, a
// malformed duration or a second positional argument: the error line.
std::variant<HeadlessOptions, QString> parseHeadlessArguments(const QStringList& arguments);

}  // namespace tarnwick
