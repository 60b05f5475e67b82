/*
 * Shows a modal authentication dialog and wraps it as a DeviceOwnerPrompt that forwards open,
 * showMessage and ask to it. The dialog's labels and field change with each call, and fitHeight
 * fixes a new height after every change because the width is fixed. A question opened by ask
 * enables the field and OK. submit or reject then empties the field, ends the question and calls
 * the answer or cancel handler. close detaches both handlers before hiding the dialog and deleting
 * it later, so neither handler runs after close.
 */
#include "screens/DeviceOwnerPasswordDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "core/Localization.h"

namespace tarnwick {

namespace {

// The service's messages shown at once; older ones scroll away.
constexpr size_t kShownMessageCount = 3;
// Fixed width in pixels. fitHeight asks the layout for its height at this same width, so the two
// uses must stay equal.
constexpr int kDialogWidth = 300;

}  // namespace

// Every child widget is parented to the dialog, so Qt deletes them with it. Until ask is called,
// the field and OK stay disabled and the messages and prompt labels stay hidden, so OK cannot
// submit before a question exists.
DeviceOwnerPasswordDialog::DeviceOwnerPasswordDialog(QWidget* parent)
    : QDialog(parent),
      reason_(new QLabel(this)),
      user_(new QLabel(this)),
      messagesLabel_(new QLabel(this)),
      prompt_(new QLabel(this)),
      field_(new QLineEdit(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("device_owner_authentication"));
    setWindowTitle(localizedString(QStringLiteral("AuthenticationDialogTitle"), QStringLiteral("Authentication")));
    setModal(true);

    QFont bold = reason_->font();
    bold.setBold(true);
    reason_->setFont(bold);
    reason_->setWordWrap(true);
    user_->setWordWrap(true);
    messagesLabel_->setWordWrap(true);
    // Rich text, so the escaped HTML that showMessage builds, with its line breaks and error
    // spans, is rendered rather than shown literally.
    messagesLabel_->setTextFormat(Qt::RichText);
    messagesLabel_->hide();
    prompt_->hide();
    // A mnemonic in the prompt's text, if it has one, moves focus to the field.
    prompt_->setBuddy(field_);
    field_->setEchoMode(QLineEdit::Password);
    field_->setEnabled(false);
    field_->setObjectName(QStringLiteral("authentication_field"));
    okButton()->setEnabled(false);
    // As the default button, Enter in the field triggers OK, which reaches submit through
    // accepted.
    okButton()->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reason_);
    layout->addWidget(user_);
    layout->addWidget(messagesLabel_);
    layout->addWidget(prompt_);
    layout->addWidget(field_);
    layout->addWidget(buttons_);
    setFixedWidth(kDialogWidth);
    // Fits the height once the layout holds all widgets, before any text is set.
    fitHeight();

    // OK goes to submit rather than accept, so the dialog stays open for further questions and
    // messages. Cancel goes to the overridden reject.
    connect(buttons_, &QDialogButtonBox::accepted, this, &DeviceOwnerPasswordDialog::submit);
    connect(buttons_, &QDialogButtonBox::rejected, this, &DeviceOwnerPasswordDialog::reject);
}

QPushButton* DeviceOwnerPasswordDialog::okButton() const { return buttons_->button(QDialogButtonBox::Ok); }
QPushButton* DeviceOwnerPasswordDialog::cancelButton() const { return buttons_->button(QDialogButtonBox::Cancel); }
// Plain text of the kept messages, one per line and without the HTML used on screen. It has at
// most kShownMessageCount lines.
QString DeviceOwnerPasswordDialog::messagesText() const {
    QStringList lines;
    for (const Message& message : messages_) lines << message.text;
    return lines.join(u'\n');
}
QString DeviceOwnerPasswordDialog::reasonText() const { return reason_->text(); }
QString DeviceOwnerPasswordDialog::userText() const { return user_->text(); }

void DeviceOwnerPasswordDialog::fitHeight() {
    // Wrapped labels need the height for the dialog's fixed width; a shown dialog does not
    // grow by itself when a message arrives.
    layout()->activate();
    // Wrapping labels report a height-for-width. For example, a reason too long for one line at
    // 300 px makes the layout ask for more height, and the dialog is fixed to that height.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(kDialogWidth)
                                                      : layout()->totalSizeHint().height();
    // A zero height, as from an empty layout, is ignored. The height is only set when it differs
    // from either bound.
    if (height > 0 && (minimumHeight() != height || maximumHeight() != height)) setFixedHeight(height);
}

bool DeviceOwnerPasswordDialog::event(QEvent* event) {
    // Measures after the base class has handled the event, and returns the base class's result
    // unchanged.
    const bool handled = QDialog::event(event);
    // A text, font or style changed (the desktop's arrive when the dialog is polished).
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitHeight();
    return handled;
}

void DeviceOwnerPasswordDialog::setReason(const QString& reason) {
    reason_->setText(reason);
    fitHeight();
}

void DeviceOwnerPasswordDialog::setUserName(const QString& userName) {
    // The name fills the %1 of a localized template.
    user_->setText(localizedString(QStringLiteral("AuthenticationDialogUser"), QStringLiteral("User: %1")).arg(userName));
    fitHeight();
}

void DeviceOwnerPasswordDialog::showMessage(const QString& text, bool isError) {
    // Text that trims to empty is dropped, so no blank line is ever added.
    const QString line = text.trimmed();
    if (line.isEmpty()) return;
    // Only the newest kShownMessageCount are kept. With 3 kept, a fourth message erases the oldest
    // from the front.
    messages_.push_back({line, isError});
    while (messages_.size() > kShownMessageCount) messages_.erase(messages_.begin());
    // Each text is HTML-escaped, so characters such as < in the service's text show as typed.
    // Errors get a coloured span, and lines are joined with <br>.
    QStringList html;
    for (const Message& message : messages_)
        html << (message.isError ? QStringLiteral("<span style=\"color:#ff3b30\">%1</span>").arg(message.text.toHtmlEscaped())
                                 : message.text.toHtmlEscaped());
    messagesLabel_->setText(html.join(QStringLiteral("<br>")));
    messagesLabel_->show();
    fitHeight();
}

// A prompt that trims to empty hides the prompt label. echo chooses plain or password echo, and
// focus moves to the field so typing lands there.
void DeviceOwnerPasswordDialog::ask(const QString& prompt, bool echo) {
    // submit only acts while this is true, so each question yields at most one answer.
    asking_ = true;
    prompt_->setText(prompt.trimmed());
    prompt_->setVisible(!prompt.trimmed().isEmpty());
    field_->setEchoMode(echo ? QLineEdit::Normal : QLineEdit::Password);
    field_->setEnabled(true);
    okButton()->setEnabled(true);
    field_->setFocus(Qt::OtherFocusReason);
    fitHeight();
}

void DeviceOwnerPasswordDialog::submit() {
    // Ignores OK or Enter when no question is open, including a second submit for the same
    // question.
    if (!asking_) return;
    asking_ = false;
    // The text leaves the field at once: its buffer is zeroed and the field's undo history
    // (which setText() drops) does not keep it.
    QString typed = field_->text();
    SecretBytes secret = SecretBytes::takeFrom(typed);
    field_->setText(QString());
    field_->setEnabled(false);
    okButton()->setEnabled(false);
    // The field and OK stay disabled until the next ask. The secret is moved into the handler.
    if (answerHandler_) answerHandler_(std::move(secret));
}

void DeviceOwnerPasswordDialog::reject() {
    // Takes and clears the typed text as submit does, but produces no answer, and ends any open
    // question.
    QString typed = field_->text();
    SecretBytes::takeFrom(typed);
    field_->setText(QString());
    asking_ = false;
    QDialog::reject();
    // std::exchange clears the handler before calling it, so a second or reentrant reject does not
    // call it again.
    if (auto handler = std::exchange(cancelHandler_, nullptr)) handler();
}

// The dialog is a child of parent and may be deleted with it. The QPointer then reads null, and
// every method below returns early.
DeviceOwnerPasswordPrompt::DeviceOwnerPasswordPrompt(QWidget* parent)
    : dialog_(new DeviceOwnerPasswordDialog(parent)) {
    dialog_->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
}

DeviceOwnerPasswordPrompt::~DeviceOwnerPasswordPrompt() { close(); }

QWidget* DeviceOwnerPasswordPrompt::windowInFront() {
    // The active window comes first. Otherwise it is the first visible top-level widget that is
    // not a dialog; dialogs are skipped.
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<QDialog*>(window)) return window;
    return nullptr;
}

// Texts and the cancel handler are set before open(), which returns without waiting for the owner.
void DeviceOwnerPasswordPrompt::open(const QString& reason, const QString& userName, std::function<void()> cancelled) {
    if (!dialog_) return;
    dialog_->setReason(reason);
    dialog_->setUserName(userName);
    dialog_->setCancelHandler(std::move(cancelled));
    dialog_->open();
}

void DeviceOwnerPasswordPrompt::showMessage(const QString& text, bool isError) {
    if (dialog_) dialog_->showMessage(text, isError);
}

// The answer handler is installed before the question opens. It stays installed after it is
// called, until the next ask or close replaces it.
void DeviceOwnerPasswordPrompt::ask(const QString& prompt, bool echo, std::function<void(SecretBytes)> answer) {
    if (!dialog_) return;
    dialog_->setAnswerHandler(std::move(answer));
    dialog_->ask(prompt, echo);
}

void DeviceOwnerPasswordPrompt::close() {
    if (!dialog_) return;
    // Handlers are cleared before hiding, so nothing fires back into the owner from here on.
    dialog_->setAnswerHandler(nullptr);
    dialog_->setCancelHandler(nullptr);
    dialog_->hide();
    // Later: close() may be called from one of the dialog's own handlers.
    dialog_->deleteLater();
    // With the pointer cleared, every later call returns early, including the destructor's close.
    dialog_ = nullptr;
}

}  // namespace tarnwick
