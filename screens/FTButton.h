#pragma once

#include <QString>
#include <cstdint>

#include "screens/Controls.h"
#include "core/Signal.h"
#include "screens/WeakDelegate.h"

class QPauseAnimation;

namespace tarnwick {

class FTAnalytics;
class FTButton;

// Told when a duration button is held long enough to edit it.
class FTButtonDelegate {
public:
    virtual ~FTButtonDelegate() = default;
    virtual void didLongPressedOnButton(FTButton* button) = 0;
};

// One button of the dial that sends a value into the timer: a duration (seconds > 0), the
// pause button (0) or the resume button (-1). Its tag is its index in the duration table, -1
// for pause and resume. A duration button is titled by the duration rule, with "﹢" while a
// timer is on (drawn as "+" where no font has the small plus); pause and resume show an image. A tap sends `seconds` on tapSignal and logs the
// button event; a duration button held 0.7 s calls the delegate's didLongPressedOnButton
// instead. Thread: the GUI thread.
class FTButton final : public PressableButton {
    Q_OBJECT
public:
    // A button for `seconds` at `index`; the dial makes every duration button with display
    // unit 1 (seconds), pause and resume with 0.
    static FTButton* buttonWithIntervalSeconds(int32_t seconds, uint32_t displayUnit, int index,
                                               QWidget* parent = nullptr);
    // The title of a duration of `seconds`; the display unit does not change it.
    static QString titleWithInterval(int32_t seconds, uint32_t displayUnit, bool showPlus);

    int32_t seconds() const { return seconds_; }
    // Recomputes the titles only when the value changes.
    void setSeconds(int32_t seconds);
    int tag() const { return tag_; }
    uint32_t displayUnit() const { return displayUnit_; }
    bool showPlusSign() const { return showPlusSign_; }
    QString titleWithPlus() const { return titleWithPlus_; }
    QString titleWithoutPlus() const { return titleWithoutPlus_; }

    // The timer is on: duration buttons then show "﹢".
    void timerDidChange(bool timerOn);
    // With true, recomputes both titles and the accessibility texts; then shows the right one.
    void updateTitle(bool recompute);
    // What a held press does once 0.7 s have passed: tells the delegate.
    void didLongPress();

    void setDelegate(FTButtonDelegate* delegate) { delegate_.reset(delegate); }
    // Where the button's tap events are logged (none: nowhere).
    void setAnalytics(FTAnalytics* analytics) { analytics_ = analytics; }
    // Every tap, with `seconds`.
    Signal<int64_t> tapSignal() const { return taps_.signal(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FTButton(int32_t seconds, uint32_t displayUnit, int index, QWidget* parent);
    void tapped();

    int32_t seconds_;
    uint32_t displayUnit_;
    int tag_;
    bool showPlusSign_ = false;
    QString titleWithPlus_;
    QString titleWithoutPlus_;
    WeakDelegate<FTButtonDelegate> delegate_;
    FTAnalytics* analytics_ = nullptr;
    Subject<int64_t> taps_;
    QPauseAnimation* longPress_ = nullptr;  // runs while a duration button is held
    bool longPressFired_ = false;
};

}  // namespace tarnwick
