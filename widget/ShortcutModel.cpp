/*
 * Turns a widget configuration into resolved buttons, and resolved buttons into what is drawn and
 * linked for them. fromSingle and fromHybrid both go through resolve, which fills each unset
 * parameter from the position's row of kDefaults and scales the duration to seconds. The title,
 * URL, icon name and clock-face marks are then all derived from that one WidgetButtonInfo,
 * switching on isTargetTime. The only shared state is the constant default table, and no function
 * keeps state between calls.
 */
#include "widget/ShortcutModel.h"

#include <QLatin1String>
#include <cmath>
#include <limits>
#include <numbers>

#include "widget/ShortcutStrings.h"

namespace quendle {

namespace {

// There is one row per position 0–8. The duration column is read in the button's unit, so the
// single widget's position 5 gives 300 seconds, 300 minutes (18000 s) or 300 hours, depending on
// its timeUnit. targetHour is a 24-hour value, so position 8 defaults to 22, which is shown as
// "10:00 PM".
constexpr std::array<ButtonDefaults, kHybridButtonCount> kDefaults = {{
    {FTWidgetButtonTypeDuration, 30, 6},
    {FTWidgetButtonTypeDuration, 60, 8},
    {FTWidgetButtonTypeDuration, 90, 10},
    {FTWidgetButtonTypeDuration, 120, 12},
    {FTWidgetButtonTypeDuration, 180, 14},
    {FTWidgetButtonTypeDuration, 300, 16},
    {FTWidgetButtonTypeTargetTime, 600, 18},
    {FTWidgetButtonTypeTargetTime, 1800, 20},
    {FTWidgetButtonTypeTargetTime, 3600, 22},
}};

// The product saturates instead of overflowing; configurations are range-checked before they
// get here, so only a configuration built in code can reach the limits.
qint64 saturatingProduct(qint64 value, qint64 multiplier) {
    qint64 product = 0;
    // The builtin stores the wrapped product and returns true on overflow, so the product is
    // returned only when it is exact.
    if (!__builtin_mul_overflow(value, multiplier, &product)) return product;
    // The signs of the operands decide which limit is returned. For example, −2^62 × 4 gives the
    // minimum and 2^62 × 4 gives the maximum.
    return (value < 0) != (multiplier < 0) ? std::numeric_limits<qint64>::min()
                                           : std::numeric_limits<qint64>::max();
}

// The position only picks the defaults row. The multiplier applies to whichever duration is used,
// set or default. The colour passes through untouched, so an unknown colour stays unknown here.
WidgetButtonInfo resolve(FTWidgetButtonType type, std::optional<qint64> duration, qint64 multiplier,
                         const std::optional<DateComponents>& targetTime, FTWidgetColor color,
                         int position) {
    const ButtonDefaults defaults = buttonDefaults(position);
    WidgetButtonInfo info;
    // Only Unknown falls back to the default. Any other raw value is kept, and isTargetTime treats
    // everything but TargetTime as a duration.
    info.buttonType = type == FTWidgetButtonTypeUnknown ? defaults.buttonType : type;
    info.duration = saturatingProduct(duration.value_or(defaults.duration), multiplier);
    // A set target time is used whole, even when its hour or minute is absent. Only an entirely
    // unset one takes the default hour, with no minute, which later reads as :00.
    info.targetTime = targetTime ? *targetTime : DateComponents{defaults.targetHour, std::nullopt};
    info.color = color;
    return info;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

qint64 durationUnitMultiplier(FTDurationUnit unit) {
    switch (unit) {
        case FTDurationUnitMinutes:
            return 60;
        case FTDurationUnitHours:
            return 3600;
        default:
            return 1;
    }
}

ButtonDefaults buttonDefaults(int position) {
    // Out-of-range positions clamp to the nearest end, so −1 reads row 0 and 12 reads row 8, and
    // at() cannot throw.
    return kDefaults.at(std::size_t(std::clamp(position, 0, kHybridButtonCount - 1)));
}

WidgetButtonInfo WidgetButtonInfo::fromSingle(const FTSingleShortcutConfigurationIntent& intent) {
    return resolve(intent.buttonType, intent.duration, durationUnitMultiplier(intent.timeUnit),
                   intent.targetTime, intent.color, kSingleWidgetPosition);
}

WidgetButtonInfo WidgetButtonInfo::fromHybrid(const FTHybridShortcutConfigurationIntent& intent,
                                              int position) {
    // The clamping is the same as in buttonDefaults, so the button that is read and the defaults
    // row always share an index.
    const FTHybridButtonParameters& button =
        intent.buttons.at(std::size_t(std::clamp(position, 0, kHybridButtonCount - 1)));
    // Hybrid durations are already in seconds, hence the multiplier of 1. The hybrid configuration
    // has no colour, so blue is fixed.
    return resolve(button.type, button.duration, 1, button.targetTime, FTWidgetColorBlue, position);
}

QString durationTitle(qint64 seconds, const ShortcutStrings& strings) {
    // The order of the tests matters: 90 is not whole minutes, giving "90 sec"; 7200 is whole
    // hours, giving "2 hr"; 120 falls through to "2 min".
    if (seconds % 60 != 0) {
        return strings.fill(QStringLiteral("SimpleTimerButtonSecondsTemplate"),
                            QStringLiteral("%@ sec"), QString::number(seconds));
    }
    if (seconds % 3600 == 0) {
        return strings.fill(QStringLiteral("SimpleTimerButtonHoursTemplate"),
                            QStringLiteral("%@ hr"), QString::number(seconds / 3600));
    }
    return strings.fill(QStringLiteral("SimpleTimerButtonMinutesTemplate"),
                        QStringLiteral("%@ min"), QString::number(seconds / 60));
}

QString targetTimeTitle(const DateComponents& time) {
    const qint64 hour = time.hour.value_or(0);
    const qint64 minute = time.minute.value_or(0);
    // Hour 0 shows as 12 AM, 12 as 12 PM and 16 as 4 PM.
    const qint64 shownHour = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    // The minute is zero-padded to two digits, so hour 7, minute 5 shows as "7:05 AM".
    return QStringLiteral("%1:%2 %3")
        .arg(shownHour)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QLatin1String("AM") : QLatin1String("PM"));
}

QString WidgetButtonInfo::title(const ShortcutStrings& strings) const {
    return isTargetTime() ? targetTimeTitle(targetTime) : durationTitle(duration, strings);
}

QString WidgetButtonInfo::url() const {
    if (isTargetTime()) {
        // Unlike the title, the link keeps the 24-hour hour and the unpadded minute, for example
        // "16:5".
        return QStringLiteral("ovrintalvano://settargettime/%1:%2")
            .arg(targetTime.hour.value_or(0))
            .arg(targetTime.minute.value_or(0));
    }
    // The duration here is in seconds after unit scaling, so 5 minutes links as 300.
    return QStringLiteral("ovrintalvano://setseconds/%1").arg(duration);
}

QString WidgetButtonInfo::iconName() const {
    return isTargetTime() ? QStringLiteral("clock") : QStringLiteral("timer");
}

std::vector<MarkView> clockFaceMarks(const WidgetButtonInfo& info) {
    std::vector<MarkView> marks;
    // Ticks are spaced 30° apart, starting at (0 − 3) × 30 = −90°. The thicker ticks at every
    // third i fall on the four quarter positions.
    for (int i = 0; i < 12; ++i)
        marks.push_back(
            {radians((i - 3) * 30.0), i % 3 == 0 ? 2.0 : 0.5, 4, MarkView::Tint::Primary});

    std::optional<double> hourDegrees;
    std::optional<double> minuteDegrees;
    if (info.isTargetTime()) {
        const qint64 hour = info.targetTime.hour.value_or(0);
        const qint64 minute = info.targetTime.minute.value_or(0);
        // Hour 16 gives 480°, which the rotation wraps to the 4 o'clock position. A component
        // equal to 0 draws no mark.
        if (hour != 0) hourDegrees = double(hour) / 12.0 * 360.0;
        if (minute != 0) minuteDegrees = double(minute) / 60.0 * 360.0;
    } else {
        const qint64 n = info.duration;
        // Whole hours are truncated toward zero. For 5400 s the hour mark is 1 h at 30°, and
        // minutes = 90 % 60 = 30, which gives 180°.
        if (n >= 3600 || n <= -3600) hourDegrees = double(n / 3600) / 12.0 * 360.0;
        const qint64 minutes = (n / 60) % 60;
        if (minutes != 0) minuteDegrees = double(minutes) / 60.0 * 360.0;
    }
    // The hand marks are pushed after the ticks, so they paint over them. The hour mark is wider
    // and shorter than the minute mark.
    if (hourDegrees) marks.push_back({radians(*hourDegrees), 5, 10, MarkView::Tint::Red});
    if (minuteDegrees) marks.push_back({radians(*minuteDegrees), 2, 12, MarkView::Tint::Red});
    return marks;
}

}  // namespace quendle
