#include "platform/linux/DuckingRecordFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <optional>

namespace tarnwick {

namespace {

QJsonArray volumeToJson(const pa_cvolume& volume) {
    QJsonArray channels;
    for (unsigned i = 0; i < volume.channels; ++i) channels.append(qint64(volume.values[i]));
    return channels;
}

std::optional<pa_cvolume> volumeFromJson(const QJsonValue& value) {
    const QJsonArray channels = value.toArray();
    if (channels.isEmpty() || channels.size() > qsizetype(PA_CHANNELS_MAX)) return std::nullopt;
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = uint8_t(channels.size());
    for (int i = 0; i < channels.size(); ++i) {
        const qint64 v = channels[i].toInteger(-1);
        if (v < 0 || v > qint64(PA_VOLUME_MAX)) return std::nullopt;
        volume.values[i] = pa_volume_t(v);
    }
    return volume;
}

QJsonObject streamToJson(const DuckedStream& stream, bool gone) {
    QJsonObject entry;
    entry.insert(QStringLiteral("index"), qint64(stream.index));
    entry.insert(QStringLiteral("application"), stream.application);
    entry.insert(QStringLiteral("pid"), stream.processId);
    entry.insert(QStringLiteral("media"), stream.media);
    entry.insert(QStringLiteral("group"), stream.group);
    entry.insert(QStringLiteral("original"), volumeToJson(stream.original));
    entry.insert(QStringLiteral("ducked"), volumeToJson(stream.ducked));
    if (gone) entry.insert(QStringLiteral("gone"), true);
    return entry;
}

std::optional<DuckedStream> streamFromJson(const QJsonObject& entry) {
    const auto original = volumeFromJson(entry.value(QStringLiteral("original")));
    const auto ducked = volumeFromJson(entry.value(QStringLiteral("ducked")));
    if (!original || !ducked || original->channels != ducked->channels) return std::nullopt;
    DuckedStream stream;
    stream.index = uint32_t(entry.value(QStringLiteral("index")).toInteger(PA_INVALID_INDEX));
    stream.application = entry.value(QStringLiteral("application")).toString();
    stream.processId = entry.value(QStringLiteral("pid")).toString();
    stream.media = entry.value(QStringLiteral("media")).toString();
    stream.group = entry.value(QStringLiteral("group")).toString();
    stream.original = *original;
    stream.ducked = *ducked;
    return stream;
}

}  // namespace

bool DuckingRecordFile::exists() const { return QFile::exists(path_); }

DuckingRecord DuckingRecordFile::load() const {
    DuckingRecord record;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return record;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    record.owner = json.value(QStringLiteral("owner")).toInteger(-1);
    for (const QJsonValue& value : json.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject entry = value.toObject();
        const auto stream = streamFromJson(entry);
        if (!stream) continue;
        (entry.value(QStringLiteral("gone")).toBool() ? record.gone : record.lowered).push_back(*stream);
    }
    return record;
}

bool DuckingRecordFile::save(const DuckingRecord& record, QString* error) const {
    if (record.isEmpty()) {
        remove();
        return true;
    }
    QJsonArray streams;
    for (const DuckedStream& stream : record.lowered) streams.append(streamToJson(stream, false));
    for (const DuckedStream& stream : record.gone) streams.append(streamToJson(stream, true));
    QJsonObject json;
    json.insert(QStringLiteral("owner"), record.owner);
    json.insert(QStringLiteral("streams"), streams);
    QSaveFile file(path_);
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) >= 0 &&
        file.commit())
        return true;
    if (error) *error = file.errorString();
    return false;
}

void DuckingRecordFile::remove() const { QFile::remove(path_); }

}  // namespace tarnwick
