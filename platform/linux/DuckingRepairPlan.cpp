#include "platform/linux/DuckingRepairPlan.h"

#include <algorithm>

namespace tarnwick {

bool isLoweredVolume(const pa_cvolume& volume, const pa_cvolume& lowered) {
    if (volume.channels == lowered.channels) return pa_cvolume_equal(&volume, &lowered) != 0;
    return pa_cvolume_max(&volume) == pa_cvolume_max(&lowered);
}

bool matchesLowered(const DuckedStream& recorded, const SeenStream& seen, RepairMatch match) {
    const bool same = match == RepairMatch::SameGroup
                          ? !seen.group.isEmpty() && seen.group == recorded.group
                          : seen.application == recorded.application && seen.processId == recorded.processId &&
                                (match == RepairMatch::SameProcess || seen.index == recorded.index);
    return same && isLoweredVolume(seen.volume, recorded.ducked);
}

pa_cvolume volumeToPutBack(const DuckedStream& recorded, const pa_cvolume& current) {
    if (recorded.original.channels == current.channels) return recorded.original;
    pa_cvolume volume = current;
    pa_cvolume_scale(&volume, pa_cvolume_max(&recorded.original));
    return volume;
}

DuckingRepairPlan planDuckingRepair(std::vector<DuckedStream> recorded, std::vector<SeenStream> seen) {
    DuckingRepairPlan plan;
    const std::vector<SeenStream> allSeen = seen;
    for (RepairMatch match : {RepairMatch::SameStream, RepairMatch::SameProcess, RepairMatch::SameGroup}) {
        for (auto entry = recorded.begin(); entry != recorded.end();) {
            auto found = std::find_if(seen.begin(), seen.end(),
                                      [&](const SeenStream& s) { return matchesLowered(*entry, s, match); });
            if (found == seen.end()) {
                ++entry;
                continue;
            }
            plan.repairs.push_back({found->index, volumeToPutBack(*entry, found->volume)});
            seen.erase(found);
            entry = recorded.erase(entry);
        }
    }
    for (const DuckedStream& entry : recorded) {
        const bool stillThere = std::any_of(allSeen.begin(), allSeen.end(), [&](const SeenStream& s) {
            return s.index == entry.index && s.application == entry.application && s.processId == entry.processId;
        });
        if (!stillThere) plan.stillOwed.push_back(entry);
    }
    return plan;
}

}  // namespace tarnwick
