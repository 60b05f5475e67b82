#pragma once

namespace tarnwick {

// Whether the command line asks for the application itself rather than a settings command:
// no argument (the window), "--headless …", or a link as the first argument.
bool isShellInvocation(int argc, char* argv[]);

// Runs the application for such a command line and returns the exit status. Creates the Qt
// application object itself: a widget application for the window, a core application for the
// terminal mode, which is also what runs where there is no display. Every such start first
// puts back other applications' volume left lowered by an earlier run that was killed, and sets
// aside a session or system bus that does not answer (see setAsideSilentSessionBus()), so that
// a start never waits long on any of them.
int runShell(int argc, char* argv[]);

}  // namespace tarnwick
