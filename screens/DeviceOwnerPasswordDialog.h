#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

#include "platform/api/DeviceOwnerPrompt.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnwick {

// The dialog in which the device owner authenticates: why they are asked (the reason), for
// whom (the user name), what the authentication service says (a fingerprint reader's
// instructions, a refusal), and a field for what it asks (a password). OK hands over the typed
// text and empties the field; OK works only while a question is open. Cancel, Escape and
// closing the dialog dismiss the request. The dialog never keeps what was typed.
// Thread: the GUI thread.
class DeviceOwnerPasswordDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DeviceOwnerPasswordDialog(QWidget* parent = nullptr);

    void setReason(const QString& reason);
    void setUserName(const QString& userName);
    // Appended below the earlier messages; errors in red.
    void showMessage(const QString& text, bool isError);
    // Opens a question: `prompt` over the field, the field hidden unless `echo`.
    void ask(const QString& prompt, bool echo);

    // Told the typed text once per question.
    void setAnswerHandler(std::function<void(SecretBytes)> handler) { answerHandler_ = std::move(handler); }
    // Told when the owner dismisses the dialog.
    void setCancelHandler(std::function<void()> handler) { cancelHandler_ = std::move(handler); }

    bool isAsking() const { return asking_; }
    QLineEdit* field() const { return field_; }
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    QString messagesText() const;
    QString reasonText() const;
    QString userText() const;

    void reject() override;

protected:
    // The height follows the texts, fonts and style in use (wrapped labels grow downwards).
    bool event(QEvent* event) override;

private:
    void submit();
    void fitHeight();

    QLabel* reason_;
    QLabel* user_;
    QLabel* messagesLabel_;
    QLabel* prompt_;
    QLineEdit* field_;
    QDialogButtonBox* buttons_;
    struct Message {
        QString text;
        bool isError = false;
    };
    std::vector<Message> messages_;
    bool asking_ = false;
    std::function<void(SecretBytes)> answerHandler_;
    std::function<void()> cancelHandler_;
};

// The device owner's prompt as that dialog, over `parent` (window-modal) or alone.
class DeviceOwnerPasswordPrompt final : public DeviceOwnerPrompt {
public:
    explicit DeviceOwnerPasswordPrompt(QWidget* parent);
    ~DeviceOwnerPasswordPrompt() override;

    void open(const QString& reason, const QString& userName, std::function<void()> cancelled) override;
    void showMessage(const QString& text, bool isError) override;
    void ask(const QString& prompt, bool echo, std::function<void(SecretBytes)> answer) override;
    void close() override;

    DeviceOwnerPasswordDialog* dialog() const { return dialog_; }
    // The application's window in front (the active one, else the first shown), or none: the
    // window a prompt opened now belongs over.
    static QWidget* windowInFront();

private:
    QPointer<DeviceOwnerPasswordDialog> dialog_;
};

}  // namespace tarnwick
