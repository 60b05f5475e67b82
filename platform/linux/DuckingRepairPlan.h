#pragma once

#include <pulse/def.h>
#include <pulse/volume.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/linux/DuckingRecordFile.h"

namespace tarnwick {

// What the repair needs to know of another application's stream on the server (one with a
// writable volume, not of this process).
struct SeenStream {
    uint32_t index = PA_INVALID_INDEX;
    QString application;
    QString processId;
    QString group;
    pa_cvolume volume{};
};

// How a recorded stream is matched to one on the server, from the surest to the loosest.
enum class RepairMatch {
    // The same index, application and process: the stream itself.
    SameStream,
    // Another stream of the same application and process.
    SameProcess,
    // A stream of the same stream-restore group: one the server started at the lowered
    // volume it remembered for the recorded one.
    SameGroup,
};

// Whether `seen` is `recorded` (or its successor) by `match`, and still has the lowered volume.
bool matchesLowered(const DuckedStream& recorded, const SeenStream& seen, RepairMatch match);

// Whether `volume` is the one we lowered a stream to: equal, or, for a stream the server
// started with a remembered volume on another channel layout, equal at its loudest channel.
bool isLoweredVolume(const pa_cvolume& volume, const pa_cvolume& lowered);

// The volume that puts a stream now at `current` back to `recorded`'s original: that one
// itself, or on another channel layout, `current`'s balance at the original's loudest channel.
pa_cvolume volumeToPutBack(const DuckedStream& recorded, const pa_cvolume& current);

struct VolumeRepair {
    uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume{};
};

struct DuckingRepairPlan {
    // The volumes to set, one per repaired recorded stream.
    std::vector<VolumeRepair> repairs;
    // Recorded streams no longer on the server: one of their group may still start at the
    // lowered volume, and is owed the original then. A recorded stream still there with
    // another volume was changed since: that choice stays, and it is dropped.
    std::vector<DuckedStream> stillOwed;
};

// The repair of streams that a run which ended without restoring left lowered, from the
// record and the streams on the server now. A recorded stream is put back only while a
// stream still has the volume we gave it: first the stream itself, then one of the same
// application and process, then one of the same group; each seen stream serves one record.
// Pure: no server, no file. Thread: any.
DuckingRepairPlan planDuckingRepair(std::vector<DuckedStream> recorded, std::vector<SeenStream> seen);

}  // namespace tarnwick
