/*
 * Pure rules behind the quick timer dial. They turn keypad keys into an entry value, durations
 * into button titles and accessibility labels, timer and entry state into which control-row
 * buttons show, the delay state into traffic lights, and a clock time and shown-promotion flags
 * into the new-feature dot. dialLayoutFor derives every frame and font size from the view size
 * through four base lengths: cell width, cell height, label height and small height. buttonFrame
 * and modeSwitchCenter reuse those stored lengths, so they only give sensible frames on a layout
 * that dialLayoutFor filled in. Nothing here keeps state between calls.
 */
#include "screens/logic/FTDialRules.h"

#include <cmath>

#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// The new-feature dot shows until 60 days after this instant (seconds after the reference
// date), for the promotions 8 and 16.
constexpr double kBadgePromotionStart = 597704463.0;
// Sixty days of 86400 seconds each; once now passes the start plus this, no flag can show the dot.
constexpr double kBadgePromotionLength = 5184000.0;
constexpr uint64_t kBadgePromotionFlags[] = {8, 16};
// The settings dot tests flags 8 and 16 against this mask, and both bits are set in 25, so either
// promotion not yet shown keeps the dot.
constexpr uint64_t kSettingsBadgeMask = 25;

// A localization may set a unit template to "-": no unit word.
bool isNoUnit(const QString& unitTemplate) { return unitTemplate == QLatin1String("-"); }

// hours + minutes / 60 with one decimal when there are minutes, else whole hours.
FormatArgument hoursNumber(int32_t seconds, const QString& prefix) {
    const int32_t hours = seconds / 3600;
    // The minutes left over after the whole hours; the seconds are dropped. For example, 5400
    // gives 1 and 30, printed "1.5"; 3660 gives 1 + 1/60, printed "1.0" at one decimal.
    const int32_t minutes = (seconds / 60) % 60;
    if (minutes != 0)
        return formatTemplate(QStringLiteral("%@%.1lf"), {FormatArgument(prefix), FormatArgument(hours + minutes / 60.0)});
    return formatTemplate(QStringLiteral("%@%d"), {FormatArgument(prefix), FormatArgument(qint64(hours))});
}

// Durations under two minutes that are not whole minutes: 10, 30 and 100 qualify, 60 and 120 do
// not.
bool isSecondsButton(int32_t seconds) { return seconds < 120 && seconds % 60 != 0; }

}  // namespace

std::vector<int32_t> shortcutDurationsWithOverrides(const QVariantMap& overrides) {
    std::vector<int32_t> durations(kShortcutDurations.begin(), kShortcutDurations.end());
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        bool ok = false;
        // Keys are strings parsed as integers; a non-numeric key or one outside the table is
        // skipped. Keys such as "1" and "01" hit the same entry, and the later one in the map's
        // key order wins.
        const int index = it.key().toInt(&ok);
        if (!ok || index < 0 || index >= int(durations.size())) continue;
        // The value goes through a 64-bit read and is then narrowed to 32 bits.
        durations[size_t(index)] = int32_t(it.value().toLongLong());
    }
    return durations;
}

std::optional<int32_t> keypadValueAfterKey(int32_t value, int32_t code) {
    if (code >= 0 && code <= 9) {
        // After any accepted digit the value is at most 99999 · 10 + 9 = 999999, so the seventh
        // digit is refused.
        if (value > 99999) return std::nullopt;
        return value * 10 + code;
    }
    switch (code) {
        case kKeypadDoubleZero:
            // "00" needs room for two digits: 9999 becomes 999900, while 10000 is refused.
            if (value > 9999) return std::nullopt;
            return value * 100;
        case kKeypadDeleteLastDigit:
            return value / 10;
        case kKeypadDeleteFirstDigit: {
            // Finds the largest power of ten not above value, then keeps the remainder, which
            // drops the leading digit: 1234 gives magnitude 1000 and returns 234. A single digit
            // keeps magnitude 1 and returns 0.
            int32_t magnitude = 1;
            while (value / magnitude >= 10) magnitude *= 10;
            return value % magnitude;
        }
        default:
            return std::nullopt;
    }
}

QString durationButtonTitle(int32_t n, bool showPlus) {
    if (n <= 0) return QString();
    // The plus is the small form U+FE62 and goes before the number, inside the unit template.
    const QString prefix = showPlus ? QStringLiteral("\uFE62") : QString();
    if (isSecondsButton(n)) {
        const QString unit = localizedString(QStringLiteral("SimpleTimerButtonSecondsTemplate"), QStringLiteral("%@ sec"));
        const QString number = formatTemplate(QStringLiteral("%@%d"), {FormatArgument(prefix), FormatArgument(qint64(n))});
        // The unit template receives the already prefixed number as its one argument; a "-" unit
        // leaves the bare number.
        return isNoUnit(unit) ? number : formatTemplate(unit, QStringList{number});
    }
    if (n >= 3600) {
        QString unit = localizedString(QStringLiteral("SimpleTimerButtonHoursTemplate"), QStringLiteral("%@ hr"));
        // Unlike seconds and minutes, a "-" hours template falls back to the default unit instead
        // of showing a bare number.
        if (isNoUnit(unit)) unit = QStringLiteral("%@ hr");
        return formatTemplate(unit, {hoursNumber(n, prefix)});
    }
    // n is under 3600 here, so minutes is simply n / 60.
    const qint64 minutes = (n / 60) % 60;
    const qint64 seconds = n % 60;
    const QString unit = localizedString(QStringLiteral("SimpleTimerButtonMinutesTemplate"), QStringLiteral("%@ min"));
    // Leftover seconds appear only in this unit-less m:ss form: 150 gives "2:30", whereas with a
    // unit it reads "2 min".
    if (isNoUnit(unit))
        return formatTemplate(QStringLiteral("%@%d:%02d"), {FormatArgument(prefix), FormatArgument(minutes), FormatArgument(seconds)});
    return formatTemplate(unit, QStringList{formatTemplate(QStringLiteral("%@%d"), {FormatArgument(prefix), FormatArgument(minutes)})});
}

FTButtonAccessibility buttonAccessibility(int32_t n) {
    if (n == kPauseButtonSeconds)
        return {QStringLiteral("pause"), localizedString(QStringLiteral("A11yPauseTheTimer"), QStringLiteral("Pause the timer"))};
    if (n == kResumeButtonSeconds)
        return {QStringLiteral("resume"), localizedString(QStringLiteral("A11yResumeTheTimer"), QStringLiteral("Resume the timer"))};
    FTButtonAccessibility result;
    // Durations get "<n>_seconds" as their identifier; pause (0) and resume (-1) were handled
    // first with fixed names.
    result.identifier = QStringLiteral("%1_seconds").arg(n);
    if (isSecondsButton(n)) {
        result.label = formatTemplate(localizedString(QStringLiteral("A11yAddXSecondsTemplate"), QStringLiteral("Add %@ seconds")),
                                      {FormatArgument(qint64(n))});
    } else if (n >= 3600) {
        // Hours use the same one-decimal number as the button title, without the plus.
        result.label = formatTemplate(localizedString(QStringLiteral("A11yAddXHoursTemplate1"), QStringLiteral("Add %1$@ hours")),
                                      {hoursNumber(n, QString())});
    } else {
        // Only whole minutes are spoken: 150 reads "Add 2 minutes".
        result.label = formatTemplate(localizedString(QStringLiteral("A11yAddXMinutesTemplate"), QStringLiteral("Add %@ minutes")),
                                      {FormatArgument(qint64(n / 60))});
    }
    return result;
}

FTControlRow controlRowFor(bool restorable, bool countingDown, int32_t keypadValue) {
    // Start is enabled for any positive entry even while it is hidden behind pause or resume.
    const bool hasEntry = keypadValue > 0;
    FTControlRow row;
    row.startEnabled = hasEntry;
    // Counting down wins over restorable, so pause shows whenever the timer runs; only the idle
    // case lets the keypad take keys, and clear there needs an entry.
    if (countingDown) {
        row.pauseVisible = true;
        row.clearEnabled = true;
    } else if (restorable) {
        row.resumeVisible = true;
        row.clearEnabled = true;
    } else {
        row.startVisible = true;
        row.clearEnabled = hasEntry;
        row.keypadEnabled = true;
    }
    return row;
}

FTTrafficLight trafficLightFor(const FTTimerSnapshot& snapshot) {
    // Green also needs time remaining, so delay state 1 at zero remaining leaves every light off
    // and the container hidden.
    return {snapshot.delayState == 3, snapshot.delayState == 2, snapshot.delayState == 1 && snapshot.timeRemaining != 0};
}

bool promotionBadgeVisible(double now, uint64_t badgeMask, uint64_t promosShown) {
    if (now > kBadgePromotionStart + kBadgePromotionLength) return false;
    for (uint64_t flag : kBadgePromotionFlags)
        if ((flag & badgeMask) != 0 && (promosShown & flag) == 0) return true;
    return false;
}

bool settingsBadgeVisible(double now, uint64_t promosShown) {
    return promotionBadgeVisible(now, kSettingsBadgeMask, promosShown);
}

// Layout -------------------------------------------------------------------------------------

QRectF FTDialLayout::buttonFrame(int index) const {
    // Buttons run in rows of three; the 4-pixel inset on each side makes the gap between
    // neighbours. Index 4, for example, is column 1 of row 1.
    return QRectF(gridLeft + (index % 3) * cellWidth + 4, gridTop + (index / 3) * cellHeight + 4, cellWidth - 8,
                  cellHeight - 8);
}

// Half the button height rounded down, which makes the button's ends fully round.
double FTDialLayout::buttonCornerRadius() const { return std::floor((cellHeight - 8) / 2); }

QPointF FTDialLayout::modeSwitchCenter(int durationCount) const {
    // Anchors on the second-to-last button, clamped to button 0 when there are fewer than two
    // buttons; the switch sits 1.5 cell heights below that button's centre.
    const QRectF anchor = buttonFrame(std::max(durationCount - 2, 0));
    return QPointF(anchor.center().x(), anchor.center().y() + 1.5 * cellHeight);
}

FTDialLayout dialLayoutFor(double W, double H, int durationCount) {
    FTDialLayout l;
    // The cell width is a third of the view width or a fifth of its height, whichever is smaller,
    // and every other length follows from it. For 390 × 844 this gives w = min(130, 169) = 130, h
    // = 65, d = 78 and e = 31.2.
    const double w = std::min(std::round(0.333 * W), std::round(0.2 * H));
    const double h = w / 2;
    const double d = 1.2 * h;
    const double e = 0.4 * d;
    // The number of grid rows, rounded up: 12 buttons give 4 rows, 10 give 4.
    const int rows = (durationCount + 2) / 3;
    l.cellWidth = w;
    l.cellHeight = h;
    l.labelHeight = d;
    l.smallHeight = e;
    // The stack of control row, labels and grid has height 3h + e + rows·h + d and is centred
    // vertically. The grid starts below the labels (d, e) and the control row's 1.5h.
    l.gridTop = 1.5 * h + e + d + std::round((H - (3 * h + e + rows * h + d)) / 2);
    l.gridLeft = (W - 3 * w) / 2;

    // The control row has the grid's three columns: pause, resume and start share the first,
    // clear takes the second and settings the third, so the row never leaves the view.
    const double rowTop = l.gridTop - 1.5 * h;
    l.pauseFrame = QRectF(l.gridLeft + 4, rowTop, w - 8, h);
    l.clearFrame = l.pauseFrame.translated(w, 0);
    l.settingsFrame = l.clearFrame.translated(w, 0);
    // Spans the full view width and ends half a label height plus one cell height above the
    // control row.
    l.remainingLabelFrame = QRectF(0, rowTop - h - d / 2, W, d);
    l.repeatLabelFrame = QRectF((W - 8 * e) / 2, l.remainingLabelFrame.top() - e, 8 * e, e);
    l.trafficContainerFrame = QRectF(0, 0, 3 * e, e);
    l.trafficContainerFrame.moveCenter(l.repeatLabelFrame.center());
    // The lights are 0.7e squares spaced 1.2 light widths apart around the container's centre
    // (1.5e, 0.5e). Their frames are therefore in the container's own coordinates, not the view's.
    const double light = 0.7 * e;
    const QPointF center(1.5 * e, 0.5 * e);
    for (int i = 0; i < 3; ++i) {
        QRectF frame(0, 0, light, light);
        frame.moveCenter(center + QPointF((i - 1) * 1.2 * light, 0));
        l.lightFrames[size_t(i)] = frame;
    }
    l.durationFontSize = 0.18 * w;
    l.keypadFontSize = 0.22 * w;
    l.remainingFontSize = 0.75 * d;
    l.repeatFontSize = 0.8 * e;
    return l;
}

}  // namespace tarnwick
