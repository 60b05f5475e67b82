#pragma once

#include <QString>

namespace tarnwick {

// Where everything the program stores lives: $TARNWICK_DATA_DIR when set, else
// $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick. Created on demand.
QString dataDirectory();

}  // namespace tarnwick
