#pragma once

#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/FTTimerSnapshot.h"

namespace tarnwick {

// The quick timer dial's fixed tables and rules, free of widgets so that they can be checked
// directly. Sizes are device-independent pixels.

// Shortcut durations in seconds, three per row, in button order (mode 0).
inline constexpr std::array<int32_t, 12> kShortcutDurations = {10, 30, 100, 60, 120, 180, 240, 300, 600, 900, 1800, 3600};
// Keypad key codes, three per row, in key order (mode 1): digits, then the codes below.
inline constexpr int32_t kKeypadDoubleZero = -4;
inline constexpr int32_t kKeypadDeleteLastDigit = -3;
inline constexpr int32_t kKeypadDeleteFirstDigit = -2;
inline constexpr std::array<int32_t, 12> kKeypadKeys = {1, 2, 3, 4, 5, 6, 7, 8, 9, kKeypadDoubleZero, 0,
                                                        kKeypadDeleteLastDigit};
// Button values that are not durations: the pause and the resume button.
inline constexpr int32_t kPauseButtonSeconds = 0;
inline constexpr int32_t kResumeButtonSeconds = -1;

// The shortcut table with the overrides applied: a key whose integer value k lies in
// [0, table length) replaces entry k by its value; other keys are ignored.
std::vector<int32_t> shortcutDurationsWithOverrides(const QVariantMap& overrides);

// The keypad entry after one key: none when the key is dropped (a seventh digit; "00" on
// five or six digits; an unknown code).
std::optional<int32_t> keypadValueAfterKey(int32_t value, int32_t code);

// The title of a duration button of n seconds ("100 sec", "2 min", "1.5 hr"); "﹢" before the
// number when showPlus; empty for n <= 0.
QString durationButtonTitle(int32_t seconds, bool showPlus);

// Accessibility identifier and label of a dial button: pause, resume, or "Add …" for a
// duration.
struct FTButtonAccessibility {
    QString identifier;
    QString label;
};
FTButtonAccessibility buttonAccessibility(int32_t seconds);

// Visibility and enabled state of the control row and the keypad keys for a paused state
// (restorable), a counting-down timer and the keypad entry. Pause, resume and start share one
// place: exactly one of them is visible.
struct FTControlRow {
    bool pauseVisible = false;
    bool resumeVisible = false;
    bool startVisible = false;
    bool clearEnabled = false;
    bool startEnabled = false;
    bool keypadEnabled = false;

    bool operator==(const FTControlRow&) const = default;
};
FTControlRow controlRowFor(bool restorable, bool countingDown, int32_t keypadValue);

// The initial delay's traffic light: red on delay state 3, amber on 2, green on 1 while time
// remains; the container is hidden when no light is.
struct FTTrafficLight {
    bool red = false;
    bool amber = false;
    bool green = false;

    bool containerHidden() const { return !red && !amber && !green; }
    bool operator==(const FTTrafficLight&) const = default;
};
FTTrafficLight trafficLightFor(const FTTimerSnapshot& snapshot);

// Whether a new-feature dot for the features in `badgeMask` (promotion flags) shows at `now`
// (seconds since the reference date): only within 60 days of the promotion's start, and only
// while a promoted flag in the mask is missing from `promosShown`.
bool promotionBadgeVisible(double now, uint64_t badgeMask, uint64_t promosShown);
// Whether the settings button's new-feature dot shows at `now` (seconds since the reference
// date) with the promotions already shown (`promosShown` flags).
bool settingsBadgeVisible(double now, uint64_t promosShown);

// The dial's frames for a W × H view with `durationCount` grid buttons. Computed only from
// the size; the widgets take their frames from it.
struct FTDialLayout {
    double cellWidth = 0;   // w
    double cellHeight = 0;  // h, the button size's height
    double labelHeight = 0;  // d
    double smallHeight = 0;  // e
    double gridTop = 0;
    double gridLeft = 0;
    QRectF pauseFrame;  // pause, resume and start: over the grid's first column
    QRectF clearFrame;  // over the second column
    QRectF settingsFrame;  // over the third column
    QRectF remainingLabelFrame;
    QRectF repeatLabelFrame;
    QRectF trafficContainerFrame;
    std::array<QRectF, 3> lightFrames;  // red, amber, green, in the container's coordinates
    double durationFontSize = 0;
    double keypadFontSize = 0;
    double remainingFontSize = 0;
    double repeatFontSize = 0;

    // Grid button i of either list.
    QRectF buttonFrame(int index) const;
    double buttonCornerRadius() const;
    // Where the mode switch is centered, below the second-to-last of `durationCount` buttons.
    QPointF modeSwitchCenter(int durationCount) const;
};
FTDialLayout dialLayoutFor(double width, double height, int durationCount);

}  // namespace tarnwick
