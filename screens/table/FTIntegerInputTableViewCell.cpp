/*
 * Builds an integer row from a title and a small digit-only QLineEdit placed as the row's
 * accessory widget. The field's edits and end of editing go to the delegate through a weak
 * reference, and a press on the row moves focus into the field. Palette and enabled changes
 * rebuild the field's stylesheet colours.
 */
#include "screens/table/FTIntegerInputTableViewCell.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "screens/Theme.h"

namespace tarnwick {

namespace {
constexpr int kFieldWidth = 50;
constexpr int kFieldHeight = 30;
}  // namespace

FTIntegerInputTableViewCell::FTIntegerInputTableViewCell(const QString& title, int tag,
                                                         FTIntegerInputTableViewCellDelegate* delegate, QWidget* parent)
    : FTTableViewCell(FTTableViewCellStyle::Default, {}, parent),
      tag_(tag),
      textField_(new QLineEdit),
      delegate_(delegate) {
    setTitle(title);
    textField_->setObjectName(QStringLiteral("integer_field_%1").arg(tag));
    textField_->setAccessibleName(title);
    textField_->setAlignment(Qt::AlignCenter);
    textField_->setFixedSize(kFieldWidth, kFieldHeight);
    // The length limit and the validator's `{0,3}` both come from kMaximumDigits, so the field
    // never holds more than three digits and never anything but digits.
    textField_->setMaxLength(kMaximumDigits);
    // Digits only: anything else (a sign, a letter, a paste of other text) is refused as typed.
    textField_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaximumDigits)), textField_));
    textField_->setInputMethodHints(Qt::ImhDigitsOnly);
    setAccessoryWidget(textField_);
    // A click on the row edits the number.
    connect(this, &QAbstractButton::pressed, textField_, [this] {
        // A disabled field is left alone, so a press on a disabled row does not focus it.
        if (textField_->isEnabled()) {
            textField_->setFocus(Qt::MouseFocusReason);
            textField_->selectAll();
        }
    });
    connect(textField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // An empty field gives toLongLong() a failed parse, which yields 0, so clearing the field
        // reports 0. Three digits keep every reported value within 0..999.
        if (auto* d = delegate_.get()) d->cell(this, text.toLongLong());
    });
    connect(textField_, &QLineEdit::editingFinished, this, [this] {
        if (auto* d = delegate_.get()) d->cellDidFinishEditing(this);
    });
    recolor();
}

void FTIntegerInputTableViewCell::setValue(int64_t value) { textField_->setText(QString::number(value)); }

void FTIntegerInputTableViewCell::changeEvent(QEvent* event) {
    FTTableViewCell::changeEvent(event);
    // The stylesheet colours do not follow the palette on their own, so both a palette change and
    // an enable or disable must rebuild them.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) recolor();
}

void FTIntegerInputTableViewCell::recolor() {
    const ThemeColors& c = Theme::colorsFor(this);
    // When disabled, the number and the border both fall back to the secondary label colour.
    const QColor text = isEnabled() ? c.label : c.secondaryLabel;
    const QColor border = isEnabled() ? c.blue : c.secondaryLabel;
    textField_->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: 1px solid %2; "
                                             "border-radius: 6px; }")
                                  .arg(text.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

}  // namespace tarnwick
