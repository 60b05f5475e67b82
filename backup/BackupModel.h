#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/Signal.h"

namespace tarnwick {

class FTUserDefaults;

// Posted around a restore, with no object, on the main thread: the application stops every
// running timer on the first and reloads its advanced timers and chains on the second.
inline constexpr const char* kWillRestoreBackupNotification = "com.kestrelle.WillRestoreBackup";
inline constexpr const char* kDidRestoreBackupNotification = "com.kestrelle.DidRestoreBackup";

// One backup of the advanced timers and chains: a value record. `data` is a keyed archive of
// one dictionary holding the store's "AllTimerUUIDs", "TimerChains", "ChainRepeatCounts" (each
// only if present) and every "Timer_…" profile.
// Thread: a value; the store operations run on the main thread.
struct BackupModel {
    enum class Version : int64_t { initial = 0 };

    QString uuid;
    QByteArray data;
    QDateTime createdDate;  // UTC; the database keeps seconds since 1970 as a double
    int64_t chainCount = 0;
    int64_t timerCount = 0;
    Version version = Version::initial;

    // A backup of `store` (the global store) made now by the store's clock, under a new
    // random UUID; none when the payload cannot be encoded (the reason goes to the log).
    static std::optional<BackupModel> fromUserDefaults(const FTUserDefaults& store);
    // The record as the database holds it under users/<uid>/backups/<uuid>; none when it is
    // absent, empty or unreadable (no string "uuid" or "data", "data" not base64, or an
    // integer "version" other than 0).
    static std::optional<BackupModel> fromDatabaseRecord(const std::optional<QVariantMap>& record);
    // The six children written to users/<uid>/backups/<uuid>.
    QVariantMap databaseRecord() const;

    // Writes the payload's lists and profiles into the store's storage: the three lists are
    // set or removed, every "Timer_…" entry is set, other profiles stay. Returns false, with
    // nothing changed, when the payload does not decode to a dictionary.
    bool restoreInto(FTUserDefaults& store) const;

    bool operator==(const BackupModel&) const = default;
};

// The payload of a backup of the store representation `representation` (the global store's
// dictionaryRepresentation()): the archive of the dictionary described above, or none.
std::optional<QByteArray> backupPayloadFrom(const QVariantMap& representation);

// Restores `backup` into `store` as the backup screen does: posts
// kWillRestoreBackupNotification, restores, posts kDidRestoreBackupNotification (both even
// when the payload does not decode). Returns what restoreInto() returned.
// Thread: main.
bool restoreBackupWithNotifications(const BackupModel& backup, FTUserDefaults& store,
                                    const Subject<QString>& notifications);

// createdDate as the backup list shows it: the short date and the medium time of the locale.
QString backupDateText(const QDateTime& createdDate);

}  // namespace tarnwick
