#pragma once

#include <pulse/def.h>
#include <pulse/volume.h>

#include <QString>
#include <cstdint>
#include <vector>

namespace tarnwick {

// Another application's stream (sink input) that the ducker lowered, as kept on record.
struct DuckedStream {
    // The server's index of the stream; PA_INVALID_INDEX when the record did not say.
    uint32_t index = PA_INVALID_INDEX;
    // application.name and application.process.id of the stream's properties.
    QString application;
    QString processId;
    QString media;
    // The key the server's stream-restore module keeps the stream's volume under, from its
    // media role, application id, application name or media name ("role:music"); empty when
    // the stream had none of them.
    QString group;
    // The mixer volume before lowering, and the one it was lowered to (same channel count).
    pa_cvolume original{};
    pa_cvolume ducked{};
};

// What the record holds: who wrote it, the streams lowered or being put back, and the
// lowered streams that ended while lowered (the server may start their group's next stream
// at the lowered volume it remembered).
struct DuckingRecord {
    // Process id of the writer; -1 when unknown.
    qint64 owner = -1;
    std::vector<DuckedStream> lowered;
    std::vector<DuckedStream> gone;

    bool isEmpty() const { return lowered.empty() && gone.empty(); }
};

// The record file of lowered streams, a small JSON document:
//   {"owner": PID, "streams": [{"index", "application", "pid", "media", "group",
//                               "original": [channel volumes], "ducked": [...], "gone": true?}]}
// Written atomically (a temporary file renamed over the old one), so a crash at any moment
// leaves either the old record or the new one. Reads and writes no sound server.
// Thread: any; one writer at a time per path.
class DuckingRecordFile {
public:
    explicit DuckingRecordFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    bool exists() const;

    // The record as written. A missing, unreadable or damaged file is an empty record with
    // an unknown owner; an entry whose volumes are missing, out of range or of different
    // channel counts is left out.
    DuckingRecord load() const;
    // Replaces the file with `record`, or removes it when the record is empty. False with a
    // readable `error` when it cannot be written; the old file, if any, is then unchanged.
    bool save(const DuckingRecord& record, QString* error) const;
    void remove() const;

private:
    QString path_;
};

}  // namespace tarnwick
