#pragma once

#include <QDateTime>
#include <vector>

#include "widget/ShortcutModel.h"

namespace quendle {

// One timeline entry: the instant it stands for and the configuration it draws.
template <typename Intent>
struct ShortcutEntry {
    QDateTime date;
    Intent configuration;
};
using SingleShortcutEntry = ShortcutEntry<FTSingleShortcutConfigurationIntent>;
using HybridShortcutEntry = ShortcutEntry<FTHybridShortcutConfigurationIntent>;

// "At end": no refresh is scheduled; the host rebuilds the timeline when the configuration
// changes.
enum class TimelineReloadPolicy { AtEnd };

template <typename Intent>
struct ShortcutTimeline {
    std::vector<ShortcutEntry<Intent>> entries;
    TimelineReloadPolicy policy = TimelineReloadPolicy::AtEnd;
};

// The entries a host asks for. Timelines are static: one entry, changed only with the
// configuration. `now` is passed in; the providers never read the clock. Stateless.
template <typename Intent>
struct ShortcutProvider {
    // A newly created configuration, every parameter unset, so each button shows its defaults.
    static ShortcutEntry<Intent> placeholder(const QDateTime& now) { return {now, Intent{}}; }
    static ShortcutEntry<Intent> snapshot(const Intent& configuration, const QDateTime& now) {
        return {now, configuration};
    }
    static ShortcutTimeline<Intent> timeline(const Intent& configuration, const QDateTime& now) {
        return {{{now, configuration}}, TimelineReloadPolicy::AtEnd};
    }
};
using SingleShortcutProvider = ShortcutProvider<FTSingleShortcutConfigurationIntent>;
using HybridShortcutProvider = ShortcutProvider<FTHybridShortcutConfigurationIntent>;

}  // namespace quendle
