/*
 * Builds the quick timer screen around a dial view and wires it to a shared quick timer through
 * signal subscriptions. The constructor runs build, which creates the full-screen action and the
 * dial, then bind, which forwards the dial's taps to the timer and pushes the timer's labels,
 * state and on/off signal into the dial, then resumes a persisted timer. Subscriptions hold the
 * timer through a weak_ptr and the screen through a QPointer, and the bag is emptied in the
 * destructor. Long presses, settings, full screen and the notification promotion go through the
 * navigation stack and delegate callbacks, and typed keys become keypad events on the dial.
 */
#include "screens/FTSimpleTimerViewController.h"

#include <QKeyEvent>
#include <QPainter>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>
#include <tuple>

#include "core/analytics/FTAnalytics.h"
#include "screens/logic/FTDialRules.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// The dial keeps to the readable width: margins at the sides, and no wider than this.
constexpr int kReadableWidth = 672;
// Applied to each side: the dial width is the window width minus twice this margin, capped at
// kReadableWidth.
constexpr int kReadableMargin = 16;

// Programs that open the desktop's notification settings, tried in order.
const struct {
    const char* program;
    // A null argument starts the program with no arguments at all.
    const char* argument;
} kNotificationSettingsPrograms[] = {
    {"gnome-control-center", "notifications"},
    {"systemsettings", "kcm_notifications"},
    {"xfce4-notifyd-config", nullptr},
};

}  // namespace

const QList<int32_t>& FTSimpleTimerViewController::longPressChoices() {
    // The seconds offered after a long press, shown as rows in exactly this order; built once on
    // the first call.
    static const QList<int32_t> choices = {5,    10,   15,   20,   30,   45,   90,   100,   60,    120,   180,
                                           240,  300,  360,  420,  480,  540,  600,   900,   1200,  1800,  2400,
                                           2700, 3000, 3600, 5400, 7200, 9000, 10800, 14400, 18000, 36000};
    return choices;
}

// Delegates to the other constructor with a quick timer built from the shared dependencies.
FTSimpleTimerViewController::FTSimpleTimerViewController(const FTCommonDeps& commonDeps, QWidget* parent)
    : FTSimpleTimerViewController(FTQuickTimer::initWithCommonDeps(commonDeps), parent) {}

// globalUserDefaults_ is read from quickTimer_, which works because quickTimer_ is declared first
// and so is initialized first; the passed timer must not be null, since it is dereferenced at
// once.
FTSimpleTimerViewController::FTSimpleTimerViewController(std::shared_ptr<FTQuickTimer> quickTimer, QWidget* parent)
    : QWidget(parent), quickTimer_(std::move(quickTimer)), globalUserDefaults_(quickTimer_->userDefaults()) {
    build();
    bind();
    // Runs after bind, so anything the resume emits already reaches the dial's subscriptions.
    resumePersistedTimerIfApplicable();
}

// Ends every subscription at the start of destruction, before the QWidget base deletes the dial
// child that several callbacks capture as a raw pointer.
FTSimpleTimerViewController::~FTSimpleTimerViewController() { subscriptions_.clear(); }

void FTSimpleTimerViewController::build() {
    setObjectName(QStringLiteral("quick_timer"));
    setWindowTitle(localizedString(QStringLiteral("SimpleTimerFullTitle"), QStringLiteral("Quick Timer")));
    // StrongFocus lets the screen receive the digits, Backspace and Return handled in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    fullScreenAction_ = new QAction(this);
    fullScreenAction_->setObjectName(QStringLiteral("full_screen"));
    fullScreenAction_->setText(
        localizedString(QStringLiteral("A11yFullscreenButtonTitle"), QStringLiteral("Show remaining time in full screen")));
    fullScreenAction_->setToolTip(fullScreenAction_->text());
    // The icon bakes in the theme's blue at creation; changeEvent rebuilds it when the palette
    // changes.
    fullScreenAction_->setIcon(makeIcon(IconKind::FullScreen, Theme::colorsFor(this).blue));
    connect(fullScreenAction_, &QAction::triggered, this, &FTSimpleTimerViewController::didTapFullScreen);

    timerDialView_ = new FTDialView(quickTimer_, this, this);
}

void FTSimpleTimerViewController::bind() {
    FTDialView* dial = timerDialView_;
    // Screen callbacks check the QPointer so a tap arriving after the screen is gone does nothing;
    // the weak_ptr keeps subscriptions from holding the timer alive.
    QPointer<FTSimpleTimerViewController> self(this);
    std::weak_ptr<FTQuickTimer> weakTimer = quickTimer_;

    // Each dial button tap carries a value that is passed straight to the timer; nothing is sent
    // once the timer is gone.
    subscriptions_.add(dial->buttonTaps().subscribe([weakTimer](const int64_t& value) {
        if (auto timer = weakTimer.lock()) timer->send(value);
    }));
    subscriptions_.add(quickTimer_->remainingLabelSignal().subscribe([dial](const FTLabelText& label) {
        dial->remainingLabel()->setText(label.text);
        dial->remainingLabel()->setAccessibleName(label.accessibilityLabel);
    }));
    // Only the derived traffic light matters here; distinctUntilChanged calls the dial only when
    // the light changes, not on every state update.
    subscriptions_.add(quickTimer_->stateSignal()
                           .map([](const FTQuickTimerState& s) { return trafficLightFor(s.snapshot); })
                           .distinctUntilChanged()
                           .subscribe([dial](const FTTrafficLight& light) { dial->setTrafficLight(light); }));
    subscriptions_.add(quickTimer_->repeatLabelSignal().subscribe([dial](const FTLabelText& label) {
        dial->repeatLabel()->setText(label.text);
        // An empty repeat text hides the label instead of showing a blank line.
        dial->repeatLabel()->setVisible(!label.text.isEmpty());
        dial->repeatLabel()->setAccessibleName(label.accessibilityLabel);
    }));
    subscriptions_.add(quickTimer_->timerOnSignal().subscribe([dial](const bool& on) {
        dial->setRemainingLabelRunning(on);
        // Every time button is told when the timer turns on or off.
        for (FTButton* button : dial->allTimeButtons()) button->timerDidChange(on);
    }));
    subscriptions_.add(dial->startButtonTapSig().subscribe([weakTimer](const Tap&) {
        if (auto timer = weakTimer.lock()) timer->startTimerWithKeypadEntry();
    }));
    subscriptions_.add(dial->settingsButtonTap().subscribe([self](const Tap&) {
        if (self) self->didTapSettings();
    }));
    subscriptions_.add(dial->notificationPromoButtonTapped().subscribe([self](const Tap&) {
        if (self) self->showNotificationPromotion();
    }));
    // Reduces each state to (paused, counting down, keypad value) so the dial's restorable row is
    // updated only when one of the three changes.
    subscriptions_.add(quickTimer_->stateSignal()
                           .map([](const FTQuickTimerState& s) {
                               return std::tuple<bool, bool, int32_t>(s.pausedState.has_value(), s.countingDown,
                                                                      s.keypadValue);
                           })
                           .distinctUntilChanged()
                           .subscribe([dial](const std::tuple<bool, bool, int32_t>& row) {
                               dial->setTimerRestorable(std::get<0>(row), std::get<1>(row), std::get<2>(row));
                           }));
    // At construction no authorization query is set, so this keeps the promotion button hidden
    // until setNotificationAuthorizationQuery is called.
    refreshNotificationPromo();
}

// Entry points --------------------------------------------------------------------------------

void FTSimpleTimerViewController::resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) {
    quickTimer_->resetAndStartTimerByDurationSeconds(seconds);
    // Queued so the full-screen view is presented from the event loop, after this call returns
    // with the timer already started.
    if (fullscreen) QMetaObject::invokeMethod(this, &FTSimpleTimerViewController::didTapFullScreen, Qt::QueuedConnection);
}

void FTSimpleTimerViewController::resetAndStartTimerByEndingTime(int hour, int minute, int second, bool fullscreen) {
    quickTimer_->resetAndStartTimerByEndingTime(hour, minute, second);
    if (fullscreen) QMetaObject::invokeMethod(this, &FTSimpleTimerViewController::didTapFullScreen, Qt::QueuedConnection);
}

bool FTSimpleTimerViewController::resumePersistedTimerIfApplicable() { return quickTimer_->resumePersistedTimerIfApplicable(); }

void FTSimpleTimerViewController::stopAllActiveTimers() { quickTimer_->stopAllActiveTimers(); }

// Duration override ---------------------------------------------------------------------------

void FTSimpleTimerViewController::didLongPressedOnButton(FTButton* button) {
    // Without a navigation stack or a button nothing is shown.
    auto* stack = NavigationStack::of(this);
    if (!stack || !button) return;
    QVariantList values;
    QStringList texts;
    QStringList details;
    // The three lists stay index-aligned: row i has value, title and detail for the same number of
    // seconds.
    for (int32_t seconds : longPressChoices()) {
        values.append(QVariant(qlonglong(seconds)));
        texts.append(FTButton::titleWithInterval(seconds, 1, false));
        details.append(buttonAccessibility(seconds).label);
    }
    auto* list = new FTMultipleChoiceController(
        FTMultipleChoiceController::Style::Grouped,
        localizedString(QStringLiteral("EditTimerDurationTitle"), QStringLiteral("Edit Timer Duration")), values, texts,
        details, QVariant(qlonglong(button->seconds())), false, this);
    // Stores the held button on the list so mcc can find which button the choice belongs to.
    list->object = button;
    stack->push(list);
}

void FTSimpleTimerViewController::mcc(FTMultipleChoiceController* mcc, int64_t, const QVariant& didChangeTo) {
    // Any object that is not an FTButton, or a null controller, yields null and the choice is
    // ignored.
    auto* button = qobject_cast<FTButton*>(mcc ? mcc->object.data() : nullptr);
    // The tag is the slot the override is stored under, so a button with a negative tag is left
    // unchanged.
    if (!button || button->tag() < 0) return;
    const auto seconds = int32_t(didChangeTo.toLongLong());
    button->setSeconds(seconds);
    // For example, choosing 900 on the button tagged 2 shows 900 seconds on it and stores 900 as
    // the override for slot 2.
    globalUserDefaults_->setButtonOverride(seconds, uint32_t(button->tag()));
}

// Full screen ---------------------------------------------------------------------------------

std::shared_ptr<FTTalvanoModel> FTSimpleTimerViewController::fullscreenVC(FTFullScreenViewController*,
                                                                          const std::shared_ptr<FTTimerModel>&) {
    // Every pause or resume request from the full-screen view toggles the quick timer, whichever
    // model it names.
    quickTimer_->pauseOrResume();
    return nullptr;
}

void FTSimpleTimerViewController::didTapFullScreen() {
    FTFullScreenViewController::presentFrom(this, quickTimer_->timerModel(), globalUserDefaults_, this, true);
}

void FTSimpleTimerViewController::didTapSettings() {
    auto* stack = NavigationStack::of(this);
    // Pushes only when this screen is the top page, so a tap while another page covers it pushes
    // nothing.
    if (!stack || stack->topPage() != this) return;
    // Analytics are optional; the event is logged only when a sink is present.
    if (FTAnalytics* analytics = quickTimer_->commonDeps().analytics)
        analytics->logEventWithID(AnalyticsEvent::Button, QStringLiteral("settings"), false);
    stack->push(new FTTimerSettingsViewController(globalUserDefaults_, FTTimerCategoryQuick, globalUserDefaults_, QString(),
                                                  quickTimer_->commonDeps()));
}

void FTSimpleTimerViewController::settingsDoneButtonTapped() {
    // Dismisses the full-screen view presented by this screen, if there is one.
    if (auto* presented = FTFullScreenViewController::presentedBy(this)) presented->dismiss(true);
}

// Notification promotion ----------------------------------------------------------------------

void FTSimpleTimerViewController::setNotificationAuthorizationQuery(NotificationAuthorizationQuery query) {
    notificationAuthorizationQuery_ = std::move(query);
    // Re-evaluates at once so the button reflects the new query.
    refreshNotificationPromo();
}

void FTSimpleTimerViewController::refreshNotificationPromo() {
    // The button can show only while the store still asks for the promotion.
    setNotificationPromoButtonHidden(!globalUserDefaults_->needsToShowNotificationPromo());
}

void FTSimpleTimerViewController::setNotificationPromoButtonHidden(bool hidden) {
    // Hiding happens at once; with no query the button is also hidden, since there is no way to
    // learn that notifications are denied.
    if (hidden || !notificationAuthorizationQuery_) {
        timerDialView_->setNotificationPromoButtonHidden(true);
        return;
    }
    QPointer<FTSimpleTimerViewController> self(this);
    // The answer may come later, so the QPointer guards against a deleted screen; a not-denied
    // answer leaves the button as it was.
    notificationAuthorizationQuery_([self](bool denied) {
        if (self && denied) self->timerDialView_->setNotificationPromoButtonHidden(false);
    });
}

void FTSimpleTimerViewController::showNotificationPromotion() {
    // The flag is cleared before the box opens, so the promotion is offered once whichever button
    // is clicked.
    globalUserDefaults_->setNeedsToShowNotificationPromo(false);
    timerDialView_->setNotificationPromoButtonHidden(true);
    auto* alert = new QMessageBox(this);
    // The box deletes itself when closed, and open() returns at once instead of blocking.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("notification_promotion"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(localizedString(QStringLiteral("NotificationPromotionAlertTitle"), QStringLiteral("Make Timer More Reliable")));
    alert->setText(alert->windowTitle());
    alert->setInformativeText(localizedString(
        QStringLiteral("NotificationPromotionAlertMessage"),
        QStringLiteral("Turning on notifications to get notified when the timer is interrupted by other audio or music apps.")));
    QPushButton* allow = alert->addButton(
        localizedString(QStringLiteral("NotificationPromotionAlertButtonTurnOn"), QStringLiteral("Allow Notifications")),
        QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("allow"));
    QPushButton* keepOff = alert->addButton(
        localizedString(QStringLiteral("NotificationPromotionAlertButtonRemainOff"), QStringLiteral("Keep Notifications Off")),
        QMessageBox::DestructiveRole);
    keepOff->setObjectName(QStringLiteral("keep_off"));
    alert->setDefaultButton(allow);
    FTAnalytics* analytics = quickTimer_->commonDeps().analytics;
    QPointer<FTSimpleTimerViewController> self(this);
    connect(alert, &QMessageBox::buttonClicked, this, [self, allow, analytics](QAbstractButton* clicked) {
        // Any button other than allow counts as ignore for analytics and does not open settings.
        const bool allowed = clicked == allow;
        if (analytics)
            analytics->logEventWithID(AnalyticsEvent::NotifPromoButton, allowed ? QStringLiteral("allow") : QStringLiteral("ignore"),
                                      false);
        if (allowed && self) self->openSettings();
    });
    alert->open();
}

void FTSimpleTimerViewController::openSettings() {
    // Tries each program in order, skipping ones not found on the path and stopping at the first
    // that starts detached; if a desktop lacks gnome-control-center but has systemsettings, it
    // runs systemsettings kcm_notifications.
    for (const auto& candidate : kNotificationSettingsPrograms) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (program.isEmpty()) continue;
        QStringList arguments;
        if (candidate.argument) arguments.append(QString::fromLatin1(candidate.argument));
        if (QProcess::startDetached(program, arguments)) return;
    }
    // Reached only when no candidate was found or none started.
    std::fprintf(stderr, "No notification settings program found on this desktop\n");
}

// Keys and layout -----------------------------------------------------------------------------

void FTSimpleTimerViewController::pressesBegan(const QString& characters) {
    if (characters.isEmpty()) return;
    // Only the first character counts: carriage return and line feed start the timer, backspace
    // deletes a digit, and '7' sends keypad value 7; anything else is ignored.
    const char16_t c = characters.at(0).unicode();
    if (c == 13 || c == 10)
        timerDialView_->startTimerIfApplicable();
    else if (c == 8)
        timerDialView_->keypadEventReceived(kKeypadDeleteLastDigit);
    else if (c >= u'0' && c <= u'9')
        timerDialView_->keypadEventReceived(int32_t(c - u'0'));
}

void FTSimpleTimerViewController::keyPressEvent(QKeyEvent* event) {
    QString characters = event->text();
    // Keys whose text some platforms leave empty.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) characters = QStringLiteral("\r");
    if (event->key() == Qt::Key_Backspace) characters = QStringLiteral("\b");
    // Only keys with no text go on to the base class; any key with text is consumed here even if
    // pressesBegan ignores it.
    if (characters.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    pressesBegan(characters);
}

void FTSimpleTimerViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // For a 500-wide window the dial is 468 wide at x 16; at 800 it is capped at 672 and centred
    // at x 64; a window narrower than 32 gives width 0.
    const int width = std::max(0, std::min(this->width() - 2 * kReadableMargin, kReadableWidth));
    timerDialView_->setGeometry((this->width() - width) / 2, 0, width, height());
}

void FTSimpleTimerViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes focus whenever shown so typed keys reach keyPressEvent.
    setFocus();
}

void FTSimpleTimerViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

void FTSimpleTimerViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Redraws the bar icon in the new theme's blue, since makeIcon keeps the tint it was given.
    if (event->type() == QEvent::PaletteChange)
        fullScreenAction_->setIcon(makeIcon(IconKind::FullScreen, Theme::colorsFor(this).blue));
}

}  // namespace tarnwick
