#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

namespace quendle {

class ShortcutStrings;

// What a button starts. Raw values are what the configurations store.
enum FTWidgetButtonType : qint64 {
    FTWidgetButtonTypeUnknown = 0,  // not set: the position's default type is used
    FTWidgetButtonTypeDuration = 1,
    FTWidgetButtonTypeTargetTime = 2,
};

// The unit of the single widget's duration. Raw values are what the configuration stores.
enum FTDurationUnit : qint64 {
    FTDurationUnitUnknown = 0,  // counts as seconds
    FTDurationUnitSeconds = 1,
    FTDurationUnitMinutes = 2,
    FTDurationUnitHours = 3,
};

// The single widget's colour. Raw values are what the configuration stores.
enum FTWidgetColor : qint64 {
    FTWidgetColorUnknown = 0,  // shows orange
    FTWidgetColorBlue = 1,
    FTWidgetColorGreen = 2,
    FTWidgetColorOrange = 3,
    FTWidgetColorPink = 4,
    FTWidgetColorPurple = 5,
    FTWidgetColorRed = 6,
};

inline constexpr qint64 kLastButtonType = FTWidgetButtonTypeTargetTime;
inline constexpr qint64 kLastDurationUnit = FTDurationUnitHours;
inline constexpr qint64 kLastWidgetColor = FTWidgetColorRed;

// Seconds per unit: 1, 1, 60, 3600; an unknown raw value counts as seconds.
qint64 durationUnitMultiplier(FTDurationUnit unit);

// A clock time as the configuration sheet gives it: only hour and minute are used, either may
// be absent (an absent component reads as 0).
struct DateComponents {
    std::optional<qint64> hour;
    std::optional<qint64> minute;
    bool operator==(const DateComponents&) const = default;
};

// The single widget's configuration. Every parameter may be unset.
struct FTSingleShortcutConfigurationIntent {
    FTWidgetButtonType buttonType = FTWidgetButtonTypeUnknown;
    std::optional<qint64> duration;  // counted in timeUnit
    FTDurationUnit timeUnit = FTDurationUnitUnknown;
    std::optional<DateComponents> targetTime;
    FTWidgetColor color = FTWidgetColorUnknown;
    bool operator==(const FTSingleShortcutConfigurationIntent&) const = default;
};

// One button of the hybrid widget: button<k>Type, button<k>Duration (seconds) and
// button<k>TargetTime for k = 1…9.
struct FTHybridButtonParameters {
    FTWidgetButtonType type = FTWidgetButtonTypeUnknown;
    std::optional<qint64> duration;  // seconds
    std::optional<DateComponents> targetTime;
    bool operator==(const FTHybridButtonParameters&) const = default;
};

inline constexpr int kHybridButtonCount = 9;

// The hybrid widget's configuration: nine buttons, no colour and no unit.
struct FTHybridShortcutConfigurationIntent {
    std::array<FTHybridButtonParameters, kHybridButtonCount> buttons;
    bool operator==(const FTHybridShortcutConfigurationIntent&) const = default;
};

// The defaults of positions 0–8, used for every parameter that is not set. The hybrid widget's
// button k is position k − 1; the single widget is always position 5.
struct ButtonDefaults {
    FTWidgetButtonType buttonType;
    qint64 duration;  // in the button's unit
    qint64 targetHour;
};
inline constexpr int kSingleWidgetPosition = 5;
ButtonDefaults buttonDefaults(int position);

// One button, resolved from a configuration for drawing and linking. All parameters are
// resolved whatever the type; only those the type needs are shown and linked.
struct WidgetButtonInfo {
    FTWidgetButtonType buttonType = FTWidgetButtonTypeDuration;
    qint64 duration = 0;  // seconds
    DateComponents targetTime;
    FTWidgetColor color = FTWidgetColorUnknown;
    bool operator==(const WidgetButtonInfo&) const = default;

    static WidgetButtonInfo fromSingle(const FTSingleShortcutConfigurationIntent& intent);
    // `position` 0–8.
    static WidgetButtonInfo fromHybrid(const FTHybridShortcutConfigurationIntent& intent,
                                       int position);

    bool isTargetTime() const { return buttonType == FTWidgetButtonTypeTargetTime; }
    // "90 sec", "2 min", "2 hr" from the string tables for durations; "4:00 PM" for clock times.
    QString title(const ShortcutStrings& strings) const;
    // "ovrintalvano://setseconds/300" or "ovrintalvano://settargettime/7:5".
    QString url() const;
    // The system image's name: "timer" for durations (and an unset type), "clock" for times.
    QString iconName() const;
};

// The duration title alone: the seconds template unless n is a whole number of minutes, then
// the hours template when n is a whole number of hours, else the minutes template.
QString durationTitle(qint64 seconds, const ShortcutStrings& strings);
// 12-hour clock text: "12:05 AM", "4:00 PM".
QString targetTimeTitle(const DateComponents& time);

// A bar drawn at the top of the clock face's square and turned about its centre.
struct MarkView {
    double angle = 0;   // radians, clockwise from 12 o'clock
    double width = 0;   // device-independent pixels
    double length = 0;  // device-independent pixels
    enum class Tint { Primary, Red } color = Tint::Primary;
};

// The marks of the clock face behind the single widget's button: twelve hour ticks, then the
// red hour mark and the red minute mark where the button's value has them.
std::vector<MarkView> clockFaceMarks(const WidgetButtonInfo& info);

}  // namespace quendle
