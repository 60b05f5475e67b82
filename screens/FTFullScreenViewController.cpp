/*
 * Presents one timer's remaining time as a separate full-screen window. presentFrom closes any
 * earlier full-screen child of the same window, builds the view and fades it in. The constructor
 * adds the close button and calls recreateLabel, which creates the container, hint and paused
 * labels once, rebuilds the time label and subscribes to the timer's remaining-time signal. Each
 * published time redraws the digits and the paused label. Clicks on the container and Space go
 * through didTapAnywhere to the delegate, which may hand over another timer pair. Escape and the
 * close button go through didTapClose to dismiss, which marks the view "dismissing" so that
 * presentedBy skips it.
 */
#include "screens/FTFullScreenViewController.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSequentialAnimationGroup>

#include "screens/logic/FTQuickTimer.h"
#include "voice/FTTalvanoModel.h"
#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// The close button is a 44-pixel square, 16 px from the left edge and 8 px (half of 16) from the
// top.
constexpr int kCloseButtonSide = 44;
constexpr int kCloseButtonLeft = 16;
constexpr int kSideMargin = 16;  // each side of the container
constexpr int kLabelGap = 8;
// The hint stays fully visible for 3 s, then fades over 1 s, so it is gone 4 s after the first
// show. The 300 ms cross-dissolve is used both to present and to dismiss.
constexpr int kHintDelayMs = 3000;
constexpr int kHintFadeMs = 1000;
constexpr int kCrossDissolveMs = 300;
// Upright digits: the time is a quarter of the view's width high.
constexpr double kTimeFontPerWidth = 0.25;

}  // namespace

// Returns the first direct child of the presenting window that is a full-screen view not yet
// marked "dismissing", so a view still fading out is never returned.
FTFullScreenViewController* FTFullScreenViewController::presentedBy(const QWidget* presenting) {
    if (!presenting) return nullptr;
    // Direct children only, matching presentFrom, which parents the view to presenting->window().
    const auto children = presenting->window()->findChildren<FTFullScreenViewController*>(Qt::FindDirectChildrenOnly);
    for (FTFullScreenViewController* view : children)
        if (!view->property("dismissing").toBool()) return view;
    return nullptr;
}

FTFullScreenViewController* FTFullScreenViewController::presentFrom(QWidget* presenting,
                                                                   std::shared_ptr<FTTimerModel> timerModel,
                                                                   std::shared_ptr<FTUserDefaults> timerUserDefaults,
                                                                   FTFullScreenViewControllerDelegate* delegate,
                                                                   bool animated) {
    // One full-screen view per window: an earlier one closes at once, without a fade, before the
    // new one is built.
    if (auto* previous = presentedBy(presenting)) previous->dismiss(false);
    // With a null presenting widget the view has no parent. Qt::Window in the constructor makes it
    // a top-level window either way.
    auto* view = new FTFullScreenViewController(std::move(timerModel), std::move(timerUserDefaults), delegate,
                                                presenting ? presenting->window() : nullptr);
    if (animated) {
        // Starts fully transparent so the first frame shown is already faded. The animation is
        // owned by the view and deletes itself when it stops.
        view->setWindowOpacity(0);
        auto* fade = new QPropertyAnimation(view, "windowOpacity", view);
        fade->setDuration(kCrossDissolveMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The screen's size from the start: a desktop without a window manager leaves the
    // full-screen request unanswered, and the digits must still cover the screen.
    if (const QScreen* screen = presenting ? presenting->screen() : QGuiApplication::primaryScreen())
        view->setGeometry(screen->geometry());
    view->showFullScreen();
    view->activateWindow();
    return view;
}

FTFullScreenViewController::FTFullScreenViewController(std::shared_ptr<FTTimerModel> timerModel,
                                                       std::shared_ptr<FTUserDefaults> timerUserDefaults,
                                                       FTFullScreenViewControllerDelegate* delegate, QWidget* parent)
    : QWidget(parent, Qt::Window),
      timerModel_(std::move(timerModel)),
      timerUserDefaults_(std::move(timerUserDefaults)),
      delegate_(delegate) {
    setObjectName(QStringLiteral("full_screen"));
    // Every close path (dismiss, the fade's finished signal, Escape) therefore also deletes the
    // view. StrongFocus lets key presses reach keyPressEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(localizedString(QStringLiteral("SimpleTimerFullTitle"), QStringLiteral("Quick Timer")));

    closeButton_ = new PressableButton(this);
    closeButton_->setIconKind(IconKind::Close);
    closeButton_->setObjectName(QStringLiteral("close"));
    closeButton_->setAccessibleName(localizedString(QStringLiteral("CloseButtonTitle"), QStringLiteral("Close")));
    connect(closeButton_, &QAbstractButton::clicked, this, &FTFullScreenViewController::didTapClose);
    recreateLabel();
    recolor();
}

// Disposes the subscription before the members go, so the callback that captures this never runs
// on a destroyed view.
FTFullScreenViewController::~FTFullScreenViewController() { timeSubscription_.dispose(); }

void FTFullScreenViewController::recreateLabel() {
    // The container is created once and lowered below the close button, so the button stays
    // clickable on top. The event filter turns clicks on the container into taps.
    if (!containerView_) {
        containerView_ = new QWidget(this);
        containerView_->setObjectName(QStringLiteral("container"));
        containerView_->installEventFilter(this);
        containerView_->lower();
    }
    // The old subscription is disposed before the old time label is deleted, so no callback writes
    // to a deleted label.
    timeSubscription_.dispose();
    delete timeLabel_;
    timeLabel_ = new FitLabel(containerView_);
    timeLabel_->setObjectName(QStringLiteral("time_label"));
    // The fit label may shrink its text down to half size to fit.
    timeLabel_->setMinimumScale(0.5);
    timeLabel_->show();

    // The hint and paused labels are built only on the first call, so a later rebuild from
    // setTimerModel keeps the hint's fade progress.
    if (!hintLabel_) {
        hintLabel_ = new QLabel(
            localizedString(QStringLiteral("FullscreenTapAnyWhereToPause"), QStringLiteral("Tap anywhere to pause or resume the timer")),
            containerView_);
        hintLabel_->setObjectName(QStringLiteral("hint_label"));
        hintLabel_->setAlignment(Qt::AlignCenter);
        hintLabel_->setWordWrap(true);
        hintLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* opacity = new QGraphicsOpacityEffect(hintLabel_);
        opacity->setOpacity(1.0);
        hintLabel_->setGraphicsEffect(opacity);
        // The sequence is a 3000 ms pause, then a 1000 ms OutCubic fade of the opacity effect from
        // 1 to 0. When it finishes, the hint is hidden.
        hintFade_ = new QSequentialAnimationGroup(this);
        hintFade_->addAnimation(new QPauseAnimation(kHintDelayMs, hintFade_));
        auto* fade = new QPropertyAnimation(opacity, "opacity", hintFade_);
        fade->setDuration(kHintFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        hintFade_->addAnimation(fade);
        connect(hintFade_, &QAbstractAnimation::finished, hintLabel_, &QWidget::hide);
    }
    if (!pausedLabel_) {
        pausedLabel_ = new QLabel(localizedString(QStringLiteral("FullscreenStatusPaused"), QStringLiteral("Paused")),
                                  containerView_);
        pausedLabel_->setObjectName(QStringLiteral("paused_label"));
        pausedLabel_->setAlignment(Qt::AlignCenter);
        pausedLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        pausedLabel_->hide();
    }
    layoutContent();
    recolor();

    // Without a timer the label shows zero through a null interpreter, and nothing is subscribed.
    if (!timerModel_) {
        showTime(0);
        return;
    }
    // Each published remaining time redraws the digits and re-decides the paused label.
    // timeSubscription_ keeps the subscription until the next rebuild, close or destruction.
    timeSubscription_ = timerModel_->timeRemainingSignal().subscribe([this](const int32_t& t) {
        showTime(t);
        updatePausedLabel(t);
    });
}

void FTFullScreenViewController::showTime(int32_t timeRemaining) {
    FTLabelText label;
    if (timerModel_) {
        std::optional<FTTimerState> paused;
        // The stored paused state, if any, is handed to remainingLabelFor with the time. Without
        // user defaults, paused stays empty.
        if (timerUserDefaults_) paused = timerUserDefaults_->inMemoryRestorableState;
        label = FTQuickTimer::remainingLabelFor(*timerModel_->interpreter(), timeRemaining, paused, 0);
    } else {
        label = FTQuickTimer::remainingLabelFor(FTRemainingTimeInterpreter(nullptr), 0, std::nullopt, 0);
    }
    timeLabel_->setText(label.text);
    timeLabel_->setAccessibleName(label.accessibilityLabel);
}

void FTFullScreenViewController::updatePausedLabel(int32_t timeRemaining) {
    // A paused state counts only while the timer stands still: a resume drops it just after
    // the new time is published.
    pausedLabel_->setVisible(timeRemaining == 0 && timerUserDefaults_ && timerUserDefaults_->inMemoryRestorableState);
}

void FTFullScreenViewController::setTimerModel(std::shared_ptr<FTTimerModel> timerModel,
                                               std::shared_ptr<FTUserDefaults> timeUserDefaults) {
    timerModel_ = std::move(timerModel);
    timerUserDefaults_ = std::move(timeUserDefaults);
    recreateLabel();
}

void FTFullScreenViewController::didTapAnywhere() {
    if (!timerModel_) return;
    // The local copy is what the delegate receives. If the delegate returns a pair, the view
    // switches to that pair's timer and user defaults and rebuilds the time label.
    auto model = timerModel_;
    if (auto* delegate = delegate_.get())
        if (auto pair = delegate->fullscreenVC(this, model)) setTimerModel(pair->timerModel(), pair->userDefaults());
    // The paused label follows the paused state right after the tap, whatever time was last
    // published.
    pausedLabel_->setVisible(timerUserDefaults_ && timerUserDefaults_->inMemoryRestorableState.has_value());
}

void FTFullScreenViewController::didTapClose() {
    // Dropping the subscription and the model first stops time updates. A Space press during the
    // fade-out then does nothing, because didTapAnywhere returns without a timer.
    timeSubscription_.dispose();
    timerModel_.reset();
    dismiss(true);
}

void FTFullScreenViewController::dismiss(bool animated) {
    // Marked first so that presentedBy ignores this view while it fades.
    setProperty("dismissing", true);
    // Without animation, or when not visible, the view closes at once; WA_DeleteOnClose then
    // deletes it.
    if (!animated || !isVisible()) {
        close();
        return;
    }
    // Fades from the current opacity, which may be partway through a fade-in, down to 0, then
    // closes.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kCrossDissolveMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    connect(fade, &QAbstractAnimation::finished, this, &QWidget::close);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Layout and looks ----------------------------------------------------------------------------

void FTFullScreenViewController::layoutContent() {
    // The whole widget rect is the layout area. The container is the width minus 16 px on each
    // side, clamped at 0, at full height. For example, 1920 px wide gives a 1888 px container.
    const QRect safe = rect();
    closeButton_->setGeometry(safe.left() + kCloseButtonLeft, safe.top() + kCloseButtonLeft / 2, kCloseButtonSide,
                              kCloseButtonSide);
    const int width = std::max(0, safe.width() - 2 * kSideMargin);
    containerView_->setGeometry(safe.left() + kSideMargin, safe.top(), width, safe.height());

    // The digit size is a quarter of the view's width, at least 1 px. For example, 1920 gives 480
    // px and a label height of ceil(480 × 1.25) = 600, centred at (1080 − 600) / 2 = 240 on a 1080
    // px high container.
    const double timeSize = std::max(1.0, kTimeFontPerWidth * this->width());
    timeLabel_->setPixelSize(timeSize);
    const int timeHeight = int(std::ceil(timeSize * 1.25));
    timeLabel_->setGeometry(0, (containerView_->height() - timeHeight) / 2, width, timeHeight);

    QFont paused = font();
    // The paused text is a sixth of the digit size (480 / 6 = 80 px) and sits 8 px above the
    // digits' top.
    paused.setPixelSize(std::max(1, int(std::round(timeSize / 6))));
    pausedLabel_->setFont(paused);
    const int pausedHeight = QFontMetrics(paused).height();
    pausedLabel_->setGeometry(0, timeLabel_->geometry().top() - kLabelGap - pausedHeight, width, pausedHeight);

    QFont hint = font();
    // The hint is a twelfth of the digit size but never below 17 px: 480 / 12 = 40 px, while a 200
    // px wide view gives round(50 / 12) = 4, raised to 17.
    hint.setPixelSize(std::max(17, int(std::round(timeSize / 12))));
    hintLabel_->setFont(hint);
    // The wrapped height is used when the label reports one, else the height of one line.
    const int hintHeight = hintLabel_->heightForWidth(width) > 0 ? hintLabel_->heightForWidth(width) : QFontMetrics(hint).height();
    // QRect::bottom() is top + height − 1, so bottom() + 1 is the first row below the digits.
    hintLabel_->setGeometry(0, timeLabel_->geometry().bottom() + 1 + kLabelGap, width, hintHeight);
}

// The null checks cover the constructor, which calls recolor through recreateLabel before the
// labels are known and again after. The hint and paused labels take the secondary label colour
// through their WindowText role.
void FTFullScreenViewController::recolor() {
    const ThemeColors& c = Theme::colorsFor(this);
    if (timeLabel_) timeLabel_->setTextColor(c.label);
    if (closeButton_) closeButton_->setTint(c.gray);
    for (QLabel* label : {hintLabel_, pausedLabel_}) {
        if (!label) continue;
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c.secondaryLabel);
        label->setPalette(p);
    }
    update();
}

void FTFullScreenViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change (light or dark) recolours every part.
    if (event->type() == QEvent::PaletteChange) recolor();
}

void FTFullScreenViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void FTFullScreenViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starts the hint fade only when it is stopped and the hint is still shown. Once finished the
    // hint is hidden, so later shows do not restart it. Focus is taken so that Escape and Space
    // arrive here.
    if (hintFade_ && hintFade_->state() == QAbstractAnimation::Stopped && !hintLabel_->isHidden()) hintFade_->start();
    setFocus();
}

void FTFullScreenViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is painted by hand over the whole rect in the theme's background colour.
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

void FTFullScreenViewController::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Escape acts as the close button and Space as a tap anywhere; other keys go to QWidget.
        case Qt::Key_Escape:
            didTapClose();
            return;
        case Qt::Key_Space:
            didTapAnywhere();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool FTFullScreenViewController::eventFilter(QObject* watched, QEvent* event) {
    // The container takes the press so that the release comes back to it.
    if (watched == containerView_ && event->type() == QEvent::MouseButtonPress) return true;
    // Only a left-button release inside the container counts as a tap. A press dragged off the
    // container and released outside does not pause or resume. All other events pass through.
    if (watched == containerView_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && containerView_->rect().contains(mouse->position().toPoint())) {
            didTapAnywhere();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tarnwick
