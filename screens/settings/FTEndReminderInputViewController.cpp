/*
 * Edits the end announcement for one custom end type, kept in the customTimerEndedReminders map
 * under the type's decimal string. The constructor fills the field from that map and explains
 * which reminder language to write in. commitEditing runs when the page saves: it rewrites the map
 * and then tells the delegate.
 */
#include "screens/settings/FTEndReminderInputViewController.h"

#include <QLabel>
#include <QLineEdit>

#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "platform/api/SpeechSynthesis.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Field height, field text and explanation sizes, in pixels.
constexpr FTTextEditorPage::Metrics kMetrics{40, 16, 12};

}  // namespace

FTEndReminderInputViewController::FTEndReminderInputViewController(uint64_t type,
                                                                   std::shared_ptr<FTUserDefaults> userDefaults,
                                                                   std::shared_ptr<SpeechPlatform> speechPlatform,
                                                                   QWidget* parent)
    : FTTextEditorPage(kMetrics, parent),
      type_(type),
      userDefaults_(std::move(userDefaults)),
      speechPlatform_(std::move(speechPlatform)) {
    setWindowTitle(localizedString(QStringLiteral("SettingReminderFormatCustom"), QStringLiteral("Custom")));
    setObjectName(QStringLiteral("end_reminder_input"));

    textField()->setObjectName(QStringLiteral("end_text_field"));
    textField()->setAccessibleName(windowTitle());
    textField()->setPlaceholderText(localizedString(QStringLiteral("SettingsTimerEndedReminderPlaceholderText"),
                                                    QStringLiteral("For exmaple: the timer has ended.")));
    // A type with no stored entry shows an empty field, because the missing QVariant converts to
    // an empty string.
    textField()->setText(userDefaults_->customTimerEndedReminders().value(QString::number(type_)).toString());

    // The speech platform may be null here; the name is still produced from the settings.
    const QString languageName = reminderLanguageName(*userDefaults_, speechPlatform_.get());
    explanationLabel()->setObjectName(QStringLiteral("end_text_explanation"));
    setExplanation(
        formatTemplate(localizedString(QStringLiteral("SettingsTimerEndedReminderInputExplanationTemplate"),
                                       QStringLiteral("For the best experience, please enter a succinct reminder "
                                                      "format in “%@”.")),
                       QStringList{languageName}));
}

void FTEndReminderInputViewController::setDelegate(FTEndReminderInputViewControllerDelegate* delegate) {
    delegate_.reset(delegate);
}

void FTEndReminderInputViewController::commitEditing() {
    // The whole map is read, changed and written back, so the entries of other types are kept as
    // they were.
    QVariantMap reminders = userDefaults_->customTimerEndedReminders();
    const QString key = QString::number(type_);
    const QString text = textField()->text();
    // An empty text removes the entry instead of storing an empty string; for example, clearing
    // the field for type 3 deletes the key "3".
    if (text.isEmpty())
        reminders.remove(key);
    else
        reminders.insert(key, text);
    userDefaults_->setCustomTimerEndedReminders(reminders);
    // The delegate is told only after the store is written, so anything it reads back already has
    // the new text.
    if (auto* delegate = delegate_.get()) delegate->endRemiderInputViewControllerDidSave();
}

}  // namespace tarnwick
