#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QMessageBox;
class QLineEdit;
class QPushButton;

namespace tarnwick {

// The text and the screen-reader value of a masked field after one key.
struct FTMaskedText {
    QString text;
    QString accessibilityValue;
};

// An input mask: the field's text after typing `replacement` (a digit) or deleting (empty
// replacement) at the end of `current`; none refuses the key.
using FTInputMask =
    std::function<std::optional<FTMaskedText>(const QString& current, const QString& replacement)>;

// A small alert with a title, an optional message, one text field and two buttons ("Update"
// and "Cancel"), shown window-modal without blocking: `onUpdate` gets the field's text when
// Update is pressed (or Return). With a mask the field refuses the desktop's own editing:
// every digit and Backspace goes through the mask, which sets the text itself.
// Thread: the GUI thread.
class FTTextFieldAlert final : public QDialog {
    Q_OBJECT
  public:
    struct Options {
        QString title;
        QString message;
        QString placeholder;
        QString text;
        // Pixel sizes of the field's font: normal and the least it shrinks to.
        double fontSize = 16;
        double minimumFontSize = 12;
        bool monospacedDigits = false;
        bool hideCaret = false;
        int tag = 0;
        FTInputMask mask;
    };

    FTTextFieldAlert(QWidget* parent, Options options,
                     std::function<void(const QString&)> onUpdate);

    QLineEdit* field() const { return field_; }
    QPushButton* updateButton() const { return updateButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    int tag() const { return tag_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyMask(const QString& replacement);
    void fitFont();

    QLineEdit* field_;
    QPushButton* updateButton_;
    QPushButton* cancelButton_;
    Options options_;
    int tag_;
};

// An alert or action sheet: `title` in bold over `message`, window-modal over `parent`'s
// window, deleted when closed; the caller adds the buttons and opens it.
QMessageBox* makeAlert(QWidget* parent, const QString& title, const QString& message);

// The "Editing Unavailable" alert shown for a running timer; one Dismiss button.
QDialog* showEditingNotAllowedAlert(QWidget* parent);

}  // namespace tarnwick
