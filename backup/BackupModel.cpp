/*
 * Moves a backup between the user-defaults store, an archived payload and the flat record the
 * cloud database keeps. fromUserDefaults has backupPayloadFrom pick the three list keys and every
 * "Timer_" entry out of the store's dictionary and archive them, then stamps a new UUID and a UTC
 * date. databaseRecord and fromDatabaseRecord carry that payload as base64 text and the date as
 * fractional seconds. restoreInto decodes the archive and writes the same keys back into the
 * store's storage, and restoreBackupWithNotifications wraps it in the will and did notifications.
 */
#include "backup/BackupModel.h"

#include <QLocale>
#include <QTimeZone>
#include <QUuid>
#include <cmath>

#include "backup/KeyedArchive.h"
#include "core/Log.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

namespace {

const QString kTimerUUIDsKey = QStringLiteral("AllTimerUUIDs");
const QString kTimerChainsKey = QStringLiteral("TimerChains");
const QString kChainRepeatCountsKey = QStringLiteral("ChainRepeatCounts");
const QString kProfilePrefix = QStringLiteral("Timer_");

// Only integral metatypes count, so a value stored as a double or a string is not an integer here.
// A "version" of 0.0 therefore skips the version check instead of failing it.
bool isInteger(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Used for createdDate, which may come back from the database as either an integer or a double
// number of seconds.
bool isNumber(const QVariant& value) {
    return isInteger(value) || value.metaType().id() == QMetaType::Double ||
           value.metaType().id() == QMetaType::Float;
}

}  // namespace

std::optional<QByteArray> backupPayloadFrom(const QVariantMap& representation) {
    QVariantMap payload;
    // A list key missing from the store is left out of the payload rather than stored as null.
    for (const QString& key : {kTimerUUIDsKey, kTimerChainsKey, kChainRepeatCountsKey})
        if (representation.contains(key)) payload.insert(key, representation.value(key));
    for (auto entry = representation.begin(); entry != representation.end(); ++entry)
        if (entry.key().startsWith(kProfilePrefix)) payload.insert(entry.key(), entry.value());
    // On failure the reason goes to the log and no payload is returned, so fromUserDefaults yields
    // none as well.
    auto archive = encodeKeyedArchive(payload);
    if (!archive) {
        logLine(QStringLiteral("Cannot encode the backup: %1").arg(archive.error()));
        return std::nullopt;
    }
    return archive.value();
}

std::optional<BackupModel> BackupModel::fromUserDefaults(const FTUserDefaults& store) {
    auto payload = backupPayloadFrom(store.dictionaryRepresentation());
    if (!payload) return std::nullopt;
    BackupModel backup;
    // The UUID is written without braces and upper-cased. It becomes the last key of the record's
    // database path.
    backup.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    backup.data = *payload;
    // The date is kept in UTC, which is also the time spec fromDatabaseRecord produces.
    backup.createdDate = store.clock()->localNow().toTimeZone(QTimeZone::utc());
    // The count is one less than the number of chains, floored at zero: 3 chains give 2, and an
    // empty list gives 0 rather than -1.
    backup.chainCount = std::max<int64_t>(store.timerChains().size() - 1, 0);
    backup.timerCount = store.customTimerUUIDs().size();
    return backup;
}

std::optional<BackupModel> BackupModel::fromDatabaseRecord(const std::optional<QVariantMap>& record) {
    if (!record || record->isEmpty()) return std::nullopt;
    const QVariant uuid = record->value(QStringLiteral("uuid"));
    // A uuid stored as anything but a string, a number for instance, makes the record unreadable.
    if (uuid.metaType().id() != QMetaType::QString) return std::nullopt;
    const QVariant version = record->value(QStringLiteral("version"));
    // Only an integer other than 0 rejects the record. A missing version, or one stored as a
    // double or string, passes and is read as initial.
    if (isInteger(version) && version.toLongLong() != 0) return std::nullopt;
    const QVariant data = record->value(QStringLiteral("data"));
    if (data.metaType().id() != QMetaType::QString) return std::nullopt;
    // Aborting on decoding errors makes a malformed string yield none instead of a partly decoded
    // payload.
    auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;

    BackupModel backup;
    backup.uuid = uuid.toString();
    backup.data = *decoded;
    const QVariant created = record->value(QStringLiteral("createdDate"));
    // A missing or non-numeric date becomes 0 seconds, that is, the epoch.
    const double seconds = isNumber(created) ? created.toDouble() : 0.0;
    // Seconds are rounded to whole milliseconds: 12.3456 gives llround(12345.6) = 12346 ms. NaN or
    // infinity falls back to 0.
    backup.createdDate = QDateTime::fromMSecsSinceEpoch(
        std::isfinite(seconds) ? qint64(std::llround(seconds * 1000.0)) : 0, QTimeZone::utc());
    const QVariant chains = record->value(QStringLiteral("chainCount"));
    const QVariant timers = record->value(QStringLiteral("timerCount"));
    // The counts are accepted only as integers; a count stored as a double reads as 0.
    backup.chainCount = isInteger(chains) ? chains.toLongLong() : 0;
    backup.timerCount = isInteger(timers) ? timers.toLongLong() : 0;
    return backup;
}

// This is the inverse of fromDatabaseRecord. The date goes out as seconds with milliseconds in the
// fraction (12346 ms becomes 12.346), and the version as its integer value 0.
QVariantMap BackupModel::databaseRecord() const {
    return {
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("data"), QString::fromLatin1(data.toBase64())},
        {QStringLiteral("createdDate"), double(createdDate.toMSecsSinceEpoch()) / 1000.0},
        {QStringLiteral("chainCount"), qint64(chainCount)},
        {QStringLiteral("timerCount"), qint64(timerCount)},
        {QStringLiteral("version"), qint64(version)},
    };
}

bool BackupModel::restoreInto(FTUserDefaults& store) const {
    auto decoded = decodeKeyedArchive(data);
    if (!decoded) {
        logLine(QStringLiteral("Cannot read the backup %1: %2").arg(uuid, decoded.error()));
        return false;
    }
    // A payload whose root is not a dictionary is logged and rejected before storage is touched.
    if (decoded.value().metaType().id() != QMetaType::QVariantMap) {
        logLine(QStringLiteral("Cannot read the backup %1: its root is not a dictionary").arg(uuid));
        return false;
    }
    const QVariantMap payload = decoded.value().toMap();
    FTUserDefaultsStorage& storage = *store.storage();
    // All three list keys are written even when the payload lacks them. payload.value() then
    // passes an invalid QVariant.
    for (const QString& key : {kTimerUUIDsKey, kTimerChainsKey, kChainRepeatCountsKey})
        storage.setObject(payload.value(key), key);
    // Only prefixed entries present in the payload are set. Prefixed entries already in storage
    // but absent from the payload are not touched.
    for (auto entry = payload.begin(); entry != payload.end(); ++entry)
        if (entry.key().startsWith(kProfilePrefix)) storage.setObject(entry.value(), entry.key());
    return true;
}

bool restoreBackupWithNotifications(const BackupModel& backup, FTUserDefaults& store,
                                    const Subject<QString>& notifications) {
    notifications.send(QString::fromLatin1(kWillRestoreBackupNotification));
    const bool restored = backup.restoreInto(store);
    // This is sent whether or not the restore succeeded, so listeners always see both
    // notifications.
    notifications.send(QString::fromLatin1(kDidRestoreBackupNotification));
    return restored;
}

QString backupDateText(const QDateTime& createdDate) {
    const QLocale locale;
    const QDateTime local = createdDate.toLocalTime();
    // The medium time style: the locale's short time with seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // When the locale's short time pattern has no seconds, ":ss" goes right after the first "mm":
    // "h:mm AP" becomes "h:mm:ss AP". A pattern without "mm" is left unchanged.
    if (!timeFormat.contains(QLatin1Char('s'))) {
        const qsizetype minutes = timeFormat.indexOf(QLatin1String("mm"));
        if (minutes >= 0) timeFormat.insert(minutes + 2, QLatin1String(":ss"));
    }
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), timeFormat);
}

}  // namespace tarnwick
