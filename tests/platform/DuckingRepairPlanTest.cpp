// The repair of streams a killed run left lowered: which stream on the server gets which
// volume back, and which recorded streams stay owed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/DuckingRepairPlan.h"

using namespace tarnwick;

namespace {

using Channels = std::vector<pa_volume_t>;

// Sets only the listed channels; the rest keep what pa_cvolume_init gives them.
pa_cvolume volumeOf(const Channels& channels) {
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = uint8_t(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) volume.values[i] = channels[i];
    return volume;
}

// Each lowered channel is a third of the original, rounded: 52000 gives 17333 and 40000 gives
// 13333.
const Channels kMusicOriginal{52000, 40000};
const Channels kMusicLowered{17333, 13333};

// By default a Music stream lowered to a third; media is left empty.
DuckedStream recorded(uint32_t index, const char* application, const char* pid, const char* group,
                      const Channels& original = kMusicOriginal, const Channels& lowered = kMusicLowered) {
    DuckedStream s;
    s.index = index;
    s.application = QString::fromUtf8(application);
    s.processId = QString::fromUtf8(pid);
    s.group = QString::fromUtf8(group);
    s.original = volumeOf(original);
    s.ducked = volumeOf(lowered);
    return s;
}

SeenStream seen(uint32_t index, const char* application, const char* pid, const char* group,
                const Channels& volume = kMusicLowered) {
    return {index, QString::fromUtf8(application), QString::fromUtf8(pid), QString::fromUtf8(group), volumeOf(volume)};
}

// A comparable copy of VolumeRepair with its channels in a vector, so EXPECT_EQ can compare rows
// and print them through operator<<.
struct Repair {
    uint32_t index;
    Channels volume;
    bool operator==(const Repair&) const = default;
};

// Prints, for example, "#12 to 52000" in failure messages.
std::ostream& operator<<(std::ostream& out, const Repair& repair) {
    out << "#" << repair.index << " to";
    for (pa_volume_t v : repair.volume) out << " " << v;
    return out;
}

struct Case {
    const char* name;
    std::vector<DuckedStream> record;
    std::vector<SeenStream> onServer;
    std::vector<Repair> repairs;
    // Indices of the recorded streams that stay owed.
    std::vector<uint32_t> owed;
};

TEST(DuckingRepairPlanTest, PutsBackOnlyWhatStillHasTheLoweredVolume) {
    // Going by these rows, a stream with another channel count counts as lowered when its loudest
    // channel equals the recorded lowered loudest: 17333 matches and 17000 does not. It is then
    // scaled so its loudest reaches the original's loudest: {18000, 9000, 6000} times 54000 /
    // 18000 = 3 gives {54000, 27000, 18000}. In the "surest match" row each seen stream pairs with
    // the recorded stream of its own index, and repairs come out in record order, 12 then 10.
    const Case cases[] = {
        {"the stream itself, still lowered",
         {recorded(10, "Music", "100", "role:music")},
         {seen(10, "Music", "100", "role:music")},
         {{10, kMusicOriginal}},
         {}},
        {"turned up by the user meanwhile: that choice stays and nothing is owed",
         {recorded(10, "Music", "100", "role:music")},
         {seen(10, "Music", "100", "role:music", {45000, 45000})},
         {},
         {}},
        {"a new stream of the same process, still lowered",
         {recorded(10, "Music", "100", "role:music")},
         {seen(11, "Music", "100", "role:music")},
         {{11, kMusicOriginal}},
         {}},
        {"a new process of the same group started at the remembered lowered volume",
         {recorded(10, "Music", "100", "role:music")},
         {seen(12, "Music", "200", "role:music")},
         {{12, kMusicOriginal}},
         {}},
        {"the same group at another volume: owed until a lowered one is seen",
         {recorded(10, "Music", "100", "role:music")},
         {seen(12, "Music", "200", "role:music", {40000, 40000})},
         {},
         {10}},
        {"nothing on the server: owed",
         {recorded(10, "Music", "100", "role:music")},
         {},
         {},
         {10}},
        {"streams without a group never match each other by group",
         {recorded(10, "Music", "100", "")},
         {seen(12, "Radio", "200", "")},
         {},
         {10}},
        {"an index taken by another application is not the recorded stream",
         {recorded(10, "Music", "100", "role:music")},
         {seen(10, "Radio", "300", "role:radio")},
         {},
         {10}},
        {"another channel layout: its own balance at the original's loudest channel",
         {recorded(10, "Music", "100", "role:music")},
         {seen(12, "Music", "200", "role:music", {17333})},
         {{12, {52000}}},
         {}},
        {"another channel layout keeps its balance, scaled to the original's loudest channel",
         {recorded(10, "Music", "100", "role:music", {54000, 30000}, {18000, 10000})},
         {seen(12, "Music", "200", "role:music", {18000, 9000, 6000})},
         {{12, {54000, 27000, 18000}}},
         {}},
        {"another channel layout at another loudness is not the lowered volume",
         {recorded(10, "Music", "100", "role:music")},
         {seen(12, "Music", "200", "role:music", {17000})},
         {},
         {10}},
        {"the surest match first: each stream of a process gets its own original back",
         {recorded(12, "Music", "100", "role:music", {30000, 30000}, kMusicLowered),
          recorded(10, "Music", "100", "role:music", kMusicOriginal, kMusicLowered)},
         {seen(10, "Music", "100", "role:music"), seen(12, "Music", "100", "role:music")},
         {{12, {30000, 30000}}, {10, kMusicOriginal}},
         {}},
        {"one stream on the server serves one record: the other stays owed",
         {recorded(10, "Music", "100", "role:music"), recorded(11, "Music", "101", "role:music")},
         {seen(12, "Music", "200", "role:music")},
         {{12, kMusicOriginal}},
         {11}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row is planned on its own, so no state carries from one row to the next.
        const DuckingRepairPlan plan = planDuckingRepair(row.record, row.onServer);
        std::vector<Repair> repairs;
        // Repairs are converted in the plan's order, so the order is checked along with the
        // volumes.
        for (const VolumeRepair& r : plan.repairs)
            repairs.push_back({r.index, Channels(r.volume.values, r.volume.values + r.volume.channels)});
        EXPECT_EQ(repairs, row.repairs);
        std::vector<uint32_t> owed;
        // Owed streams are compared by index only, and in order.
        for (const DuckedStream& s : plan.stillOwed) owed.push_back(s.index);
        EXPECT_EQ(owed, row.owed);
    }
}

}  // namespace
