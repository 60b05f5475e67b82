#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "app/SettingsCommandLine.h"

namespace tarnwick {

class Clock;
class FTUserDefaultsStorage;

// The chains as `--timers` lists them after the advanced timers, in screen order, the empty
// slot chain left out: for chain n (from 1) a line "Chain n", tab, "repeats R" (R the stored
// repeat setting, "forever" when negative), tab, "K timers"; then one line per timer, "n.m",
// tab, the timer's line as advancedTimerLine() gives it. No chains: no lines. Reads the store
// through a scratch overlay: nothing is written.
QStringList chainListingLines(const FTUserDefaultsStorage& storage,
                              std::shared_ptr<const Clock> clock);

// `--import-chain FILE`: decodes the chain document in FILE into a new chain of new timers
// placed before the empty slot chain, as the import button does, and prints its lines as
// --timers lists them. Exit 2 with the reason when the file cannot be read, is larger than
// 1 MiB or is not a chain document (nothing is stored); 1 when the store refuses the write
// (the new timers' profiles are taken away again).
CommandResult importChain(std::shared_ptr<FTUserDefaultsStorage> storage,
                          std::shared_ptr<const Clock> clock, const QStringList& arguments);

// `--export-chain N FILE`: writes the chain document of chain N (from 1, screen order, as
// --timers numbers them) to FILE, replacing it at once. Exit 2 when there is no chain N, 1
// when the file cannot be written. Reads the store through a scratch overlay.
CommandResult exportChain(const FTUserDefaultsStorage& storage, std::shared_ptr<const Clock> clock,
                          const QStringList& arguments);

}  // namespace tarnwick
