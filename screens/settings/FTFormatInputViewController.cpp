#include "FTFormatInputViewController.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Clock.h"
#include "Controls.h"
#include "FTReminderTemplateConversion.h"
#include "FTUserDefaults.h"
#include "Localization.h"
#include "ReminderText.h"
#include "SpeechSynthesis.h"
#include "TemplateFormat.h"
#include "Theme.h"

namespace tarnwick {

namespace {

// Geometry in pixels.
constexpr int kMargin = 16;
constexpr int kTopMargin = 10;
constexpr int kFieldHeight = 36;
constexpr int kFieldPixelSize = 14;
constexpr int kFieldMinimumPixelSize = 8;
constexpr int kFieldTextPadding = 8;
constexpr int kExplanationPixelSize = 14;
constexpr int kSpacing = 10;

}  // namespace

FTFormatInputViewController::FTFormatInputViewController(std::shared_ptr<FTUserDefaults> userDefaults,
                                                         FTReminderCategory category,
                                                         std::shared_ptr<SpeechPlatform> speechPlatform, QWidget* parent)
    : QWidget(parent),
      userDefaults_(std::move(userDefaults)),
      category_(category),
      speechPlatform_(std::move(speechPlatform)),
      textField_(new QLineEdit(this)),
      explanationLabel_(new QLabel(this)),
      saveAction_(new QAction(localizedString(QStringLiteral("Save"), QStringLiteral("Save")), this)) {
    setWindowTitle(localizedString(QStringLiteral("SettingReminderFormatCustom"), QStringLiteral("Custom")));
    setObjectName(QStringLiteral("format_input"));

    // The same clock face for the whole visit, so that the text converts back consistently.
    const std::shared_ptr<const Clock>& clock = userDefaults_->clock();
    creationDate_ = clock ? clock->localNow() : SystemClock().localNow();
    wallClockEmoji_ = clockFaceEmoji(creationDate_.toLocalTime().time());

    textField_->setObjectName(QStringLiteral("format_field"));
    textField_->setAccessibleName(windowTitle());
    textField_->setFixedHeight(kFieldHeight);
    textField_->setClearButtonEnabled(false);
    textField_->setPlaceholderText(
        formatTemplate(localizedString(QStringLiteral("SettingsReminderFormatInputPlaceholderTemplate2"),
                                       QStringLiteral("For example: there are %1$@ remaining. Current time: %2$@")),
                       QStringList{remainingTimeSymbol(), wallClockEmoji_}));
    connect(textField_, &QLineEdit::returnPressed, this, &FTFormatInputViewController::saveEditing);
    connect(textField_, &QLineEdit::textChanged, this, &FTFormatInputViewController::fitFieldFont);

    const QString insertTemplate =
        localizedString(QStringLiteral("SettingsReminderFormatInsertSymbolTemplate"), QStringLiteral("Insert “%@”"));
    struct InsertButton {
        QString symbol;
        const char* objectName;
        void (FTFormatInputViewController::*action)();
    };
    const InsertButton buttons[] = {
        {remainingTimeSymbol(), "insert_remaining_time", &FTFormatInputViewController::insertRemainingTimeSymbol},
        {wallClockEmoji_, "insert_clock_time", &FTFormatInputViewController::insertWallClockTimeSymbol},
        {timerNameSymbol(), "insert_timer_name", &FTFormatInputViewController::insertTimerNameSymbol},
    };
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(kSpacing);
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
    buttonRow->addStretch(1);

    const QString languageName = speechPlatform_ ? userDefaults_->localizedVoiceLanguageName(*speechPlatform_)
                                                 : userDefaults_->resolveUserPreferredVoiceLanguage();
    explanationLabel_->setObjectName(QStringLiteral("format_explanation"));
    explanationLabel_->setWordWrap(true);
    explanationLabel_->setText(formatTemplate(
        localizedString(QStringLiteral("SettingsReminderFormatInputExplanationTemplate4"),
                        QStringLiteral("For the best experience, please enter a succinct reminder format in “%1$@”. "
                                       "%2$@ represents the remaining time. %3$@ represents the clock time. %4$@ "
                                       "represents the timer name.")),
        QStringList{languageName, remainingTimeSymbol(), wallClockEmoji_, timerNameSymbol()}));
    QFont explanationFont = explanationLabel_->font();
    explanationFont.setPixelSize(kExplanationPixelSize);
    explanationLabel_->setFont(explanationFont);
    textField_->setAccessibleDescription(explanationLabel_->text());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);
    column->addWidget(textField_);
    column->addLayout(buttonRow);
    column->addWidget(explanationLabel_);
    column->addStretch(1);

    saveAction_->setObjectName(QStringLiteral("save"));
    connect(saveAction_, &QAction::triggered, this, &FTFormatInputViewController::saveEditing);

    applyColors();
    showStoredTemplate();
}

void FTFormatInputViewController::setDelegate(FTFormatInputViewControllerDelegate* delegate) { delegate_.reset(delegate); }

void FTFormatInputViewController::insertRemainingTimeSymbol() { insertUniqueSymbol(remainingTimeSymbol()); }

void FTFormatInputViewController::insertWallClockTimeSymbol() { insertUniqueSymbol(wallClockEmoji_); }

void FTFormatInputViewController::insertTimerNameSymbol() { insertUniqueSymbol(timerNameSymbol()); }

void FTFormatInputViewController::insertUniqueSymbol(const QString& symbol) {
    const bool selected = textField_->hasSelectedText();
    const int start = selected ? textField_->selectionStart() : textField_->cursorPosition();
    const int length = selected ? int(textField_->selectedText().size()) : 0;
    const SymbolInsertion result = tarnwick::insertUniqueSymbol(textField_->text(), start, length, symbol);
    textField_->setText(result.text);
    textField_->setCursorPosition(result.cursorPosition);
}

void FTFormatInputViewController::showStoredTemplate() {
    textField_->setText(userDefaults_->customReminderFormatDisplayStringForDate(creationDate_, category_));
}

void FTFormatInputViewController::saveEditing() {
    // Return and the bar button may both arrive before the page is gone.
    if (saved_) return;
    saved_ = true;
    userDefaults_->setCustomReminderFormat(reminderTemplateFromDisplayText(textField_->text(), wallClockEmoji_),
                                           category_);
    showStoredTemplate();
    if (auto* delegate = delegate_.get()) delegate->formatInputViewControllerDidSaveForCategory(category_);
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

void FTFormatInputViewController::pageDidAppear() { textField_->setFocus(Qt::OtherFocusReason); }

void FTFormatInputViewController::fitFieldFont() {
    QFont base = textField_->font();
    base.setPixelSize(kFieldPixelSize);
    const double width = textField_->width() - 2 * kFieldTextPadding;
    textField_->setFont(fittedFont(base, textField_->text(), width, double(kFieldMinimumPixelSize) / kFieldPixelSize));
}

void FTFormatInputViewController::applyColors() {
    const ThemeColors& c = Theme::colorsFor(this);
    textField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 0 %2px;"
                                             " color: %3; background: transparent; }")
                                  .arg(c.gray.name(QColor::HexArgb))
                                  .arg(kFieldTextPadding - 2)
                                  .arg(c.label.name(QColor::HexArgb)));
    QPalette explanation = explanationLabel_->palette();
    explanation.setColor(QPalette::WindowText, c.gray);
    explanationLabel_->setPalette(explanation);
}

void FTFormatInputViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void FTFormatInputViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

void FTFormatInputViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFieldFont();
}

}  // namespace tarnwick
