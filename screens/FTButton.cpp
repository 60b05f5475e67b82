/*
 * Builds the dial's value buttons and tells a tap apart from a held press. On a button with an
 * index, a press starts a 0.7 s pause animation. If it finishes while the button is still down,
 * the press is cancelled, the delegate is told, and the release that follows is swallowed. A plain
 * click sends the button's seconds on its subject and logs an analytics event. Both titles are
 * computed together, so timerDidChange only swaps them.
 */
#include "screens/FTButton.h"

#include <QMouseEvent>
#include <QPauseAnimation>

#include "core/analytics/FTAnalytics.h"
#include "screens/logic/FTDialRules.h"

namespace tarnwick {

namespace {
constexpr int kLongPressMs = 700;
}

FTButton* FTButton::buttonWithIntervalSeconds(int32_t seconds, uint32_t displayUnit, int index, QWidget* parent) {
    return new FTButton(seconds, displayUnit, index, parent);
}

QString FTButton::titleWithInterval(int32_t seconds, uint32_t, bool showPlus) {
    return durationButtonTitle(seconds, showPlus);
}

FTButton::FTButton(int32_t seconds, uint32_t displayUnit, int index, QWidget* parent)
    : PressableButton(parent), seconds_(seconds), displayUnit_(displayUnit), tag_(index) {
    if (seconds == kPauseButtonSeconds) setIconKind(IconKind::Pause);
    if (seconds == kResumeButtonSeconds) setIconKind(IconKind::Resume);
    // Only buttons with an index of 0 or more get the timer. Pause and resume, built with -1,
    // never long-press.
    if (index >= 0) {
        // Held without moving: the press turns into a long press after 0.7 s.
        longPress_ = new QPauseAnimation(kLongPressMs, this);
        connect(longPress_, &QAbstractAnimation::finished, this, [this] {
            // The button may have been released or dragged off while the timer ran.
            if (!isDown()) return;
            longPressFired_ = true;
            // The choices cover the dial: the button will not see its release.
            resetPress();
            didLongPress();
        });
    }
    connect(this, &QAbstractButton::clicked, this, &FTButton::tapped);
    updateTitle(true);
}

void FTButton::setSeconds(int32_t seconds) {
    if (seconds == seconds_) return;
    seconds_ = seconds;
    updateTitle(true);
}

void FTButton::timerDidChange(bool timerOn) {
    // Pause (0) and resume (-1) never show the plus. For duration buttons, only a real change of
    // the flag retitles.
    const bool show = timerOn && seconds_ > 0;
    if (show == showPlusSign_) return;
    showPlusSign_ = show;
    updateTitle(false);
}

void FTButton::updateTitle(bool recompute) {
    if (recompute) {
        titleWithoutPlus_ = titleWithInterval(seconds_, displayUnit_, false);
        titleWithPlus_ = titleWithInterval(seconds_, displayUnit_, true);
        const FTButtonAccessibility a11y = buttonAccessibility(seconds_);
        setObjectName(a11y.identifier);
        setAccessibleName(a11y.label);
    }
    // A button with an icon keeps no text.
    if (!iconKind()) setText(showPlusSign_ ? titleWithPlus_ : titleWithoutPlus_);
}

void FTButton::didLongPress() {
    if (auto* delegate = delegate_.get()) delegate->didLongPressedOnButton(this);
}

void FTButton::mousePressEvent(QMouseEvent* event) {
    longPressFired_ = false;
    PressableButton::mousePressEvent(event);
    // Starts only if the base class accepted the press and set the button down.
    if (longPress_ && isDown()) longPress_->start();
}

void FTButton::mouseReleaseEvent(QMouseEvent* event) {
    if (longPress_) longPress_->stop();
    if (longPressFired_) {
        // The press was a long press: it is not also a tap.
        longPressFired_ = false;
        event->accept();
        return;
    }
    PressableButton::mouseReleaseEvent(event);
}

void FTButton::tapped() {
    taps_.send(seconds_);
    if (!analytics_) return;
    // For example, 90 logs 90_sec. Pause is recognised by its fixed seconds, and any other value
    // that is not positive logs resume.
    const QString label = seconds_ > 0                       ? QStringLiteral("%1_sec").arg(seconds_)
                          : seconds_ == kPauseButtonSeconds ? QStringLiteral("pause")
                                                            : QStringLiteral("resume");
    analytics_->logEventWithID(AnalyticsEvent::Button, label, false);
}

}  // namespace tarnwick
