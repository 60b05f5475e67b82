#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "screens/Controls.h"
#include "screens/FTButton.h"
#include "screens/logic/FTDialRules.h"
#include "screens/logic/FTQuickTimer.h"
#include "core/Signal.h"
#include "screens/Theme.h"

class QLabel;
class QVariantAnimation;

namespace tarnwick {

// A tap that carries nothing but the fact.
using Tap = std::monostate;

// The quick timer's whole content: the remaining-time label, the repeat label, the initial
// delay's traffic light, the control row (pause, resume, start, clear, settings), the grid of
// twelve duration buttons or twelve keypad keys, the mode switch and the
// notification-promotion button. Taps become values on buttonTaps (the timer's input); the
// keypad entry is kept in the quick timer (the global store's in-memory entry); the mode in
// quickTimerInputMode. The screen binds the labels, the traffic light and the control row.
//
// Layout follows the view's size only (device-independent pixels) and is redone when the
// size changes. Colours follow the palette (light or dark). Haptic feedback has no desktop
// counterpart and is left out. Thread: the GUI thread.
class FTDialView final : public QWidget {
    Q_OBJECT
public:
    FTDialView(std::shared_ptr<FTQuickTimer> quickTimer, FTButtonDelegate* buttonDelegate, QWidget* parent = nullptr);
    ~FTDialView() override;

    // Values of every duration, pause and resume button tap.
    Signal<int64_t> buttonTaps() const { return buttonTaps_; }
    Signal<Tap> startButtonTapSig() const { return startTaps_.signal(); }
    Signal<Tap> settingsButtonTap() const { return settingsTaps_.signal(); }
    Signal<Tap> notificationPromoButtonTapped() const { return promoTaps_.signal(); }

    // The duration buttons, in table order.
    const QList<FTButton*>& allTimeButtons() const { return allSecondButtons_; }
    // The keypad keys, in table order; each key's "tag" property is its key code.
    const QList<PressableButton*>& allKeyPadButtons() const { return allKeyPadButtons_; }

    // The control row and the keypad keys for a paused state, a counting-down timer and the
    // keypad entry.
    void setTimerRestorable(bool restorable, bool countingDown, int32_t keypadValue);
    // Mode 0 shows the duration buttons (titled from the table with overrides), mode 1 the
    // keypad; other values change nothing.
    void updateButtons(uint64_t mode);
    // A keypad key code (digit, "00", "⌫", "⌦"): applied to the entry in keypad mode while the
    // keys are enabled, else dropped.
    void keypadEventReceived(int32_t code);
    void keypadButtonTapped(PressableButton* key);
    // Presses start when it is visible and enabled.
    void startTimerIfApplicable();
    // Stops the timer (as the pause button), forgets a paused one and empties the entry.
    void didTapClearButton();
    bool isInKeypadMode() const;
    void setNotificationPromoButtonHidden(bool hidden);
    // The bounce of the remaining time after a tap.
    void animateRemainingLabel();
    // Recolours everything for the appearance the palette shows; `theme` is not otherwise used.
    void updateColorsWithTheme(uint64_t theme);
    // The remaining time is drawn in the running blue while a timer is on, else gray.
    void setRemainingLabelRunning(bool running);
    void setTrafficLight(const FTTrafficLight& light);
    // One grid cell (w × h).
    QSizeF buttonSize() const;
    void setupA11y();

    FitLabel* remainingLabel() const { return remainingLabel_; }
    FitLabel* repeatLabel() const { return repeatLabel_; }
    FTButton* pauseButton() const { return pauseButton_; }
    FTButton* resumeButton() const { return resumeButton_; }
    PressableButton* clearButton() const { return clearButton_; }
    PressableButton* startButton() const { return startButton_; }
    PressableButton* settingsButton() const { return settingsButton_; }
    PressableButton* notificationPromoButton() const { return notificationPromoButton_; }
    SegmentedControl* segmentedControl() const { return segmentedControl_; }
    QWidget* trafficLabelContainer() const { return trafficLabelContainer_; }
    // Red, amber, green.
    const std::array<RoundView*, 3>& trafficLights() const { return trafficLights_; }
    const FTDialLayout& lastLayout() const { return lastLayout_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildKeypad();
    void buildLabels();
    void buildControlRow();
    void buildDurationButtons(FTButtonDelegate* buttonDelegate);
    void layoutForSize(const QSizeF& size);
    void updateSettingsBadge();

    const std::shared_ptr<FTQuickTimer> quickTimer_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;

    QList<FTButton*> allSecondButtons_;
    QList<PressableButton*> allKeyPadButtons_;
    FitLabel* remainingLabel_ = nullptr;
    FitLabel* repeatLabel_ = nullptr;
    RoundView* trafficLabelContainer_ = nullptr;
    std::array<RoundView*, 3> trafficLights_{};
    PressableButton* settingsButton_ = nullptr;
    QLabel* settingsBadge_ = nullptr;
    PressableButton* clearButton_ = nullptr;
    PressableButton* startButton_ = nullptr;
    FTButton* pauseButton_ = nullptr;
    FTButton* resumeButton_ = nullptr;
    SegmentedControl* segmentedControl_ = nullptr;
    PressableButton* notificationPromoButton_ = nullptr;
    QVariantAnimation* remainingBounce_ = nullptr;

    Signal<int64_t> buttonTaps_;
    Subject<Tap> startTaps_;
    Subject<Tap> settingsTaps_;
    Subject<Tap> promoTaps_;
    SubscriptionBag subscriptions_;

    bool remainingLabelRunning_ = false;
    std::optional<Appearance> appliedAppearance_;
    QSizeF lastLayoutSize_;
    FTDialLayout lastLayout_;
};

}  // namespace tarnwick
