#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

namespace tarnwick {

// `tarnwick --headless [--no-audio] [--lang CODE] [LINK | DURATION]`: the quick timer in a
// terminal.
struct HeadlessOptions {
    bool noAudio = false;
    // The reminder language for this run (not stored); empty: the settings' own.
    QString languageCode;
    // At most one of the two; neither: resume a persisted quick timer.
    std::optional<QString> link;
    std::optional<int32_t> seconds;
};

// A duration as a person types it: seconds ("90"), units in the order h, m, s, each at most
// once ("90s", "5m", "1h30m", "2h5s"), or the clock forms M:SS and H:MM:SS ("1:30",
// "1:00:00"; the parts after the first two digits each, below 60). From 1 second up to the
// largest signed 32-bit number of seconds. None, with `error` set to one line, when it is
// not one of these.
std::optional<int32_t> parseDuration(const QString& text, QString* error);

// Parses the arguments that follow "--headless". An argument containing "://" is a link;
// any other non-option argument is a duration. An unknown option, a missing language code, a
// malformed duration or a second positional argument: the error line.
std::variant<HeadlessOptions, QString> parseHeadlessArguments(const QStringList& arguments);

}  // namespace tarnwick
