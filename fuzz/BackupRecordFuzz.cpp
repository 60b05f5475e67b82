// A backup record as the backup service returns it (JSON under users/<uid>/backups/<uuid>):
// read into a backup, and its payload decoded as a restore would.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

#include "backup/BackupModel.h"
#include "backup/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return 0;
    const auto backup = tarnwick::BackupModel::fromDatabaseRecord(document.object().toVariantMap());
    if (!backup) return 0;
    (void)backup->databaseRecord();
    (void)tarnwick::decodeKeyedArchive(backup->data);
    return 0;
}
