#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QAbstractButton;

namespace tarnwick {

class EmojiPickerWidget;

// The emoji editor of a timer: a modal dialog titled "Emojis" around an EmojiPickerWidget,
// with Cancel and Choose buttons. The result is always one emoji of the picker's catalogue, so
// nothing else can reach a timer's emoji. Return, a double-click or Choose accept the current
// emoji; Escape or Cancel give none. Thread: the GUI thread.
class EmojiPickerDialog : public QDialog {
    Q_OBJECT
public:
    // Opens the dialog over `parent` with `current` preselected and waits for the user: the
    // chosen emoji, or none when cancelled.
    static std::optional<QString> pick(QWidget* parent, const QString& current);

    // The dialog with `current` preselected; the catalogue is built on first use.
    explicit EmojiPickerDialog(const QString& current, QWidget* parent = nullptr);

    // The accepted emoji; none before acceptance or after a cancel.
    std::optional<QString> chosenEmoji() const { return chosen_; }
    EmojiPickerWidget* picker() const { return picker_; }

private:
    void choose(const QString& emoji);

    EmojiPickerWidget* picker_;
    QAbstractButton* chooseButton_;
    std::optional<QString> chosen_;
};

}  // namespace tarnwick
