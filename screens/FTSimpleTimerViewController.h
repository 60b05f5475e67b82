#pragma once

#include <QAction>
#include <QWidget>
#include <functional>
#include <memory>

#include "screens/FTButton.h"
#include "device/FTCommonDeps.h"
#include "screens/FTDialView.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/logic/FTQuickTimer.h"
#include "screens/NavigationStack.h"
#include "core/Signal.h"

namespace tarnwick {

// The quick timer screen: the dial over the quick timer (one timer model and one voice model
// over the global store). It binds the remaining label (running blue while a timer is on,
// else gray), the repeat label, the traffic light and the control row to the timer; takes
// digits, Backspace and Return from the keyboard; edits a duration button through a choice
// list pushed on its navigation stack after a long press; offers the full-screen view from
// its bar; opens the timer settings screen (of the global store) from the settings button;
// and shows the notification promotion while notifications are denied.
// Thread: the GUI thread.
class FTSimpleTimerViewController final : public QWidget,
                                          public NavigationPage,
                                          public FTButtonDelegate,
                                          public FTMultipleChoiceControllerDelegate,
                                          public FTFullScreenViewControllerDelegate {
    Q_OBJECT
public:
    // The long-press choices, in seconds.
    static const QList<int32_t>& longPressChoices();

    // Builds the quick timer from the shared bundle, then the screen, and resumes a persisted
    // quick timer.
    explicit FTSimpleTimerViewController(const FTCommonDeps& commonDeps, QWidget* parent = nullptr);
    // The same over a quick timer built elsewhere.
    explicit FTSimpleTimerViewController(std::shared_ptr<FTQuickTimer> quickTimer, QWidget* parent = nullptr);
    ~FTSimpleTimerViewController() override;

    // Entry points of links and intents: stop, then start; `fullscreen` then presents the
    // full-screen view from the event loop.
    void resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen);
    void resetAndStartTimerByEndingTime(int hour, int minute, int second, bool fullscreen);
    bool resumePersistedTimerIfApplicable();
    // Timer owner.
    void stopAllActiveTimers();
    Signal<int64_t> activeTimerCount() const { return quickTimer_->activeTimerCountSignal(); }

    // FTButtonDelegate: opens the duration choices for the held button.
    void didLongPressedOnButton(FTButton* button) override;
    // FTMultipleChoiceControllerDelegate: the chosen duration replaces the button's.
    void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier, const QVariant& didChangeTo) override;
    // FTFullScreenViewControllerDelegate: pauses a counting-down timer, else resumes.
    std::shared_ptr<FTTalvanoModel> fullscreenVC(FTFullScreenViewController* view,
                                                 const std::shared_ptr<FTTimerModel>& didRequestToPauseOrResumeTimer) override;

    void didTapFullScreen();
    // Pushes the quick timer's settings screen, when this screen is the top page.
    void didTapSettings();
    void settingsDoneButtonTapped();
    // Clears NeedsToShowNotificationPromo and asks whether to allow notifications.
    void showNotificationPromotion();
    // Opens the desktop's notification settings, where there is a known settings program.
    void openSettings();
    // Hides the promotion at once; shows it only once the authorization query answers denied.
    void setNotificationPromoButtonHidden(bool hidden);
    // How the screen learns whether notifications are denied; `answer` may be called later
    // on the GUI thread. None: never denied.
    using NotificationAuthorizationQuery = std::function<void(std::function<void(bool denied)> answer)>;
    void setNotificationAuthorizationQuery(NotificationAuthorizationQuery query);
    // Reads NeedsToShowNotificationPromo again (the store has no change notification).
    void refreshNotificationPromo();

    // A typed key, as the first character of its text: Return/Enter start, Backspace deletes
    // the last digit, digits are typed.
    void pressesBegan(const QString& characters);

    const std::shared_ptr<FTQuickTimer>& quickTimer() const { return quickTimer_; }
    const std::shared_ptr<FTTimerModel>& timerModel() const { return quickTimer_->timerModel(); }
    const std::shared_ptr<FTVoiceModel>& voiceModel() const { return quickTimer_->voiceModel(); }
    FTDialView* timerDialView() const { return timerDialView_; }
    QAction* fullScreenAction() const { return fullScreenAction_; }

    // NavigationPage
    QList<QAction*> leftBarActions() const override { return {fullScreenAction_}; }
    void pageDidAppear() override { refreshNotificationPromo(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void bind();

    const std::shared_ptr<FTQuickTimer> quickTimer_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    FTDialView* timerDialView_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    NotificationAuthorizationQuery notificationAuthorizationQuery_;
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
