#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "app/SettingsCommandLine.h"

namespace tarnwick {

class Clock;
class FTUserDefaults;
class FTUserDefaultsStorage;

// `--timers`: one line per advanced timer in list order, its fields separated by tabs: the
// name ("Unnamed Timer" when empty), the emoji, the face value (the clock text of a duration,
// "at H:MM" for an ending time), the state ("running" while its persisted ending time lies
// ahead, else "idle": a paused state lives only in the process that paused it) and the
// remaining time (clock text, "-" when idle). Reads the store through a scratch overlay:
// nothing is written. No timers: no lines, and a hint on stderr. Exit 0.
CommandResult listAdvancedTimers(const FTUserDefaultsStorage& storage,
                                 std::shared_ptr<const Clock> clock);

// The line of one timer as listAdvancedTimers() prints it, from its profile.
QString advancedTimerLine(const FTUserDefaults& profile, const Clock& clock);

// `--add-timer NAME DURATION [--emoji E] [--ending-time]` (the arguments after the option):
// adds an advanced timer at the end of the list with a default profile, as the add button
// does: NAME trimmed (empty or white space: "Timer n"), the next default emoji unless E is
// given (it must be one emoji), DURATION as the terminal mode reads durations (1 second to
// 999:59:59, what the duration editor can hold), or with --ending-time a clock time H:MM
// (00:00 to 23:59). Prints the new timer's line. Exit 2 with one line on bad input (nothing
// stored); 1 when the store refuses the write.
CommandResult addAdvancedTimer(std::shared_ptr<FTUserDefaultsStorage> storage,
                               std::shared_ptr<const Clock> clock, const QStringList& arguments);

}  // namespace tarnwick
