#pragma once

#include "app/HeadlessOptions.h"

namespace tarnwick {

// Runs the quick timer in the terminal with the application's store, engine and voice, and
// returns the exit status: 0 when the countdown reached zero and its end was announced (or
// Ctrl-C stopped it, or the request went to the Tarnwick already running), 2 for a link that
// starts no timer or nothing to resume. Prints the clock text at every change of the displayed
// time (in place on a terminal, one line each otherwise), "say: TEXT" for every utterance and
// "sound: ding" for the ringing sound. Takes the application's name on the session bus, so
// that `tarnwick LINK` reaches it; a request to show a window is refused with a line that
// names this process and how to stop it. `noteWhenRunningHere`, when given, is logged once it is
// clear that this process runs the timer. Needs a QCoreApplication; runs its event loop.
int runHeadless(const HeadlessOptions& options, const QString& noteWhenRunningHere = {});

// Whether the store lists a timer named `name` (ignoring case and spaces around it): an
// advanced timer, or with `chainTimer` a timer of a chain. Reads the store without writing;
// true when it cannot be read (whoever opens it next says why). Needs no application object.
bool storeHasTimerNamed(const QString& name, bool chainTimer);

// Catches Ctrl-C from now on for a later runHeadless(): a Ctrl-C while the terminal mode starts
// (waiting for the buses, opening the store) is kept and stops the run once its event loop
// runs, with status 0, instead of killing the process half-way. Call it first thing.
// Thread: the main thread.
void catchCtrlCForHeadlessRun();

}  // namespace tarnwick
