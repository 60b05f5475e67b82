#pragma once

#include <QString>

namespace tarnwick {

class FTUserDefaultsStorage;

// The result of a settings command: what to print and the exit status (0 success, 1 the
// store could not be written, 2 usage or value error; with one line for stderr).
struct CommandResult {
    int exitCode = 0;
    QString output;  // for stdout
    QString error;   // one line for stderr
};

// `--get KEY`: the current value of a key of the key table (its default when absent) as JSON.
CommandResult getSetting(const FTUserDefaultsStorage& storage, const QString& key);
// `--set KEY JSON`: stores the value with the key's type; `null` removes the key so that it
// reads as its default. Nothing is written when the key is unknown, the JSON does not parse
// or the value does not have the key's type; a write the store refuses (a full disk, a
// read-only file) exits 1 with the store's reason.
CommandResult setSetting(FTUserDefaultsStorage& storage, const QString& key, const QString& json);
// `--list`: every key with its kind and current value, one per line.
CommandResult listSettings(const FTUserDefaultsStorage& storage);

}  // namespace tarnwick
