/*
 * Lays out and drives the quick timer's dial. It holds shortcut duration buttons or a numeric
 * keypad chosen by the input mode, pause, resume, start and clear controls, remaining-time and
 * repeat labels, three lights, a settings button with a badge, and a promo button. Start, settings
 * and promo taps leave through subjects, and the taps of all FTButtons are merged into one signal.
 * Keypad keys and clear act on the shared quick timer directly. setTimerRestorable sets what shows
 * and what is enabled, and layoutForSize places every child from one computed layout on each size
 * change.
 */
#include "screens/FTDialView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <cmath>

#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// Dynamic property holding each keypad key's code, read back when the key is clicked.
constexpr char kTagProperty[] = "tag";
// The remaining label starts at 110% scale and eases back to 100% over 150 ms.
constexpr double kBounceScale = 1.1;
constexpr int kBounceMs = 150;

// Title, object name and spoken label of one keypad key.
struct KeypadKeyText {
    QString title;
    QString identifier;
    QString accessibilityLabel;  // empty: the title
};

// Special codes get a symbol title, a fixed identifier and a localized label. Any other code is a
// digit: 7 gives title 7, name key_7 and no label, so it is read by its title.
KeypadKeyText keypadKeyText(int32_t code) {
    switch (code) {
        case kKeypadDoubleZero:
            return {QStringLiteral("00"), QStringLiteral("key_00"),
                    localizedString(QStringLiteral("A11yDoubleZero"), QStringLiteral("Double zero"))};
        case kKeypadDeleteLastDigit:
            return {QStringLiteral("\u232B"), QStringLiteral("key_delete_last_digit"),
                    localizedString(QStringLiteral("A11yDeleteTheLastDigit"), QStringLiteral("Delete the last digit"))};
        case kKeypadDeleteFirstDigit:
            return {QStringLiteral("\u2326"), QStringLiteral("key_delete_first_digit"),
                    localizedString(QStringLiteral("A1yyDeleteTheFirstDigit"), QStringLiteral("Delete the first digit"))};
        default:
            return {QString::number(code), QStringLiteral("key_%1").arg(code), QString()};
    }
}

// Position and size are rounded separately. For example, x 10.5 and width 20.4 give x 11 and width
// 20.
QRect rounded(const QRectF& r) { return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())); }

}  // namespace

// quickTimer must not be null, since its userDefaults are read here. The builders run first
// because the colour, accessibility, mode and badge steps below touch the widgets they create.
FTDialView::FTDialView(std::shared_ptr<FTQuickTimer> quickTimer, FTButtonDelegate* buttonDelegate, QWidget* parent)
    : QWidget(parent), quickTimer_(std::move(quickTimer)), globalUserDefaults_(quickTimer_->userDefaults()) {
    buildKeypad();
    buildLabels();
    buildControlRow();
    buildDurationButtons(buttonDelegate);

    notificationPromoButton_ = new PressableButton(this);
    notificationPromoButton_->setIconKind(IconKind::Warning);
    notificationPromoButton_->setObjectName(QStringLiteral("notification_promo"));
    notificationPromoButton_->setAccessibleName(
        localizedString(QStringLiteral("NotificationPromotionAlertTitle"), QStringLiteral("Make Timer More Reliable")));
    notificationPromoButton_->hide();
    connect(notificationPromoButton_, &QAbstractButton::clicked, this, [this] { promoTaps_.send(Tap{}); });

    // Every tap makes the remaining time bounce.
    remainingBounce_ = new QVariantAnimation(this);
    remainingBounce_->setDuration(kBounceMs);
    remainingBounce_->setEasingCurve(QEasingCurve::OutQuad);
    // Each animation step scales the remaining label's content.
    connect(remainingBounce_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { remainingLabel_->setContentScale(value.toDouble()); });
    // buttonTaps_ is filled by buildDurationButtons above, so this subscription must come after
    // it.
    subscriptions_.add(buttonTaps_.subscribe([this](const int64_t&) { animateRemainingLabel(); }));

    updateColorsWithTheme(globalUserDefaults_->theme());
    setupA11y();
    // Shows the keypad or the shortcuts for the stored mode. An unknown mode returns without
    // changes.
    updateButtons(globalUserDefaults_->quickTimerInputMode());
    updateSettingsBadge();
}

// Ends the subscriptions first, while the label their callbacks touch still exists.
FTDialView::~FTDialView() { subscriptions_.clear(); }

void FTDialView::buildKeypad() {
    // One hidden key per code, which updateButtons shows in keypad mode. The code is stored on the
    // key so a click can report it.
    for (int32_t code : kKeypadKeys) {
        const KeypadKeyText text = keypadKeyText(code);
        auto* key = new PressableButton(this);
        key->setText(text.title);
        key->setProperty(kTagProperty, code);
        key->setObjectName(text.identifier);
        key->setAccessibleName(text.accessibilityLabel.isEmpty() ? text.title : text.accessibilityLabel);
        key->hide();
        connect(key, &QAbstractButton::clicked, this, [this, key] { keypadButtonTapped(key); });
        allKeyPadButtons_.append(key);
    }
}

void FTDialView::buildLabels() {
    remainingLabel_ = new FitLabel(this);
    remainingLabel_->setMinimumScale(0.3);

    trafficLabelContainer_ = new RoundView(this);
    const QStringList identifiers = {QStringLiteral("red_light"), QStringLiteral("amber_light"), QStringLiteral("green_light")};
    const QStringList labels = {
        localizedString(QStringLiteral("A11yTrafficLightRed"), QStringLiteral("Red light")),
        localizedString(QStringLiteral("A11yTrafficLightAmber"), QStringLiteral("Amber light")),
        localizedString(QStringLiteral("A11yTrafficLightGreen"), QStringLiteral("Green light")),
    };
    // Three lights, indexed red, amber and green. setTrafficLight and the colours use the same
    // order.
    for (int i = 0; i < 3; ++i) {
        auto* light = new RoundView(trafficLabelContainer_);
        light->setObjectName(identifiers.at(i));
        light->setAccessibleName(labels.at(i));
        light->hide();
        trafficLights_[size_t(i)] = light;
    }
    trafficLabelContainer_->hide();

    repeatLabel_ = new FitLabel(this);
    repeatLabel_->setMinimumScale(0.5);
    repeatLabel_->hide();
}

void FTDialView::buildControlRow() {
    auto makeImageButton = [this](IconKind kind, const QString& identifier, const QString& label) {
        auto* button = new PressableButton(this);
        button->setIconKind(kind);
        button->setObjectName(identifier);
        button->setAccessibleName(label);
        return button;
    };
    settingsButton_ = makeImageButton(IconKind::Settings, QStringLiteral("settings"),
                                      localizedString(QStringLiteral("SettingsTitle"), QStringLiteral("Settings")));
    connect(settingsButton_, &QAbstractButton::clicked, this, [this] { settingsTaps_.send(Tap{}); });
    settingsBadge_ = new QLabel(QStringLiteral("\u25CF"), this);
    settingsBadge_->setAlignment(Qt::AlignCenter);
    // Clicks pass through the badge to the settings button beneath it.
    settingsBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    settingsBadge_->hide();

    clearButton_ = makeImageButton(IconKind::Clear, QStringLiteral("clear"),
                                   localizedString(QStringLiteral("A11yResetTheTimer"), QStringLiteral("Reset the timer")));
    connect(clearButton_, &QAbstractButton::clicked, this, &FTDialView::didTapClearButton);

    startButton_ = makeImageButton(IconKind::Start, QStringLiteral("start"),
                                   localizedString(QStringLiteral("A11yStartTimerButton"), QStringLiteral("Start the timer")));
    connect(startButton_, &QAbstractButton::clicked, this, [this] { startTaps_.send(Tap{}); });

    segmentedControl_ = new SegmentedControl(
        {localizedString(QStringLiteral("QuickTimerInputModeShortcuts"), QStringLiteral("Shortcuts")),
         localizedString(QStringLiteral("QuickTimerInputModeKeypad"), QStringLiteral("Numeric Keypad"))},
        this);
    segmentedControl_->setObjectName(QStringLiteral("input_mode"));
    const uint64_t mode = globalUserDefaults_->quickTimerInputMode();
    // A stored mode outside the control's segments falls back to the first segment.
    segmentedControl_->setCurrentIndex(mode < uint64_t(segmentedControl_->count()) ? int(mode) : 0);
    connect(segmentedControl_, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        globalUserDefaults_->setQuickTimerInputMode(uint64_t(index));
        // The store has no change notification: the dial is the one writer of the mode.
        updateButtons(uint64_t(index));
    });
}

void FTDialView::buildDurationButtons(FTButtonDelegate* buttonDelegate) {
    std::vector<Signal<int64_t>> taps;
    // The default durations with the user's overrides applied. Their count fixes how many duration
    // buttons exist for the life of the view.
    const std::vector<int32_t> durations = shortcutDurationsWithOverrides(globalUserDefaults_->quickTimerOverridingButtons());
    for (size_t i = 0; i < durations.size(); ++i) {
        // Durations take display unit 1 and index i. Pause and resume take 0 and -1, so they never
        // long-press and get no delegate.
        FTButton* button = FTButton::buttonWithIntervalSeconds(durations[i], 1, int(i), this);
        button->setDelegate(buttonDelegate);
        button->setAnalytics(quickTimer_->commonDeps().analytics);
        allSecondButtons_.append(button);
        taps.push_back(button->tapSignal());
    }
    pauseButton_ = FTButton::buttonWithIntervalSeconds(kPauseButtonSeconds, 0, -1, this);
    resumeButton_ = FTButton::buttonWithIntervalSeconds(kResumeButtonSeconds, 0, -1, this);
    resumeButton_->hide();
    for (FTButton* button : {pauseButton_, resumeButton_}) {
        button->setAnalytics(quickTimer_->commonDeps().analytics);
        taps.push_back(button->tapSignal());
    }
    // One signal carrying the taps of every duration, pause and resume button.
    buttonTaps_ = Signal<int64_t>::merge(std::move(taps));
}

// State ---------------------------------------------------------------------------------------

void FTDialView::setTimerRestorable(bool restorable, bool countingDown, int32_t keypadValue) {
    // controlRowFor decides every flag. keypadEventReceived reads the keys' enabled state back.
    const FTControlRow row = controlRowFor(restorable, countingDown, keypadValue);
    pauseButton_->setVisible(row.pauseVisible);
    resumeButton_->setVisible(row.resumeVisible);
    startButton_->setVisible(row.startVisible);
    startButton_->setEnabled(row.startEnabled);
    clearButton_->setEnabled(row.clearEnabled);
    for (PressableButton* key : allKeyPadButtons_) key->setEnabled(row.keypadEnabled);
}

void FTDialView::updateButtons(uint64_t mode) {
    // Mode 1 is the keypad and 0 the shortcuts. Any other mode returns before the segmented
    // control is touched.
    if (mode == 1) {
        for (FTButton* button : allSecondButtons_) button->hide();
        for (PressableButton* key : allKeyPadButtons_) key->show();
    } else if (mode == 0) {
        for (PressableButton* key : allKeyPadButtons_) key->hide();
        // Overrides are read again so edited durations show. The indexing needs at least as many
        // durations as buttons.
        const std::vector<int32_t> durations =
            shortcutDurationsWithOverrides(globalUserDefaults_->quickTimerOverridingButtons());
        for (int i = 0; i < allSecondButtons_.size(); ++i) {
            allSecondButtons_[i]->show();
            allSecondButtons_[i]->setSeconds(durations[size_t(i)]);
        }
    } else {
        return;
    }
    segmentedControl_->setCurrentIndex(int(mode));
}

void FTDialView::keypadEventReceived(int32_t code) {
    // Ignores keys outside keypad mode, with no keys, or while the keys are disabled. The first
    // key stands for all, since setTimerRestorable enables them together.
    if (!isInKeypadMode() || allKeyPadButtons_.isEmpty() || !allKeyPadButtons_.first()->isEnabled()) return;
    // When keypadValueAfterKey yields no value, the timer's value is left as it is.
    if (auto next = keypadValueAfterKey(quickTimer_->keypadValue(), code)) quickTimer_->setKeypadValue(*next);
}

void FTDialView::keypadButtonTapped(PressableButton* key) { keypadEventReceived(key->property(kTagProperty).toInt()); }

void FTDialView::startTimerIfApplicable() {
    // isVisibleTo(this) measures visibility relative to the dial, so this works while the dial
    // itself is hidden. click() then sends on startTaps_ like a tap.
    if (startButton_->isVisibleTo(this) && startButton_->isEnabled()) startButton_->click();
}

void FTDialView::didTapClearButton() {
    // Clicking pause sends its tap of 0 seconds, which bounces the label and logs the event,
    // before the transient state is cleared.
    pauseButton_->click();
    quickTimer_->clearTransientState();
}

bool FTDialView::isInKeypadMode() const { return segmentedControl_->currentIndex() == 1; }

void FTDialView::setNotificationPromoButtonHidden(bool hidden) { notificationPromoButton_->setHidden(hidden); }

void FTDialView::animateRemainingLabel() {
    // Restarts from 1.1 on each tap, so quick taps each bounce from the top.
    remainingBounce_->stop();
    remainingBounce_->setStartValue(kBounceScale);
    remainingBounce_->setEndValue(1.0);
    remainingBounce_->start();
}

// Stored so a theme change can reapply the matching colour.
void FTDialView::setRemainingLabelRunning(bool running) {
    remainingLabelRunning_ = running;
    const ThemeColors& c = Theme::colorsFor(this);
    remainingLabel_->setTextColor(running ? c.runningBlue : c.gray);
}

void FTDialView::setTrafficLight(const FTTrafficLight& light) {
    trafficLights_[0]->setVisible(light.red);
    trafficLights_[1]->setVisible(light.amber);
    trafficLights_[2]->setVisible(light.green);
    trafficLabelContainer_->setHidden(light.containerHidden());
}

void FTDialView::updateColorsWithTheme(uint64_t) {
    // The appearance is stored so changeEvent reapplies colours only when it differs.
    appliedAppearance_ = Theme::appearanceOf(this);
    const ThemeColors& c = Theme::colors(*appliedAppearance_);
    startButton_->setTint(c.blue);
    settingsButton_->setTint(c.blue);
    pauseButton_->setTint(c.purple);
    resumeButton_->setTint(c.purple);
    clearButton_->setTint(c.red);
    for (PressableButton* button : allSecondButtons_) {
        button->setTint(c.blue);
        button->setBackgroundColor(c.secondaryBackground);
    }
    for (PressableButton* key : allKeyPadButtons_) {
        key->setTint(c.blue);
        key->setBackgroundColor(c.secondaryBackground);
    }
    repeatLabel_->setTextColor(c.runningBlue);
    trafficLabelContainer_->setColor(c.secondaryBackground);
    trafficLights_[0]->setColor(c.red);
    trafficLights_[1]->setColor(c.yellow);
    trafficLights_[2]->setColor(c.green);
    notificationPromoButton_->setTint(c.orange);
    QPalette badge = settingsBadge_->palette();
    badge.setColor(QPalette::WindowText, c.red);
    settingsBadge_->setPalette(badge);
    setRemainingLabelRunning(remainingLabelRunning_);
    update();
}

void FTDialView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette changes that keep the same appearance are ignored.
    if (event->type() == QEvent::PaletteChange && appliedAppearance_ != Theme::appearanceOf(this))
        updateColorsWithTheme(globalUserDefaults_->theme());
}

void FTDialView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

void FTDialView::updateSettingsBadge() {
    // No badge while the settings button is hidden. Otherwise settingsBadgeVisible decides from
    // the current time and the promos already shown.
    const bool visible = !settingsButton_->isHidden() &&
                         settingsBadgeVisible(quickTimer_->commonDeps().clock->now(), globalUserDefaults_->promosShown());
    settingsBadge_->setVisible(visible);
}

// Size of one cell in the latest layout.
QSizeF FTDialView::buttonSize() const { return QSizeF(lastLayout_.cellWidth, lastLayout_.cellHeight); }

void FTDialView::setupA11y() {
    remainingLabel_->setObjectName(QStringLiteral("remaining_time_label"));
    repeatLabel_->setObjectName(QStringLiteral("auto_repeat_label"));
}

// Layout --------------------------------------------------------------------------------------

void FTDialView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An unchanged size skips the relayout.
    if (QSizeF(event->size()) == lastLayoutSize_) return;
    lastLayoutSize_ = event->size();
    layoutForSize(lastLayoutSize_);
}

void FTDialView::layoutForSize(const QSizeF& size) {
    const int count = int(allSecondButtons_.size());
    // count sets how many duration cells the layout computes.
    const FTDialLayout l = dialLayoutFor(size.width(), size.height(), count);
    lastLayout_ = l;
    const double radius = l.buttonCornerRadius();
    for (int i = 0; i < count; ++i) {
        allSecondButtons_[i]->setGeometry(rounded(l.buttonFrame(i)));
        allSecondButtons_[i]->setCornerRadius(radius);
        allSecondButtons_[i]->setTitlePixelSize(l.durationFontSize);
    }
    // Keypad keys take the same cell frames as the duration buttons, index by index.
    for (int i = 0; i < allKeyPadButtons_.size(); ++i) {
        allKeyPadButtons_[i]->setGeometry(rounded(l.buttonFrame(i)));
        allKeyPadButtons_[i]->setCornerRadius(radius);
        allKeyPadButtons_[i]->setTitlePixelSize(l.keypadFontSize);
    }
    // Pause, resume and start share one frame. setTimerRestorable sets which of them are visible.
    for (PressableButton* button : {static_cast<PressableButton*>(pauseButton_), static_cast<PressableButton*>(resumeButton_), startButton_})
        button->setGeometry(rounded(l.pauseFrame));
    clearButton_->setGeometry(rounded(l.clearFrame));
    settingsButton_->setGeometry(rounded(l.settingsFrame));
    settingsButton_->setCornerRadius(l.settingsFrame.height() / 2);
    QFont badgeFont = settingsBadge_->font();
    badgeFont.setPixelSize(12);
    settingsBadge_->setFont(badgeFont);
    settingsBadge_->setGeometry(QRect(0, 0, 20, 20));
    // On the gear's top right corner, kept inside the view.
    const QPoint badgeTopLeft = rounded(l.settingsFrame).topRight() - QPoint(10, 10);
    // For example, a gear spanning x 260 to 299 in a 300-wide view gives a top-right x of 299
    // (QRect's right is x + width - 1). Minus 10 that is 289, clamped to 280 so the 20 px badge
    // ends at 300. A y below 0 is raised to 0.
    settingsBadge_->move(std::min(badgeTopLeft.x(), int(size.width()) - 20), std::max(badgeTopLeft.y(), 0));

    remainingLabel_->setGeometry(rounded(l.remainingLabelFrame));
    remainingLabel_->setPixelSize(l.remainingFontSize);
    repeatLabel_->setGeometry(rounded(l.repeatLabelFrame));
    repeatLabel_->setPixelSize(l.repeatFontSize);
    repeatLabel_->setCornerRadius(l.smallHeight / 2);
    trafficLabelContainer_->setGeometry(rounded(l.trafficContainerFrame));
    trafficLabelContainer_->setCornerRadius(l.smallHeight / 2);
    for (size_t i = 0; i < 3; ++i) {
        trafficLights_[i]->setGeometry(rounded(l.lightFrames[i]));
        trafficLights_[i]->setCornerRadius(l.lightFrames[i].width() / 2);
    }

    const QSize switchSize = segmentedControl_->sizeHint();
    // The width is at most the view width less 16, leaving 8 px on each side.
    QRectF switchFrame(QPointF(0, 0), QSizeF(std::min<double>(switchSize.width(), size.width() - 16), switchSize.height()));
    switchFrame.moveCenter(l.modeSwitchCenter(count));
    // Keeps the left edge at least 8 px in. A 200 px switch centred at 80 in a 300 px view would
    // start at -20 and is moved to 8. The bound max(8, 92) stops the clamp range from inverting in
    // narrow views.
    switchFrame.moveLeft(std::clamp(switchFrame.left(), 8.0, std::max(8.0, size.width() - 8 - switchFrame.width())));
    segmentedControl_->setGeometry(rounded(switchFrame));

    // The promo button is a square of 1.2 times smallHeight, rounded, so 20 gives 24. It is
    // centred one side-length in from the right edge, level with the repeat label.
    const double promoSide = std::round(1.2 * l.smallHeight);
    QRectF promo(0, 0, promoSide, promoSide);
    promo.moveCenter(QPointF(size.width() - promoSide, l.repeatLabelFrame.center().y()));
    notificationPromoButton_->setGeometry(rounded(promo));
}

}  // namespace tarnwick
