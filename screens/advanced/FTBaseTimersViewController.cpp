/*
 * Runs the editors a timer card asks for and the timing-mode question. Each start…ForCell call
 * ignores a card without stored defaults and shows the alert when editing is refused. Otherwise it
 * opens a dialog whose answer holds weak pointers to the screen and the card and stores the value
 * through cardEditing_. afterStore then reloads the card and, for a screen reader, moves focus to
 * the edited part. Emoji editing differs: the picker call blocks, and the card is parked in
 * cellAwaitingEmoji_ until didSelectEmoji consumes it.
 */
#include "screens/advanced/FTBaseTimersViewController.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "collections/FTTimerEditingRules.h"
#include "core/Localization.h"
#include "screens/Theme.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/emoji/EmojiPickerDialog.h"

namespace tarnwick {

namespace {

QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// A screen reader is told about a stored edit by moving its focus to what changed, a second
// later, as the card has been redrawn by then.
constexpr double kFocusAfterEditSeconds = 1.0;

}  // namespace

FTBaseTimersViewController::FTBaseTimersViewController(const FTCommonDeps& commonDeps,
                                                       std::shared_ptr<FTTimerCardEditing> cardEditing,
                                                       QWidget* parent)
    : QWidget(parent), commonDeps_(commonDeps), cardEditing_(std::move(cardEditing)) {
    // The default picker; setEmojiPicker replaces it, and an empty one makes emoji editing stop
    // after the card is remembered.
    emojiPicker_ = [](QWidget* parent, const QString& current) {
        return EmojiPickerDialog::pick(parent, current);
    };
}

FTBaseTimersViewController::~FTBaseTimersViewController() = default;

void FTBaseTimersViewController::promptForTimingMode(
    QWidget* sourceView, std::function<void(std::optional<FTTimingMode>)> answer) {
    // With no source view the sheet is anchored at the screen itself.
    QMessageBox* sheet = makeAlert(
        sourceView ? sourceView : this, text("ChooseTimingModeTitle", "Choose Timing Mode"),
        text("ChooseTimingModeMessage",
             "Timers by duration have preset duration.\nTimers by target ending time have "
             "dynamic duration; they always end at the preset time point."));
    sheet->setObjectName(QStringLiteral("timing_mode_question"));
    QPushButton* byDuration = sheet->addButton(
        text("ChooseTimingModeByDurationButton", "By Duration (Default)"), QMessageBox::AcceptRole);
    byDuration->setObjectName(QStringLiteral("by_duration"));
    QPushButton* byTarget =
        sheet->addButton(text("ChooseTimingModeByTargetTimeButton", "By Target Ending Time"),
                         QMessageBox::AcceptRole);
    byTarget->setObjectName(QStringLiteral("by_target_time"));
    QPushButton* cancel = sheet->addButton(text("CancelButton", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Enter picks by duration and Escape cancels, which reaches `answer` as none.
    sheet->setDefaultButton(byDuration);
    sheet->setEscapeButton(cancel);
    // Both mode buttons share AcceptRole, so the reply is told apart by comparing button pointers,
    // not roles.
    QPointer<FTBaseTimersViewController> self(this);
    connect(sheet, &QMessageBox::buttonClicked, this,
            [self, byDuration, byTarget, answer](QAbstractButton* button) {
                // If the screen is gone by the time a button is clicked, `answer` is never called,
                // not even with none.
                if (!self) return;
                if (button == byDuration)
                    answer(FTTimingModeByDuration);
                else if (button == byTarget)
                    answer(FTTimingModeByEndingTime);
                else
                    answer(std::nullopt);
            });
    // open() returns at once; the choice arrives later through buttonClicked.
    sheet->open();
}

bool FTBaseTimersViewController::isEditingAllowed(FTCustomTimerCellView* cell) const {
    // A null card is never editable; otherwise the collection decides by the card's timer UUID.
    return cell && cardEditing_->isEditingAllowed(cell->timerUUID());
}

void FTBaseTimersViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

void FTBaseTimersViewController::showEditingNotAllowedAlert() {
    tarnwick::showEditingNotAllowedAlert(window());
}

void FTBaseTimersViewController::startEditingNameForCell(FTCustomTimerCellView* cell) {
    // A card without defaults ignores the tap silently; only a refusal shows the alert.
    if (!cell || !cell->timerDefaults()) return;
    if (!isEditingAllowed(cell)) return showEditingNotAllowedAlert();
    FTTextFieldAlert::Options options;
    options.title = text("EditTimerNameTitle", "Edit Timer Name");
    options.placeholder = text("EnterTimerNameHint", "Enter Timer Name");
    options.text = cell->timerDefaults()->timerName();
    options.fontSize = 16;
    options.minimumFontSize = 12;
    QPointer<FTBaseTimersViewController> self(this);
    QPointer<FTCustomTimerCellView> target(cell);
    // If the screen or the card is gone when the name is confirmed, the typed text is dropped.
    auto* alert = new FTTextFieldAlert(window(), options, [self, target](const QString& typed) {
        if (!self || !target) return;
        self->afterStore(target, self->cardEditing_->setName(target->timerUUID(), typed), target->nameLabel());
    });
    alert->setObjectName(QStringLiteral("edit_name"));
    alert->open();
}

void FTBaseTimersViewController::startEditingEmojiForCell(FTCustomTimerCellView* cell) {
    if (!cell || !cell->timerDefaults()) return;
    if (!isEditingAllowed(cell)) return showEditingNotAllowedAlert();
    // Remembered before the picker check, so a later didSelectEmoji, from the picker below or from
    // another caller, applies to this card.
    cellAwaitingEmoji_ = cell;
    if (!emojiPicker_) return;
    const QString current = cell->timerDefaults()->timerEmoji();
    // The picker runs its own modal loop; the card may be gone when it returns.
    QPointer<FTBaseTimersViewController> self(this);
    // Blocks in the picker's own loop; `self` is checked afterwards because the screen may have
    // been destroyed meanwhile.
    const std::optional<QString> chosen = emojiPicker_(window(), current);
    if (self && chosen) didSelectEmoji(*chosen);
}

void FTBaseTimersViewController::didSelectEmoji(const QString& emoji) {
    // Cleared before use, so one request takes at most one selection; a deleted card reads as null
    // and nothing is stored.
    FTCustomTimerCellView* cell = cellAwaitingEmoji_;
    cellAwaitingEmoji_ = nullptr;
    if (!cell) return;
    afterStore(cell, cardEditing_->setEmoji(cell->timerUUID(), emoji), cell->emojiLabel());
}

void FTBaseTimersViewController::startEditingTimeForCell(FTCustomTimerCellView* cell) {
    if (!cell || !cell->timerDefaults()) return;
    if (!isEditingAllowed(cell)) return showEditingNotAllowedAlert();
    // Any stored mode other than by-ending-time is edited as a duration.
    const auto mode = FTTimingMode(cell->timerDefaults()->timingMode() == FTTimingModeByEndingTime
                                       ? FTTimingModeByEndingTime
                                       : FTTimingModeByDuration);
    FTTextFieldAlert::Options options;
    options.title = FTTimerEditingRules::faceValueEditorTitle(mode);
    options.message = FTTimerEditingRules::faceValueEditorMessage(mode);
    options.text = FTTimerEditingRules::initialFieldText(mode);
    options.fontSize = 32;
    options.minimumFontSize = 16;
    options.monospacedDigits = true;
    // The target-time field hides its caret and hands every key to the editing rules; a rejected
    // key returns none and leaves the field as it was.
    if (mode == FTTimingModeByEndingTime) {
        options.tag = FTTimerEditingRules::kTargetTimeFieldTag;
        options.hideCaret = true;
        options.mask = [](const QString& current,
                          const QString& replacement) -> std::optional<FTMaskedText> {
            const FTFaceValueFieldState state =
                FTTimerEditingRules::targetTimeFieldAfterKey(current, replacement);
            if (!state.accepted) return std::nullopt;
            return FTMaskedText{state.text, state.accessibilityValue};
        };
    } else {
        options.tag = FTTimerEditingRules::kDurationFieldTag;
        options.mask = [](const QString& current,
                          const QString& replacement) -> std::optional<FTMaskedText> {
            // Keys act at the end of the field: a digit is appended, Backspace takes the last
            // character.
            const bool deleting = replacement.isEmpty();
            // Backspace on an empty field is refused before the rules are asked.
            if (deleting && current.isEmpty()) return std::nullopt;
            // A number pad: only digits are typed.
            if (!deleting && !replacement.front().isDigit()) return std::nullopt;
            // The edited range is always at the end: with "125", Backspace passes position 2,
            // length 1 and no text, and typing 7 passes position 3, length 0 and "7".
            const FTFaceValueFieldState state = FTTimerEditingRules::durationFieldAfterEdit(
                current, deleting ? current.size() - 1 : current.size(), deleting ? 1 : 0,
                replacement);
            if (!state.accepted) return std::nullopt;
            return FTMaskedText{state.text, state.accessibilityValue};
        };
    }
    QPointer<FTBaseTimersViewController> self(this);
    QPointer<FTCustomTimerCellView> target(cell);
    auto* alert = new FTTextFieldAlert(window(), options, [self, target](const QString& fieldText) {
        if (!self || !target) return;
        self->afterStore(target, self->cardEditing_->setTimeFaceValue(target->timerUUID(), fieldText),
                         target->timeContainer());
    });
    alert->setObjectName(QStringLiteral("edit_time"));
    alert->open();
}

void FTBaseTimersViewController::afterStore(FTCustomTimerCellView* cell, FTEditResult result,
                                            QWidget* focusTarget) {
    // A refusal at store time shows the same alert as a refusal at tap time; any other result that
    // is not Stored is dropped silently.
    if (result == FTEditResult::RefusedWhileRunning) return showEditingNotAllowedAlert();
    if (result != FTEditResult::Stored) return;
    // The card is redrawn first, so the focus target shows the new value.
    cell->reloadProfile();
    // Focus moves only while an accessibility client is active and a main loop was given.
    if (!QAccessible::isActive() || !commonDeps_.mainLoop) return;
    // Weak, so a focus target destroyed within the second is skipped.
    QPointer<QWidget> target(focusTarget);
    commonDeps_.mainLoop->postAfter(kFocusAfterEditSeconds, [target] {
        if (target) target->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace tarnwick
