#pragma once

#include <QStringList>
#include <QTextStream>

namespace quendle {

// What the arguments ask for: the desktop host, or one of the terminal commands.
enum class CommandMode { Host, Links, Render, Help };
CommandMode commandMode(const QStringList& arguments);

// Runs `quendle --links …`, `quendle --render …` or `--help` (arguments without the program
// name) and returns the exit status: 0 done, 1 the picture could not be written, 2 bad
// arguments or configuration (one line on `err`). --render needs a QGuiApplication.
int runCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);

}  // namespace quendle
