#pragma once

#include <QByteArray>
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

// `--get KEY`: the value of a key of the key table as JSON, as the application reads it: through
// the settings object, with the migrations of older settings applied (on a scratch overlay:
// nothing is written to `storage`), its default when absent.
CommandResult getSetting(const FTUserDefaultsStorage& storage, const QString& key);
// `--set KEY JSON`: stores the value with the key's type; `null` removes the key so that it
// reads as its default. `json` is the argument's bytes, which must be valid UTF-8 and strict
// JSON (integers read exactly). Nothing is written when the key is unknown, the text is
// refused, the value does not have the key's type, or an integer lies outside the key's range
// (the gap and cycles of auto-repeat 0 to 999, as the settings screen offers; the quick
// timer's face value and the elements of integer arrays within signed 32 bits, as the engine
// reads them). Error lines quote at most 80 characters of it. A write the store refuses (a
// full disk, a read-only file) exits 1 with the store's reason.
CommandResult setSetting(FTUserDefaultsStorage& storage, const QString& key,
                         const QByteArray& json);
// `--list`: every key with its kind and current value, one per line, read as getSetting() does.
CommandResult listSettings(const FTUserDefaultsStorage& storage);

}  // namespace tarnwick
