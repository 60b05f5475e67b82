/*
 * Edits the custom reminder template of one category as display text with symbols and converts it
 * back to a template on save. The constructor fixes the opening time and its clock-face emoji,
 * builds three insert buttons below the field and shows the stored template. Each button goes
 * through insertUniqueSymbol, which leaves the text rule to the free function of the same name.
 * commitEditing converts the field using that same emoji, stores the result, shows the stored form
 * again and tells the delegate. The field's font is refitted after every text change and every
 * resize.
 */
#include "screens/settings/FTFormatInputViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Clock.h"
#include "screens/settings/logic/FTReminderTemplateConversion.h"
#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "settings/ReminderText.h"
#include "platform/api/SpeechSynthesis.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// Field height, field text and explanation sizes, in pixels; the field's text shrinks to fit
// down to 8 of its 14 pixels.
constexpr FTTextEditorPage::Metrics kMetrics{36, 14, 14};
// The lowest scale fitFieldFont may shrink the field's font to, as the ratio of the 8-pixel
// minimum to the 14-pixel text size.
constexpr double kFieldMinimumScale = 8.0 / 14.0;
constexpr int kButtonSpacing = 10;

}  // namespace

FTFormatInputViewController::FTFormatInputViewController(std::shared_ptr<FTUserDefaults> userDefaults,
                                                         FTReminderCategory category,
                                                         std::shared_ptr<SpeechPlatform> speechPlatform, QWidget* parent)
    : FTTextEditorPage(kMetrics, parent),
      userDefaults_(std::move(userDefaults)),
      category_(category),
      speechPlatform_(std::move(speechPlatform)) {
    setWindowTitle(localizedString(QStringLiteral("SettingReminderFormatCustom"), QStringLiteral("Custom")));
    setObjectName(QStringLiteral("format_input"));

    // The same clock face for the whole visit, so that the text converts back consistently.
    creationDate_ = userDefaults_->clock()->localNow();
    // The emoji comes from the local time of this one date, so the symbol that is shown, inserted
    // and converted back stays the same for the whole visit.
    wallClockEmoji_ = clockFaceEmoji(creationDate_.toLocalTime().time());

    QLineEdit* field = textField();
    field->setObjectName(QStringLiteral("format_field"));
    field->setAccessibleName(windowTitle());
    field->setPlaceholderText(
        formatTemplate(localizedString(QStringLiteral("SettingsReminderFormatInputPlaceholderTemplate2"),
                                       QStringLiteral("For example: there are %1$@ remaining. Current time: %2$@")),
                       QStringList{remainingTimeSymbol(), wallClockEmoji_}));
    // Refitting after every edit lets the font follow the length of the text, never below the
    // minimum scale.
    connect(field, &QLineEdit::textChanged, this, [this] { fitFieldFont(kFieldMinimumScale); });

    const QString insertTemplate =
        localizedString(QStringLiteral("SettingsReminderFormatInsertSymbolTemplate"), QStringLiteral("Insert “%@”"));
    struct InsertButton {
        QString symbol;
        const char* objectName;
        void (FTFormatInputViewController::*action)();
    };
    // Each entry pairs a symbol with a fixed object name and the member to call; the clock button
    // uses this visit's emoji, not the current time.
    const InsertButton buttons[] = {
        {remainingTimeSymbol(), "insert_remaining_time", &FTFormatInputViewController::insertRemainingTimeSymbol},
        {wallClockEmoji_, "insert_clock_time", &FTFormatInputViewController::insertWallClockTimeSymbol},
        {timerNameSymbol(), "insert_timer_name", &FTFormatInputViewController::insertTimerNameSymbol},
    };
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(kButtonSpacing);
    for (const InsertButton& b : buttons) {
        auto* button = new QPushButton(formatTemplate(insertTemplate, QStringList{b.symbol}), this);
        button->setObjectName(QString::fromLatin1(b.objectName));
        button->setAccessibleName(button->text());
        // A click must not take the focus from the field: leaving it would drop its selection,
        // which the symbol is to replace. Tab still reaches the buttons.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, b.action);
        buttonRow->addWidget(button);
        insertButtons_.append(button);
    }
    // The stretch after the buttons keeps them packed at the left of the row.
    buttonRow->addStretch(1);
    addRowBelowField(buttonRow);

    const QString languageName = reminderLanguageName(*userDefaults_, speechPlatform_.get());
    explanationLabel()->setObjectName(QStringLiteral("format_explanation"));
    setExplanation(formatTemplate(
        localizedString(QStringLiteral("SettingsReminderFormatInputExplanationTemplate4"),
                        QStringLiteral("For the best experience, please enter a succinct reminder format in “%1$@”. "
                                       "%2$@ represents the remaining time. %3$@ represents the clock time. %4$@ "
                                       "represents the timer name.")),
        QStringList{languageName, remainingTimeSymbol(), wallClockEmoji_, timerNameSymbol()}));
    // Called last because the stored template is rendered against creationDate_, which must
    // already be set.
    showStoredTemplate();
}

void FTFormatInputViewController::setDelegate(FTFormatInputViewControllerDelegate* delegate) { delegate_.reset(delegate); }

void FTFormatInputViewController::insertRemainingTimeSymbol() { insertUniqueSymbol(remainingTimeSymbol()); }

void FTFormatInputViewController::insertWallClockTimeSymbol() { insertUniqueSymbol(wallClockEmoji_); }

void FTFormatInputViewController::insertTimerNameSymbol() { insertUniqueSymbol(timerNameSymbol()); }

// Start and length mark what the symbol replaces: the selection when there is one, else a
// zero-length span at the cursor. For example, with "ab" and the cursor at 1, start is 1 and
// length is 0, so the symbol goes between a and b.
void FTFormatInputViewController::insertUniqueSymbol(const QString& symbol) {
    QLineEdit* field = textField();
    const bool selected = field->hasSelectedText();
    const int start = selected ? field->selectionStart() : field->cursorPosition();
    const int length = selected ? int(field->selectedText().size()) : 0;
    const SymbolInsertion result = tarnwick::insertUniqueSymbol(field->text(), start, length, symbol);
    // setText moves the cursor to the end, so the cursor is placed again afterwards where the free
    // function's result puts it.
    field->setText(result.text);
    field->setCursorPosition(result.cursorPosition);
}

void FTFormatInputViewController::showStoredTemplate() {
    textField()->setText(userDefaults_->customReminderFormatDisplayStringForDate(creationDate_, category_));
}

void FTFormatInputViewController::commitEditing() {
    // The conversion uses the same emoji as the display, so the clock symbol shown or inserted
    // during this visit is recognized.
    userDefaults_->setCustomReminderFormat(reminderTemplateFromDisplayText(textField()->text(), wallClockEmoji_),
                                           category_);
    // The field is refilled from the store, so it shows the template as it was stored rather than
    // as it was typed.
    showStoredTemplate();
    if (auto* delegate = delegate_.get()) delegate->formatInputViewControllerDidSaveForCategory(category_);
}

void FTFormatInputViewController::resizeEvent(QResizeEvent* event) {
    FTTextEditorPage::resizeEvent(event);
    // The font is refitted after the base class has handled the resize, so the fit uses the new
    // size.
    fitFieldFont(kFieldMinimumScale);
}

}  // namespace tarnwick
