/*
 * Builds the shared editor page: a fixed-height line edit and a word-wrapped gray explanation
 * stacked at the top of a vertical layout, with a stretch taking the rest. Return in the field and
 * the bar's save action both call saveEditing, which the saved_ flag lets through once to the
 * subclass's commitEditing before popping the page. Colors come from the theme when the page is
 * built and again on every palette change, and paintEvent fills the page with the theme
 * background.
 */
#include "screens/settings/FTTextEditorPage.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/Controls.h"
#include "settings/FTUserDefaults.h"
#include "core/Localization.h"
#include "screens/Theme.h"
#include "voice/VoiceLanguageNames.h"

namespace tarnwick {

namespace {

// Geometry in pixels.
constexpr int kMargin = 16;
constexpr int kTopMargin = 10;
constexpr int kSpacing = 10;
constexpr int kFieldTextPadding = 6;
constexpr int kFieldCornerRadius = 5;

}  // namespace

FTTextEditorPage::FTTextEditorPage(const Metrics& metrics, QWidget* parent)
    : QWidget(parent),
      metrics_(metrics),
      textField_(new QLineEdit(this)),
      explanationLabel_(new QLabel(this)),
      column_(new QVBoxLayout(this)),
      saveAction_(new QAction(localizedString(QStringLiteral("Save"), QStringLiteral("Save")), this)) {
    // Height and text size come from the Metrics the subclass passes, so each editor can size its
    // own field.
    textField_->setFixedHeight(metrics_.fieldHeight);
    QFont fieldFont = textField_->font();
    fieldFont.setPixelSize(metrics_.fieldPixelSize);
    textField_->setFont(fieldFont);
    // Return and the save action share saveEditing, so either one commits.
    connect(textField_, &QLineEdit::returnPressed, this, &FTTextEditorPage::saveEditing);

    explanationLabel_->setWordWrap(true);
    QFont explanationFont = explanationLabel_->font();
    explanationFont.setPixelSize(metrics_.explanationPixelSize);
    explanationLabel_->setFont(explanationFont);

    column_->setContentsMargins(kMargin, kTopMargin, kMargin, kMargin);
    column_->setSpacing(kSpacing);
    column_->addWidget(textField_);
    column_->addWidget(explanationLabel_);
    // The stretch after both widgets keeps the field and explanation at the top however tall the
    // page is.
    column_->addStretch(1);

    saveAction_->setObjectName(QStringLiteral("save"));
    connect(saveAction_, &QAction::triggered, this, &FTTextEditorPage::saveEditing);
    // Colors once at construction; changeEvent reapplies them whenever the palette changes.
    applyColors();
}

void FTTextEditorPage::saveEditing() {
    // saved_ is never reset, so a second save, e.g. Return followed by the save action before the
    // pop takes effect, commits nothing.
    if (saved_) return;
    saved_ = true;
    commitEditing();
    // Commit happens first so the stored text is in place before the page leaves; without a stack
    // the page stays.
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

void FTTextEditorPage::pageDidAppear() { textField_->setFocus(Qt::OtherFocusReason); }

QString FTTextEditorPage::reminderLanguageName(const FTUserDefaults& userDefaults, const SpeechPlatform* speechPlatform) {
    // Without a speech platform the raw language code is returned instead of a localized name.
    return speechPlatform ? localizedVoiceLanguageName(userDefaults, *speechPlatform)
                          : userDefaults.resolveUserPreferredVoiceLanguage();
}

void FTTextEditorPage::setExplanation(const QString& text) {
    explanationLabel_->setText(text);
    // The same text is given to the field as its accessible description.
    textField_->setAccessibleDescription(text);
}

// Inserted right after the field, so with several calls the newest row sits directly under the
// field and earlier ones move down.
void FTTextEditorPage::addRowBelowField(QBoxLayout* row) { column_->insertLayout(column_->indexOf(textField_) + 1, row); }

void FTTextEditorPage::fitFieldFont(double minimumScale) {
    QFont base = textField_->font();
    // The base size is reset to the metric every time, so repeated fits start from the full size
    // and never shrink an already shrunk font further.
    base.setPixelSize(metrics_.fieldPixelSize);
    // Usable width is the field width less the padding plus 2 on each side: padding 6 removes 16
    // pixels, so a 300-pixel field fits text into 284.
    const double width = textField_->width() - 2 * (kFieldTextPadding + 2);
    textField_->setFont(fittedFont(base, textField_->text(), width, minimumScale));
}

void FTTextEditorPage::applyColors() {
    const ThemeColors& c = Theme::colorsFor(this);
    // HexArgb keeps the alpha of the theme colors in the style sheet.
    textField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: %2px; padding: 0 %3px;"
                                             " color: %4; background: transparent; }")
                                  .arg(c.gray.name(QColor::HexArgb))
                                  .arg(kFieldCornerRadius)
                                  .arg(kFieldTextPadding)
                                  .arg(c.label.name(QColor::HexArgb)));
    QPalette explanation = explanationLabel_->palette();
    explanation.setColor(QPalette::WindowText, c.gray);
    explanationLabel_->setPalette(explanation);
}

void FTTextEditorPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Base handling runs first; only a palette change recolors.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void FTTextEditorPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the whole page with the theme background.
    p.fillRect(rect(), Theme::colorsFor(this).background);
}

}  // namespace tarnwick
