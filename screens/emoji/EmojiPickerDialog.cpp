/*
 * Runs the emoji picker as a modal dialog: pick builds one over the drawable catalogue, runs exec
 * and returns the emoji that choose stored, or none when rejected. choose is the only path to
 * acceptance here; the Choose button, a double-click and Return in the picker all reach it with
 * the picker's stored emoji. The Choose button is enabled only while the picker has a current
 * emoji.
 */
#include "screens/emoji/EmojiPickerDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "screens/emoji/EmojiPickerWidget.h"

namespace tarnwick {

std::optional<QString> EmojiPickerDialog::pick(QWidget* parent, const QString& current) {
    EmojiPickerDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // choose stores the emoji before it calls accept, so an accepted dialog always has one.
    return dialog.chosenEmoji();
}

EmojiPickerDialog::EmojiPickerDialog(const QString& current, QWidget* parent)
    : QDialog(parent), picker_(new EmojiPickerWidget(drawableEmojiCatalogue(), this)) {
    setWindowTitle(localizedString(QStringLiteral("EmojiPickerTitle"), QStringLiteral("Emojis")));
    setObjectName(QStringLiteral("emojiPicker"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(
        localizedString(QStringLiteral("CancelButton"), QStringLiteral("Cancel")),
        QDialogButtonBox::RejectRole);
    QPushButton* chooseButton = buttons->addButton(
        localizedString(QStringLiteral("EmojiPickerChooseButton"), QStringLiteral("Choose")),
        QDialogButtonBox::AcceptRole);
    // Without auto-default, focusing Cancel does not make it the default button, so Return keeps
    // going to Choose.
    cancel->setAutoDefault(false);
    chooseButton->setDefault(true);
    chooseButton_ = chooseButton;
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(chooseButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> emoji = picker_->currentEmoji()) choose(*emoji);
    });
    connect(picker_, &EmojiPickerWidget::emojiChosen, this, &EmojiPickerDialog::choose);
    connect(picker_, &EmojiPickerWidget::currentEmojiChanged, this,
            [this] { chooseButton_->setEnabled(picker_->currentEmoji().has_value()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picker_, 1);
    layout->addWidget(buttons);
    // 8 × 44 + 80 = 432 pixels wide, room for eight cells plus 80 pixels.
    resize(8 * EmojiPickerWidget::kCellSide + 80, 540);

    // Preselection runs after the connections, so a change of the current emoji already reaches
    // the Choose button.
    picker_->setCurrentEmoji(current);
    // Set directly as well, since preselection need not change the current index and so need not
    // emit currentEmojiChanged.
    chooseButton_->setEnabled(picker_->currentEmoji().has_value());
    picker_->gridView()->setFocus(Qt::OtherFocusReason);
}

void EmojiPickerDialog::choose(const QString& emoji) {
    chosen_ = emoji;
    accept();
}

}  // namespace tarnwick
