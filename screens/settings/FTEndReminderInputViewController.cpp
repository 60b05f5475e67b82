#include "FTEndReminderInputViewController.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "FTUserDefaults.h"
#include "Localization.h"
#include "SpeechSynthesis.h"
#include "TemplateFormat.h"
#include "Theme.h"

namespace tarnwick {

namespace {

// Geometry in pixels.
constexpr int kMargin = 16;
constexpr int kTopMargin = 10;
constexpr int kFieldHeight = 40;
constexpr int kFieldPixelSize = 16;
constexpr int kExplanationPixelSize = 12;
constexpr int kSpacing = 10;

}  // namespace

FTEndReminderInputViewController::FTEndReminderInputViewController(uint64_t type,
                                                                   std::shared_ptr<FTUserDefaults> userDefaults,
                                                                   std::shared_ptr<SpeechPlatform> speechPlatform,
                                                                   QWidget* parent)
    : QWidget(parent),
      type_(type),
      userDefaults_(std::move(userDefaults)),
      speechPlatform_(std::move(speechPlatform)),
      textField_(new QLineEdit(this)),
      explanationLabel_(new QLabel(this)),
      saveAction_(new QAction(localizedString(QStringLiteral("Save"), QStringLiteral("Save")), this)) {
    setWindowTitle(localizedString(QStringLiteral("SettingReminderFormatCustom"), QStringLiteral("Custom")));
    setObjectName(QStringLiteral("end_reminder_input"));

    textField_->setObjectName(QStringLiteral("end_text_field"));
    textField_->setAccessibleName(windowTitle());
    textField_->setFixedHeight(kFieldHeight);
    QFont fieldFont = textField_->font();
    fieldFont.setPixelSize(kFieldPixelSize);
    textField_->setFont(fieldFont);
    textField_->setPlaceholderText(localizedString(QStringLiteral("SettingsTimerEndedReminderPlaceholderText"),
                                                   QStringLiteral("For exmaple: the timer has ended.")));
    textField_->setText(userDefaults_->customTimerEndedReminders().value(QString::number(type_)).toString());
    connect(textField_, &QLineEdit::returnPressed, this, &FTEndReminderInputViewController::saveEditing);

    const QString languageName = speechPlatform_ ? userDefaults_->localizedVoiceLanguageName(*speechPlatform_)
                                                 : userDefaults_->resolveUserPreferredVoiceLanguage();
    explanationLabel_->setObjectName(QStringLiteral("end_text_explanation"));
    explanationLabel_->setWordWrap(true);
    explanationLabel_->setText(
        formatTemplate(localizedString(QStringLiteral("SettingsTimerEndedReminderInputExplanationTemplate"),
                                       QStringLiteral("For the best experience, please enter a succinct reminder "
                                                      "format in “%@”.")),
                       QStringList{languageName}));
    QFont explanationFont = explanationLabel_->font();
    explanationFont.setPixelSize(kExplanationPixelSize);
    explanationLabel_->setFont(explanationFont);
    textField_->setAccessibleDescription(explanationLabel_->text());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    column->addWidget(textField_);
    column->addWidget(explanationLabel_);
    column->addStretch(1);

    saveAction_->setObjectName(QStringLiteral("save"));
    connect(saveAction_, &QAction::triggered, this, &FTEndReminderInputViewController::saveEditing);

    applyColors();
}

void FTEndReminderInputViewController::setDelegate(FTEndReminderInputViewControllerDelegate* delegate) {
    delegate_.reset(delegate);
}

void FTEndReminderInputViewController::saveEditing() {
    // Return and the bar button may both arrive before the page is gone.
    if (saved_) return;
    saved_ = true;
    QVariantMap reminders = userDefaults_->customTimerEndedReminders();
    const QString key = QString::number(type_);
    const QString text = textField_->text();
    if (text.isEmpty())
        reminders.remove(key);
    else
        reminders.insert(key, text);
    userDefaults_->setCustomTimerEndedReminders(reminders);
    if (auto* delegate = delegate_.get()) delegate->endRemiderInputViewControllerDidSave();
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

void FTEndReminderInputViewController::pageDidAppear() { textField_->setFocus(Qt::OtherFocusReason); }

void FTEndReminderInputViewController::applyColors() {
    const ThemeColors& c = Theme::colorsFor(this);
    textField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 0 6px;"
                                             " color: %2; background: transparent; }")
                                  .arg(c.gray.name(QColor::HexArgb), c.label.name(QColor::HexArgb)));
    QPalette explanation = explanationLabel_->palette();
    explanation.setColor(QPalette::WindowText, c.gray);
    explanationLabel_->setPalette(explanation);
}

void FTEndReminderInputViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void FTEndReminderInputViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

}  // namespace tarnwick
