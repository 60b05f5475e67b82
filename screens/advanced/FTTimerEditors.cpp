/*
 * Builds the small window-modal dialogs used to edit timers. FTTextFieldAlert is a dialog with a
 * title, an optional message, one line edit and Cancel/Update buttons. Its font shrinks to fit the
 * text. With a mask set, an event filter takes every key press away from the line edit and sends
 * it through the mask, which rewrites the whole text. makeAlert builds a bare message box that the
 * caller fills in, and showEditingNotAllowedAlert uses it to build and open the one-button
 * "Editing Unavailable" alert. None of them block: each is opened with window modality and deletes
 * itself when closed.
 */
#include "screens/advanced/FTTimerEditors.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "screens/Controls.h"

namespace tarnwick {

namespace {

// Looks up a localized text by its key. The English text is passed with the key to localizedString
// as the default.
QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

}  // namespace

// tag_ is read from options_.tag after the move. This works because options_ is declared before
// tag_ and so is built first.
FTTextFieldAlert::FTTextFieldAlert(QWidget* parent, Options options,
                                   std::function<void(const QString&)> onUpdate)
    : QDialog(parent), options_(std::move(options)), tag_(options_.tag) {
    setObjectName(QStringLiteral("text_field_alert"));
    setWindowTitle(options_.title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(options_.title, this);
    title->setObjectName(QStringLiteral("alert_title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // The message label exists only when there is a message, so a title-only alert has no empty
    // row.
    if (!options_.message.isEmpty()) {
        auto* message = new QLabel(options_.message, this);
        message->setObjectName(QStringLiteral("alert_message"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("alert_field"));
    field_->setAlignment(Qt::AlignCenter);
    field_->setPlaceholderText(options_.placeholder);
    field_->setText(options_.text);
    field_->setAccessibleName(options_.title);
    // fitFont starts from the field's current font, so this fixed-width family stays in use when
    // it later changes the pixel size.
    if (options_.monospacedDigits) {
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        field_->setFont(digits);
    }
    // A read-only field draws no caret; its keys still reach the mask below.
    if (options_.hideCaret) field_->setReadOnly(true);
    if (options_.mask) {
        // The mask sets the text itself: nothing the desktop edits reaches the field.
        field_->installEventFilter(this);
        field_->setContextMenuPolicy(Qt::NoContextMenu);
        // Asks input methods for digits only. Any composed text they still send is dropped by
        // eventFilter.
        field_->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    layout->addWidget(field_);
    // Runs before the dialog is laid out, while the field's width may still be small. The lower
    // limit of 60 in fitFont keeps the fit from collapsing.
    fitFont();

    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(text("CancelButton", "Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("alert_cancel"));
    updateButton_ = new QPushButton(text("UpdateButton", "Update"), this);
    updateButton_->setObjectName(QStringLiteral("alert_update"));
    // As the default button, Update is pressed by Return, which eventFilter lets through even when
    // a mask is set.
    updateButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(updateButton_);
    layout->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    // The text is read before accept() closes the dialog, which is set to delete itself on close.
    // onUpdate is moved into the lambda, and an empty function is skipped.
    connect(updateButton_, &QPushButton::clicked, this, [this, onUpdate = std::move(onUpdate)] {
        const QString value = field_->text();
        accept();
        if (onUpdate) onUpdate(value);
    });
    // Refits after every change, including the texts the mask writes with setText.
    connect(field_, &QLineEdit::textChanged, this, &FTTextFieldAlert::fitFont);
    setMinimumWidth(270);
    field_->setFocus();
}

// The pixel size is reset to options_.fontSize on every call, so repeated fits never compound.
// With the defaults, minimumScale = 12 / 16 = 0.75, and the room given is the field width less 16,
// but at least 60.
void FTTextFieldAlert::fitFont() {
    QFont base = field_->font();
    base.setPixelSize(int(options_.fontSize));
    const double minimumScale = options_.minimumFontSize / options_.fontSize;
    field_->setFont(
        fittedFont(base, field_->text(), std::max(60, field_->width() - 16), minimumScale));
}

// When the mask answers with no value, the key is refused and the field stays exactly as it was.
void FTTextFieldAlert::applyMask(const QString& replacement) {
    const std::optional<FTMaskedText> masked = options_.mask(field_->text(), replacement);
    if (!masked) return;
    field_->setText(masked->text);
    field_->setAccessibleDescription(masked->accessibilityValue);
    // With a hidden caret the cursor is put back at 0 after each rewrite, so the position never
    // follows the text.
    if (options_.hideCaret) field_->setCursorPosition(0);
}

// Only events for the field are handled here. Everything else goes to QDialog.
bool FTTextFieldAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // These keys are left to normal handling: Return and Enter press the default button,
        // Escape rejects, and Tab moves focus.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab)
            return false;
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            applyMask(QString());
        } else if (!key->text().isEmpty()) {
            applyMask(key->text());
        }
        // Every other key press is consumed, even when it has no text, such as the arrows. So the
        // field's own editing never runs.
        return true;
    }
    // Input-method events are swallowed as well, so composed text cannot get around the mask.
    if (event->type() == QEvent::InputMethod) return true;
    return QDialog::eventFilter(watched, event);
}

// The title is used both as the window title and as the main text, which the style sheet makes
// bold; the message goes below it. The parent's top-level window is used, so the box is modal over
// the whole window, and a null parent gives a box with no parent.
QMessageBox* makeAlert(QWidget* parent, const QString& title, const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton,
                                  parent ? parent->window() : nullptr);
    alert->setInformativeText(message);
    alert->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    return alert;
}

// It is opened with open(), which returns at once, and its only button has the reject role, so
// pressing it closes and deletes the box.
QDialog* showEditingNotAllowedAlert(QWidget* parent) {
    QMessageBox* alert = makeAlert(
        parent, text("EditingUnavailableTitle", "Editing Unavailable"),
        text("EditingUnavailableBody", "Editing is unavailable while the timer is running."));
    alert->setObjectName(QStringLiteral("editing_unavailable"));
    QPushButton* dismiss =
        alert->addButton(text("DismissButton", "Dismiss"), QMessageBox::RejectRole);
    dismiss->setObjectName(QStringLiteral("dismiss"));
    alert->open();
    return alert;
}

}  // namespace tarnwick
