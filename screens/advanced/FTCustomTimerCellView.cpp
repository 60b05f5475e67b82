/*
 * Builds a timer card: an emoji button, a two-line name button, a time button holding the
 * face-time and postfix labels, and icon buttons whose set changes between normal and arranging
 * modes through setEditing. Clicks are passed to two delegates set together by setDelegate, one
 * for card actions and one for editing. setTimerUUID binds the card to stored defaults, and
 * reloadProfile rebuilds texts, visibility, colours and layout from them. setActiveTimer attaches
 * a running model, adds a remaining-time label and a repeat badge fed by the model's signals, and
 * detaches itself once counting stops. relayout places everything inside a centred panel,
 * FTCardButton draws shrinking wrapped text, and FTAddNewItemCell is the card that adds a timer.
 */
#include "screens/advanced/FTCustomTimerCellView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>
#include <cmath>

#include "core/Localization.h"
#include "screens/Theme.h"
#include "screens/emoji/EmojiFont.h"

namespace tarnwick {

namespace {

// The drawn panel takes 92% of each side of the widget, centred; the card and the add card share
// it.
constexpr double kPanelScale = 0.92;
constexpr double kPanelCornerRadius = 16;
// The hint timeline in showHints: shown after 0.5 s, faded in by 1.0 s, faded out from 2.5 s,
// removed at 3.0 s.
constexpr double kHintDelaySeconds = 0.5;
constexpr int kHintFadeMs = 500;
constexpr double kHintShownSeconds = 1.5;

QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// Lays `text` out on at most `lines` lines of `width`, centred in `box`, at the largest size
// from `font` down to `minimumScale` of it that fits.
void drawWrapped(QPainter& p, const QString& text, QFont font, const QRectF& box, int lines,
                 double minimumScale) {
    const double full = font.pixelSize();
    // Tries sizes one pixel apart: with 20 px and a scale of 0.5 it tries 20, 19 … 10, and if none
    // fits the font keeps the last size tried, 10; the 0.01 lets the exact minimum pass despite
    // rounding.
    for (double size = full; size >= full * minimumScale - 0.01; size -= 1) {
        font.setPixelSize(std::max(1, int(size)));
        const QFontMetricsF metrics(font);
        // Measures against an almost unlimited height, so the result shows how tall the wrapped
        // text really is.
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, box.width(), 1e6),
                                                   Qt::AlignHCenter | Qt::TextWordWrap, text);
        // A size fits when the text is no taller than the box or than `lines` line spacings (plus
        // one pixel), and no word runs wider than the box.
        if (needed.height() <= std::min(box.height(), metrics.lineSpacing() * lines + 1) &&
            needed.width() <= box.width() + 0.5)
            break;
    }
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
}

}  // namespace

// FTCardButton --------------------------------------------------------------------------------

// Tab reaches it; a click does not take the focus, so no ring is left behind by the mouse.
FTCardButton::FTCardButton(QWidget* parent) : PressableButton(parent) {
    setFocusPolicy(Qt::TabFocus);
}

void FTCardButton::paintEvent(QPaintEvent* event) {
    // With zero lines the base button paints itself; otherwise the text is drawn here, in
    // textColor_ or, when that is unset, the tint.
    if (lines_ == 0) {
        PressableButton::paintEvent(event);
    } else {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(textColor_.isValid() ? textColor_ : tint());
        QFont f = font();
        f.setPixelSize(20);
        if (!text().isEmpty())
            drawWrapped(p, text(), f, QRectF(rect()).adjusted(2, 0, -2, 0), lines_, minimumScale_);
    }
    // The focus ring is drawn on top after either path, 1 px inside the edges.
    if (hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::colorsFor(this).blue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// FTCustomTimerCellView -----------------------------------------------------------------------

FTCustomTimerCellView::FTCustomTimerCellView(const FTCommonDeps& commonDeps, QWidget* parent)
    : QWidget(parent), commonDeps_(commonDeps) {
    setObjectName(QStringLiteral("timer_card"));
    // Only the card's buttons take focus; the card itself does not.
    setFocusPolicy(Qt::NoFocus);

    emojiButton_ = new FTCardButton(this);
    emojiButton_->setObjectName(QStringLiteral("emoji"));
    emojiButton_->setTitlePixelSize(32);
    // The colour emoji font, as the picker draws them.
    emojiButton_->setFont(emojiFont(32));
    // Each tap becomes a delegate call; with no delegate set it does nothing.
    connect(emojiButton_, &QAbstractButton::clicked, this, [this] {
        tellEditingDelegate([this](auto* d) { d->startEditingEmojiForCell(this); });
    });

    nameButton_ = new FTCardButton(this);
    nameButton_->setObjectName(QStringLiteral("name"));
    nameButton_->setLines(2);
    nameButton_->setAccessibleDescription(text("TapToEditHint", "Tap to Edit"));
    connect(nameButton_, &QAbstractButton::clicked, this,
            [this] { tellEditingDelegate([this](auto* d) { d->startEditingNameForCell(this); }); });

    timeButton_ = new FTCardButton(this);
    timeButton_->setObjectName(QStringLiteral("time"));
    timeButton_->setAccessibleDescription(text("TapToEditHint", "Tap to Edit"));
    connect(timeButton_, &QAbstractButton::clicked, this,
            [this] { tellEditingDelegate([this](auto* d) { d->startEditingTimeForCell(this); }); });
    // Children of the time button, so relayout gives them coordinates inside its rectangle.
    faceTimeLabel_ = new FitLabel(timeButton_);
    faceTimeLabel_->setObjectName(QStringLiteral("face_time"));
    faceTimeLabel_->setPixelSize(30);
    faceTimeLabel_->setMinimumScale(0.5);
    postfixLabel_ = new FitLabel(timeButton_);
    postfixLabel_->setObjectName(QStringLiteral("postfix"));
    postfixLabel_->setPixelSize(20);

    // Left without a name here; updateStartStopButton sets its icon, tint, name and tooltip from
    // the card's state.
    startOrStopButton_ = makeButton(IconKind::Start, QStringLiteral("start_stop"), QString());
    connect(startOrStopButton_, &QAbstractButton::clicked, this,
            &FTCustomTimerCellView::didTapStartOrStop);
    clearButton_ = makeButton(IconKind::Clear, QStringLiteral("clear"),
                              text("A11yResetTheTimer", "Reset the timer"));
    connect(clearButton_, &QAbstractButton::clicked, this, &FTCustomTimerCellView::didTapClear);
    settingsButton_ = makeButton(IconKind::Settings, QStringLiteral("settings"),
                                 text("A11yTimerSettingsButton", "Timer settings"));
    connect(settingsButton_, &QAbstractButton::clicked, this,
            [this] { tellDelegate([this](auto* d) { d->didTapSettingsInCell(this); }); });
    duplicateButton_ = makeButton(IconKind::Duplicate, QStringLiteral("duplicate"),
                                  text("A11yDuplicateTimerButton", "Duplicate the timer"));
    connect(duplicateButton_, &QAbstractButton::clicked, this,
            [this] { tellDelegate([this](auto* d) { d->didTapDuplicateInCell(this); }); });
    deleteButton_ = makeButton(IconKind::Trash, QStringLiteral("delete"),
                               text("A11yDeleteTimerButton", "Delete the timer"));
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { tellDelegate([this](auto* d) { d->didTapDeleteInCell(this); }); });

    // The move buttons: images follow the layout direction, actions do not.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Each move pairs its icon with the opposite one used for right-to-left layouts.
    const struct {
        IconKind icon, mirrored;
        const char* name;
        const char* key;
        const char* english;
        void (FTCustomTimerCellViewDelegate::*action)(FTCustomTimerCellView*);
    } moves[] = {
        {IconKind::MoveToFirst, IconKind::MoveToLast, "move_to_first", "A11yMoveToTopButton",
         "Move the timer to frontmost", &FTCustomTimerCellViewDelegate::didTapMoveToFirstInCell},
        {IconKind::MoveFront, IconKind::MoveBack, "move_front", "A11yMoveTowardsFront",
         "Move the timer towards front", &FTCustomTimerCellViewDelegate::didTapMoveFrontInCell},
        {IconKind::MoveBack, IconKind::MoveFront, "move_back", "A11yMoveTowardsBack",
         "Move the timer towards back", &FTCustomTimerCellViewDelegate::didTapMoveBackInCell},
        {IconKind::MoveToLast, IconKind::MoveToFirst, "move_to_last", "A11yMoveToBottomButton",
         "Move the timer to backmost", &FTCustomTimerCellViewDelegate::didTapMoveToLastInCell},
    };
    for (const auto& move : moves) {
        // Only the icon is mirrored; the delegate action stays the same.
        FTCardButton* button =
            makeButton(rtl ? move.mirrored : move.icon, QString::fromLatin1(move.name),
                       text(move.key, move.english));
        auto action = move.action;
        connect(button, &QAbstractButton::clicked, this,
                [this, action] { tellDelegate([this, action](auto* d) { (d->*action)(this); }); });
        moveButtons_.append(button);
    }
    // The keyboard's way to move a card while arranging, from any of its parts.
    const QKeySequence moveKeys[] = {
        QKeySequence(Qt::ALT | Qt::Key_Home), QKeySequence(Qt::ALT | Qt::Key_Left),
        QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::ALT | Qt::Key_End)};
    // Keys follow the icons: in right-to-left layouts the front and back moves (entries 1 and 2)
    // swap Alt+Left and Alt+Right, while Home and End keep first and last; this relies on four
    // buttons matching the four keys.
    for (int i = 0; i < moveButtons_.size(); ++i) {
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(rtl && (i == 1 || i == 2) ? moveKeys[3 - i] : moveKeys[i]);
        // Fires while focus is on the card or any of its children.
        shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QPointer<QAbstractButton> button = moveButtons_[i];
        connect(shortcut, &QAction::triggered, this, [this, button] {
            // Outside arranging mode the keys do nothing; clicking the button runs the same
            // delegate call as a tap.
            if (editing_ && button) button->click();
        });
        addAction(shortcut);
    }
    // Applies the normal mode's visibility, then the theme colours.
    setEditing(false);
    recolor();
}

FTCustomTimerCellView::~FTCustomTimerCellView() {
    // Ends the model subscriptions before any member or child widget is destroyed.
    timerSubscriptions_.clear();
}

// The tooltip repeats the accessible name; it stays empty for start/stop until
// updateStartStopButton runs.
FTCardButton* FTCustomTimerCellView::makeButton(IconKind icon, const QString& objectName,
                                                const QString& accessibleName) {
    auto* button = new FTCardButton(this);
    button->setObjectName(objectName);
    button->setIconKind(icon);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

template <class Call>
void FTCustomTimerCellView::tellDelegate(Call call) {
    if (auto* delegate = delegate_.get()) call(delegate);
}

template <class Call>
void FTCustomTimerCellView::tellEditingDelegate(Call call) {
    if (auto* delegate = editingDelegate_.get()) call(delegate);
}

void FTCustomTimerCellView::setDelegate(
    FTCustomTimerCellViewDelegate* delegate,
    FTCustomTimerCellViewTimerEditingDelegate* editingDelegate) {
    delegate_.reset(delegate);
    editingDelegate_.reset(editingDelegate);
}

void FTCustomTimerCellView::setTimerUUID(const QString& uuid) {
    timerUUID_ = uuid;
    // Without global defaults the card has no stored values, and reloadProfile leaves the previous
    // texts in place.
    timerDefaults_ = commonDeps_.globalUserDefaults
                         ? commonDeps_.globalUserDefaults->timerUserDefaultsForUUID(uuid)
                         : nullptr;
    reloadProfile();
}

void FTCustomTimerCellView::reloadProfile() {
    if (!timerDefaults_) return;
    const bool use24 =
        commonDeps_.globalUserDefaults && commonDeps_.globalUserDefaults->use24HourTimeFormat();
    // face_ holds the formatted texts and flags; every later step here and in relayout, recolor
    // and the menu reads it.
    face_ = cardFaceFor(timerDefaults_, use24);
    emojiButton_->setText(emojiForDisplay(face_.emoji.text));
    emojiButton_->setAccessibleName(face_.emoji.accessibilityLabel);
    nameButton_->setText(face_.name.text);
    nameButton_->setAccessibleName(face_.name.accessibilityLabel);
    setAccessibleName(face_.rawName);
    faceTimeLabel_->setText(face_.time.text);
    postfixLabel_->setText(face_.postfix);
    // The postfix belongs to a target-time face and is hidden while a timer runs.
    postfixLabel_->setVisible(face_.targetTime && !activeTimer_);
    // While a timer runs, showRemainingTime owns the time button's accessible name.
    if (!activeTimer_) timeButton_->setAccessibleName(face_.time.accessibilityLabel);
    // Clear is offered only for a paused face outside arranging mode.
    clearButton_->setVisible(!editing_ && face_.paused);
    recolor();
    updateStartStopButton();
    relayout();
}

void FTCustomTimerCellView::setEditing(bool editing) {
    // Stored first, because relayout and the move shortcuts read it.
    editing_ = editing;
    for (QWidget* button :
         {static_cast<QWidget*>(startOrStopButton_), static_cast<QWidget*>(settingsButton_)})
        button->setVisible(!editing);
    clearButton_->setVisible(!editing && face_.paused);
    for (QAbstractButton* button : moveButtons_) button->setVisible(editing);
    deleteButton_->setVisible(editing);
    // Duplicate and delete share the same corner rectangle, so exactly one of them shows in each
    // mode.
    duplicateButton_->setVisible(!editing);
    // While arranging, a press anywhere on the card but its buttons starts a drag.
    for (QWidget* area : {static_cast<QWidget*>(emojiButton_), static_cast<QWidget*>(nameButton_),
                          static_cast<QWidget*>(timeButton_)})
        area->setAttribute(Qt::WA_TransparentForMouseEvents, editing);
    // relayout chooses the button row from editing_.
    relayout();
}

void FTCustomTimerCellView::setActiveTimer(std::shared_ptr<FTTimerModel> timer) {
    // The same model again changes nothing, so its subscriptions are not repeated.
    if (timer == activeTimer_) return;
    timerSubscriptions_.clear();
    activeTimer_ = std::move(timer);
    // The running labels are rebuilt for each model, and the cached texts are cleared so the first
    // tick always writes.
    delete remainingTimeLabel_;
    delete repeatBadge_;
    remainingTimeLabel_ = nullptr;
    repeatBadge_ = nullptr;
    shownRemaining_ = {};
    shownBadge_ = {};
    faceTimeLabel_->setVisible(!activeTimer_);
    postfixLabel_->setVisible(face_.targetTime && !activeTimer_);
    if (activeTimer_) {
        remainingTimeLabel_ = new FitLabel(timeButton_);
        remainingTimeLabel_->setObjectName(QStringLiteral("remaining_time"));
        remainingTimeLabel_->setPixelSize(30);
        remainingTimeLabel_->setMinimumScale(0.5);
        remainingTimeLabel_->setFont(faceTimeLabel_->font());
        remainingTimeLabel_->show();
        // A child of the card, not the time button, placed in the panel's top-left corner; hidden
        // until a badge text is non-empty.
        repeatBadge_ = new FitLabel(this);
        repeatBadge_->setObjectName(QStringLiteral("repeat_badge"));
        repeatBadge_->setPixelSize(14);
        repeatBadge_->setMinimumScale(0.5);
        repeatBadge_->hide();
        recolor();
        QPointer<FTCustomTimerCellView> self(this);
        // Texts change once per displayed second: equal values repaint nothing.
        timerSubscriptions_.add(
            activeTimer_->timeRemainingSignal().subscribe([self](const int32_t& total) {
                // The weak pointer skips the update once the card is deleted.
                if (self) self->showRemainingTime(total);
            }));
        timerSubscriptions_.add(
            activeTimer_->countingDownSignal().subscribe([self](const bool& counting) {
                // Only the change to not counting matters here.
                if (!self || counting) return;
                // Detached from the event loop: the model is in the middle of sending.
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        // Checked again when the queued call runs: if counting resumed in the
                        // meantime, the timer stays attached; otherwise detaching deletes the
                        // running labels and restores the face.
                        if (self && self->activeTimer_ && !self->activeTimer_->isCountingDown())
                            self->setActiveTimer(nullptr);
                    },
                    Qt::QueuedConnection);
            }));
    }
    // Runs in both cases, so the face, the clear button and the start/stop button reflect the new
    // state.
    reloadProfile();
}

void FTCustomTimerCellView::showRemainingTime(int32_t total) {
    if (!activeTimer_ || !remainingTimeLabel_) return;
    const auto& interpreter = *activeTimer_->interpreter();
    const FTCardText remaining = remainingTimeText(interpreter, total);
    // Writes only when the text or its spoken label changed, so ticks within the same displayed
    // second repaint nothing.
    if (!(remaining == shownRemaining_)) {
        shownRemaining_ = remaining;
        remainingTimeLabel_->setText(remaining.text);
        timeButton_->setAccessibleName(remaining.accessibilityLabel);
    }
    const FTCardText badge = repeatBadgeText(interpreter, total);
    if (!(badge == shownBadge_)) {
        shownBadge_ = badge;
        repeatBadge_->setText(badge.text);
        repeatBadge_->setAccessibleName(badge.accessibilityLabel);
        repeatBadge_->setVisible(!badge.text.isEmpty());
        // Relaid out only on a change, since the badge's width follows its text.
        relayout();
    }
}

void FTCustomTimerCellView::updateStartStopButton() {
    const ThemeColors& colors = Theme::colorsFor(this);
    IconKind icon;
    QString label;
    QColor tint;
    // Checked in order: a running target-time timer shows a red Stop, a running duration timer a
    // purple Pause, a paused face a purple Resume, and anything else a blue Start.
    if (activeTimer_ && face_.targetTime) {
        icon = IconKind::Stop, label = text("A11yStopTimerButton", "End the timer"),
        tint = colors.red;
    } else if (activeTimer_) {
        icon = IconKind::Pause, label = text("A11yPauseTheTimer", "Pause the timer"),
        tint = colors.purple;
    } else if (face_.paused) {
        icon = IconKind::Resume, label = text("A11yResumeTheTimer", "Resume the timer"),
        tint = colors.purple;
    } else {
        icon = IconKind::Start, label = text("A11yStartTimerButton", "Start the timer"),
        tint = colors.blue;
    }
    startOrStopButton_->setIconKind(icon);
    startOrStopButton_->setTint(tint);
    startOrStopButton_->setAccessibleName(label);
    startOrStopButton_->setToolTip(label);
}

void FTCustomTimerCellView::didTapStartOrStop() {
    // A running timer asks the delegate to stop, otherwise to start; no delegate call is made for
    // resuming separately.
    if (activeTimer_)
        tellDelegate([this](auto* d) { d->didTapStopInCell(this); });
    else
        tellDelegate([this](auto* d) { d->didTapStartInCell(this); });
}

void FTCustomTimerCellView::didTapClear() {
    if (!timerDefaults_) return;
    // Clearing drops the in-memory restorable state and reloads the face; no delegate is told.
    timerDefaults_->inMemoryRestorableState.reset();
    reloadProfile();
}

void FTCustomTimerCellView::showHints() {
    QPointer<FTCustomTimerCellView> self(this);
    auto show = [self] {
        if (!self) return;
        for (QWidget* container :
             {static_cast<QWidget*>(self->timeButton_), static_cast<QWidget*>(self->nameButton_)}) {
            auto* hint = new FitLabel(self);
            hint->setObjectName(QStringLiteral("hint"));
            hint->setText(text("TapToEditHint", "Tap to Edit"));
            hint->setPixelSize(20);
            hint->setTextColor(Theme::colorsFor(self).blue);
            QColor background = Theme::colorsFor(self).secondaryBackground;
            background.setAlphaF(0.7f);
            hint->setBackgroundColor(background);
            hint->setCornerRadius(4);
            // The hint spans the name button horizontally and each container vertically, 4 px
            // shorter at top and bottom.
            QRect box = container->geometry();
            box.setLeft(self->nameButton_->geometry().left());
            box.setWidth(self->nameButton_->width());
            hint->setGeometry(box.adjusted(0, 4, 0, -4));
            // The effect and the animation are children of the hint, so deleting the hint removes
            // both.
            auto* opacity = new QGraphicsOpacityEffect(hint);
            hint->setGraphicsEffect(opacity);
            auto* fade = new QVariantAnimation(hint);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setDuration(kHintFadeMs);
            QObject::connect(fade, &QVariantAnimation::valueChanged, opacity,
                             [opacity](const QVariant& v) { opacity->setOpacity(v.toDouble()); });
            hint->show();
            fade->start();
            // Kept as weak pointers, so hints deleted elsewhere are simply skipped later.
            self->hints_.append(hint);
        }
    };
    auto fadeOut = [self] {
        if (!self) return;
        // Fades only hints that still exist and still carry their opacity effect.
        for (const QPointer<QWidget>& hint : self->hints_) {
            auto* opacity =
                hint ? qobject_cast<QGraphicsOpacityEffect*>(hint->graphicsEffect()) : nullptr;
            if (!opacity) continue;
            auto* fade = new QVariantAnimation(hint);
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            fade->setDuration(kHintFadeMs);
            QObject::connect(fade, &QVariantAnimation::valueChanged, opacity,
                             [opacity](const QVariant& v) { opacity->setOpacity(v.toDouble()); });
            fade->start();
        }
    };
    auto remove = [self] {
        if (!self) return;
        // Deleting a null weak pointer does nothing, so hints already gone are harmless.
        for (const QPointer<QWidget>& hint : self->hints_) delete hint.data();
        self->hints_.clear();
    };
    // Without a main loop no hint is ever shown.
    if (!commonDeps_.mainLoop) return;
    // Shown after a moment, faded in, kept, faded out, removed (the fades are drawing only;
    // the steps run on the screen's loop).
    const double fadeSeconds = kHintFadeMs / 1000.0;
    // All three steps are scheduled now, at 0.5 s, 2.5 s and 3.0 s; each checks the weak card
    // pointer before acting.
    commonDeps_.mainLoop->postAfter(kHintDelaySeconds, show);
    commonDeps_.mainLoop->postAfter(kHintDelaySeconds + fadeSeconds + kHintShownSeconds, fadeOut);
    commonDeps_.mainLoop->postAfter(
        kHintDelaySeconds + fadeSeconds + kHintShownSeconds + fadeSeconds, remove);
}

// True between the show and remove steps, while any hint widget still exists.
bool FTCustomTimerCellView::hintsShown() const {
    for (const QPointer<QWidget>& hint : hints_)
        if (hint) return true;
    return false;
}

// Each item clicks the matching button, so the menu goes through the same delegate paths as a tap;
// labels are read from the buttons' current accessible names.
QMenu* FTCustomTimerCellView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("card_menu"));
    auto add = [menu](QAbstractButton* button, const QString& name) {
        QAction* action = menu->addAction(button->accessibleName());
        action->setObjectName(name);
        QPointer<QAbstractButton> target(button);
        connect(action, &QAction::triggered, menu, [target] {
            if (target) target->click();
        });
        return action;
    };
    // Start/stop and clear appear only outside arranging mode, clear only for a paused face; move
    // items appear only while arranging.
    if (!editing_) {
        add(startOrStopButton_, QStringLiteral("menu_start_stop"));
        if (face_.paused) add(clearButton_, QStringLiteral("menu_clear"));
    }
    menu->addSeparator();
    QAction* rename = menu->addAction(text("EditTimerNameTitle", "Edit Timer Name"));
    rename->setObjectName(QStringLiteral("menu_rename"));
    // Rename, emoji and time items click the area buttons directly, which reach the editing
    // delegate.
    connect(rename, &QAction::triggered, nameButton_, &QAbstractButton::click);
    QAction* emoji = menu->addAction(text("EditTimerEmojiTitle", "Change Emoji"));
    emoji->setObjectName(QStringLiteral("menu_emoji"));
    connect(emoji, &QAction::triggered, emojiButton_, &QAbstractButton::click);
    QAction* time =
        menu->addAction(face_.targetTime ? text("EditTargetTimeTitle", "Edit Target Ending Time")
                                         : text("EditTimerDurationTitle", "Edit Timer Duration"));
    time->setObjectName(QStringLiteral("menu_time"));
    connect(time, &QAction::triggered, timeButton_, &QAbstractButton::click);
    add(settingsButton_, QStringLiteral("menu_settings"));
    menu->addSeparator();
    add(duplicateButton_, QStringLiteral("menu_duplicate"));
    if (editing_) {
        for (QAbstractButton* move : moveButtons_)
            add(move, QStringLiteral("menu_") + move->objectName());
    }
    add(deleteButton_, QStringLiteral("menu_delete"));
    return menu;
}

void FTCustomTimerCellView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // Each popup frees itself once closed, since a new menu is built every time.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu opened from the keyboard appears at the card's centre instead of the mouse position.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(rect().center());
    menu->popup(at);
    event->accept();
}

QRectF FTCustomTimerCellView::panelRect() const {
    // For a 200x250 card the panel is 184x230, leaving margins of 8 and 10 px.
    QRectF panel(0, 0, width() * kPanelScale, height() * kPanelScale);
    panel.moveCenter(QRectF(rect()).center());
    return panel;
}

void FTCustomTimerCellView::relayout() {
    const QRectF panel = panelRect();
    const double pw = panel.width();
    const double ph = panel.height();

    // 44x44, centred, and reaching 6 px above the panel but never above the card's top edge.
    emojiButton_->setGeometry(
        QRectF(panel.center().x() - 22, std::max(0.0, panel.top() - 6), 44, 44).toRect());

    // Button rows at the panel's bottom.
    const double rowWidth = pw * 0.92;
    const double rowLeft = panel.center().x() - rowWidth / 2;
    QList<QWidget*> row;
    double rowHeight;
    if (editing_) {
        for (QAbstractButton* b : moveButtons_) row.append(b);
        // Rows take 24% of the panel width when arranging and 22.4% otherwise; at a width of 184
        // that is about 44 and 41 px.
        rowHeight = pw * 0.3 * 0.8;
    } else {
        row = {startOrStopButton_, clearButton_, settingsButton_};
        rowHeight = pw * 0.28 * 0.8;
    }
    // The row ends 3% of the panel height above the panel's bottom.
    const double rowTop = panel.bottom() - rowHeight - ph * 0.03;
    // Equal slots: in normal mode the clear button keeps its slot while hidden, so start and
    // settings stay put.
    const double each = rowWidth / row.size();
    for (int i = 0; i < row.size(); ++i)
        row[i]->setGeometry(QRectF(rowLeft + each * i, rowTop, each, rowHeight).toRect());

    const double containerWidth = pw * 0.9;
    const double containerLeft = panel.center().x() - containerWidth / 2;
    const double timeHeight = ph * 0.28;
    // The time container sits directly on the row, 28% of the panel tall; the name fills the space
    // from under the emoji down to it.
    const QRectF time(containerLeft, rowTop - timeHeight, containerWidth, timeHeight);
    timeButton_->setGeometry(time.toRect());
    const double nameTop = emojiButton_->geometry().bottom() + 1;
    nameButton_->setGeometry(
        QRectF(containerLeft, nameTop, containerWidth, time.top() - nameTop).toRect());

    // Face time and postfix, centred together in the time container.
    const QRect inner = timeButton_->rect();
    // isVisibleTo(this) still answers correctly before the card itself is shown.
    if (postfixLabel_->isVisibleTo(this) && !postfixLabel_->text().isEmpty()) {
        QFont postfixFont = font();
        postfixFont.setPixelSize(20);
        const double postfixWidth =
            QFontMetricsF(postfixFont).horizontalAdvance(postfixLabel_->text()) + 6;
        QFont faceFont = font();
        faceFont.setPixelSize(30);
        // The face is narrowed so face, an 8 px gap and the postfix fit; with an inner width 150,
        // postfix 40 and face text 80, the face keeps 80 and the pair starts at (150-80-8-40)/2 =
        // 11.
        const double faceWidth =
            std::min(inner.width() - postfixWidth - 8,
                     QFontMetricsF(faceFont).horizontalAdvance(faceTimeLabel_->text()) + 6);
        const double left = (inner.width() - faceWidth - 8 - postfixWidth) / 2;
        faceTimeLabel_->setGeometry(QRectF(left, 0, faceWidth, inner.height()).toRect());
        postfixLabel_->setGeometry(
            QRectF(left + faceWidth + 8, 0, postfixWidth, inner.height()).toRect());
    } else {
        faceTimeLabel_->setGeometry(inner);
    }
    if (remainingTimeLabel_) remainingTimeLabel_->setGeometry(inner);

    // A 40x40 square at the panel's top-right; the buttons inside it are inset to 32x32.
    const QRectF corner(panel.right() - 40, panel.top(), 40, 40);
    deleteButton_->setGeometry(corner.adjusted(4, 4, -4, -4).toRect());
    duplicateButton_->setGeometry(corner.adjusted(4, 4, -4, -4).toRect());
    if (repeatBadge_) {
        QFont badgeFont = font();
        badgeFont.setPixelSize(14);
        // Text width plus 16, kept between 32 and 48, 22 tall, centred on the corner's height and
        // 8 px in from the panel's left.
        const double w = std::clamp(
            QFontMetricsF(badgeFont).horizontalAdvance(repeatBadge_->text()) + 16, 32.0, 48.0);
        repeatBadge_->setGeometry(
            QRectF(panel.left() + 8, corner.center().y() - 11, w, 22).toRect());
    }
}

void FTCustomTimerCellView::recolor() {
    const ThemeColors& colors = Theme::colorsFor(this);
    nameButton_->setTextColor(colors.label);
    // A paused face is drawn gray.
    faceTimeLabel_->setTextColor(face_.paused ? colors.gray : colors.label);
    postfixLabel_->setTextColor(face_.paused ? colors.gray : colors.label);
    for (FTCardButton* b : {clearButton_, deleteButton_}) b->setTint(colors.red);
    for (FTCardButton* b : {settingsButton_, duplicateButton_}) b->setTint(colors.blue);
    for (QAbstractButton* b : moveButtons_) static_cast<FTCardButton*>(b)->setTint(colors.blue);
    if (remainingTimeLabel_) remainingTimeLabel_->setTextColor(colors.runningBlue);
    if (repeatBadge_) {
        repeatBadge_->setTextColor(colors.blue);
        repeatBadge_->setBackgroundColor(Qt::transparent);
    }
    // The start/stop tint comes from the theme too, so it is refreshed with the rest.
    updateStartStopButton();
    update();
}

void FTCustomTimerCellView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& colors = Theme::colorsFor(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.secondaryBackground);
    p.drawRoundedRect(panelRect(), kPanelCornerRadius, kPanelCornerRadius);
    // The card draws the badge's border because the badge's own background is transparent.
    if (repeatBadge_ && repeatBadge_->isVisible()) {
        // The badge's capsule border, in its text colour.
        p.setPen(QPen(colors.blue, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF badge = QRectF(repeatBadge_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height gives round ends.
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    }
}

void FTCustomTimerCellView::resizeEvent(QResizeEvent*) {
    relayout();
}

void FTCustomTimerCellView::changeEvent(QEvent* event) {
    // recolor re-reads the theme for every part.
    if (event->type() == QEvent::PaletteChange) recolor();
    QWidget::changeEvent(event);
}

// FTAddNewItemCell ----------------------------------------------------------------------------

FTAddNewItemCell::FTAddNewItemCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("add_cell"));
    addButton_ = new FTCardButton(this);
    addButton_->setObjectName(QStringLiteral("add_timer"));
    addButton_->setIconKind(IconKind::Plus);
    addButton_->setAccessibleName(text("A11yAddANewTimerButton", "Add a new timer"));
    addButton_->setToolTip(addButton_->accessibleName());
    addButton_->setTint(Theme::colorsFor(this).blue);
    connect(addButton_, &QAbstractButton::clicked, this, &FTAddNewItemCell::didTapAdd);
}

void FTAddNewItemCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::colorsFor(this).secondaryBackground);
    // The same panel geometry as FTCustomTimerCellView::panelRect.
    QRectF panel(0, 0, width() * kPanelScale, height() * kPanelScale);
    panel.moveCenter(QRectF(rect()).center());
    p.drawRoundedRect(panel, kPanelCornerRadius, kPanelCornerRadius);
}

void FTAddNewItemCell::resizeEvent(QResizeEvent*) {
    // The plus button is half the panel's size, centred.
    QRectF button(0, 0, width() * kPanelScale / 2, height() * kPanelScale / 2);
    button.moveCenter(QRectF(rect()).center());
    addButton_->setGeometry(button.toRect());
}

void FTAddNewItemCell::changeEvent(QEvent* event) {
    // Only the tint depends on the theme, so it alone is refreshed.
    if (event->type() == QEvent::PaletteChange) addButton_->setTint(Theme::colorsFor(this).blue);
    QWidget::changeEvent(event);
}

}  // namespace tarnwick
