#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "screens/Controls.h"
#include "engine/FTTimerModel.h"
#include "settings/FTUserDefaults.h"
#include "core/Signal.h"
#include "screens/WeakDelegate.h"

class QLabel;
class QSequentialAnimationGroup;

namespace tarnwick {

class FTFullScreenViewController;
class FTTalvanoModel;

// Decides what "pause or resume" means for the timer shown full screen.
class FTFullScreenViewControllerDelegate {
public:
    virtual ~FTFullScreenViewControllerDelegate() = default;
    // The timer pair to show from now on, or none to keep showing the same timer model.
    virtual std::shared_ptr<FTTalvanoModel> fullscreenVC(FTFullScreenViewController* view,
                                                         const std::shared_ptr<FTTimerModel>& didRequestToPauseOrResumeTimer) = 0;
};

// One timer's time in very large upright digits over the whole screen, readable across a
// room: a close button at the top left, "Paused" above the digits while the timer is paused,
// and a hint below them that fades out 3 s after the view appears. A click anywhere (or
// Space) asks the delegate to pause or resume; Escape closes. The digits follow the timer's
// snapshots and paused state. Thread: the GUI thread.
class FTFullScreenViewController final : public QWidget {
    Q_OBJECT
public:
    // Closes what `presenting` already presents full screen (without animation), then opens a
    // full-screen window for the timer, faded in when animated.
    static FTFullScreenViewController* presentFrom(QWidget* presenting, std::shared_ptr<FTTimerModel> timerModel,
                                                   std::shared_ptr<FTUserDefaults> timerUserDefaults,
                                                   FTFullScreenViewControllerDelegate* delegate, bool animated);
    // The full-screen view `presenting` presents, or none.
    static FTFullScreenViewController* presentedBy(const QWidget* presenting);

    FTFullScreenViewController(std::shared_ptr<FTTimerModel> timerModel, std::shared_ptr<FTUserDefaults> timerUserDefaults,
                               FTFullScreenViewControllerDelegate* delegate, QWidget* parent = nullptr);
    ~FTFullScreenViewController() override;

    // Shows another timer (rebuilds the time label).
    void setTimerModel(std::shared_ptr<FTTimerModel> timerModel, std::shared_ptr<FTUserDefaults> timeUserDefaults);
    // Drops the timer and closes (faded out when animated).
    void didTapClose();
    void dismiss(bool animated);
    // Pause or resume through the delegate; nothing without a timer.
    void didTapAnywhere();
    void recreateLabel();

    const std::shared_ptr<FTTimerModel>& timerModel() const { return timerModel_; }
    FitLabel* timeLabel() const { return timeLabel_; }
    QLabel* hintLabel() const { return hintLabel_; }
    QLabel* pausedLabel() const { return pausedLabel_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QWidget* containerView() const { return containerView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();
    void showTime(int32_t timeRemaining);
    void updatePausedLabel(int32_t timeRemaining);
    void recolor();

    std::shared_ptr<FTTimerModel> timerModel_;
    std::shared_ptr<FTUserDefaults> timerUserDefaults_;
    WeakDelegate<FTFullScreenViewControllerDelegate> delegate_;

    PressableButton* closeButton_ = nullptr;
    QWidget* containerView_ = nullptr;
    FitLabel* timeLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* pausedLabel_ = nullptr;
    QSequentialAnimationGroup* hintFade_ = nullptr;
    Subscription timeSubscription_;
};

}  // namespace tarnwick
