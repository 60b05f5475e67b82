#pragma once

#include <QString>
#include <QStringList>
#include <variant>

#include "app/HeadlessOptions.h"
#include "app/IntentDispatcher.h"

namespace tarnwick {

// The start intents on the command line, each with an optional "--fullscreen" before or
// after it:
//   --start-quick DURATION   the quick timer for DURATION (as the terminal mode reads it:
//                            90, 90s, 5m, 1h30m, 1:30, 1:00:00)
//   --start-quick-at H:MM    the quick timer until the next H:MM (00:00 to 23:59)
//   --start-advanced NAME    the advanced timer NAME (ignoring case)
//   --start-chain NAME       the chain timer NAME (ignoring case)
// Whether `argument` is one of the four options.
bool isIntentOption(const QString& argument);

// The intent of the arguments (all of the command line after the program name), or one line
// saying what is wrong: an unknown option, a missing or malformed value, a second intent.
std::variant<Intent, QString> parseIntentArguments(const QStringList& arguments);

// The terminal mode's options that run `intent` where there is no display (the full-screen
// flag has no meaning there). The intent goes with them, for a Tarnwick already running.
HeadlessOptions headlessOptionsForIntent(const Intent& intent);

}  // namespace tarnwick
