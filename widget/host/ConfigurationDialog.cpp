/*
 * Builds an editor for every parameter of a single or hybrid configuration, fills the editors from
 * the given configuration, and redraws a WidgetView preview whenever any of them changes. Each
 * ButtonEditors holds one button's editors. configuration() reads them back in the same order,
 * casting combo box indices to enum values and turning the -1 duration and an unchecked time into
 * unset values. The editors are created without parents and become children of the dialog once
 * added to its layouts.
 */
#include "widget/host/ConfigurationDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widget/ShortcutWidgets.h"

namespace quendle {

namespace {

// The spin box value that stands for an unset duration.
constexpr int kUnsetDuration = -1;

// An unchecked box means no target time, whatever the time edit shows.
std::optional<DateComponents> timeOf(const QCheckBox* set, const QTimeEdit* edit) {
    if (!set->isChecked()) return std::nullopt;
    return DateComponents{edit->time().hour(), edit->time().minute()};
}

// When the time is unset, the edit keeps its current time but is disabled. A set time missing its
// hour or minute shows 0 for the missing part, so a time with only hour 9 shows 09:00.
void showTime(QCheckBox* set, QTimeEdit* edit, const std::optional<DateComponents>& time) {
    set->setChecked(time.has_value());
    edit->setEnabled(time.has_value());
    if (time) edit->setTime(QTime(int(time->hour.value_or(0)), int(time->minute.value_or(0))));
}

// An unset duration shows as the minimum, -1, where the spin box prints its special "Default (…)"
// text.
void showDuration(QSpinBox* spin, const std::optional<qint64>& duration) {
    spin->setValue(duration ? int(*duration) : kUnsetDuration);
}

// The inverse of showDuration: -1 is unset, and 0 and above are kept as given.
std::optional<qint64> durationOf(const QSpinBox* spin) {
    if (spin->value() == kUnsetDuration) return std::nullopt;
    return spin->value();
}

// Each editor is named after the parameter it edits ("buttonType", "button7TargetTime" …).
void nameEditors(const auto& editors, const QString& type, const QString& duration,
                 const QString& targetTime) {
    // The check box takes the time editor's name with "Set" appended, e.g. "button7TargetTimeSet".
    editors.type->setObjectName(type);
    editors.duration->setObjectName(duration);
    editors.targetTime->setObjectName(targetTime);
    editors.targetTimeSet->setObjectName(targetTime + QStringLiteral("Set"));
}

}  // namespace

// Looks up key in the dialog's strings and falls back to the English text, read as UTF-8.
QString ConfigurationDialog::text(const char* key, const char* englishDefault) const {
    return strings_.text(QLatin1String(key), QString::fromUtf8(englishDefault));
}

ConfigurationDialog::ConfigurationDialog(const WidgetConfiguration& configuration,
                                         WidgetFamily family, ShortcutStrings strings,
                                         Appearance appearance, QWidget* parent)
    : QDialog(parent),
      kind_(kindOf(configuration)),
      family_(family),
      strings_(std::move(strings)),
      appearance_(appearance) {
    // The title is the display name of the kind's declaration; a kind without a declaration leaves
    // the title unset.
    for (const WidgetDeclaration& declaration : ShortcurtsWidgets()) {
        if (declaration.kind == kind_) setWindowTitle(declaration.displayName(strings_));
    }
    // The editors go in the left column and the preview on the right, with OK and Cancel below
    // both.
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);

    // The variant holds one configuration or the other; anything that is not single is read as
    // hybrid.
    if (const auto* single = std::get_if<FTSingleShortcutConfigurationIntent>(&configuration)) {
        // The single widget's editors name the defaults of kSingleWidgetPosition and also get the
        // unit and colour boxes.
        ButtonEditors editors = makeEditors(kSingleWidgetPosition, true);
        nameEditors(editors, QStringLiteral("buttonType"), QStringLiteral("duration"),
                    QStringLiteral("targetTime"));
        editors.unit->setObjectName(QStringLiteral("timeUnit"));
        editors.color->setObjectName(QStringLiteral("color"));
        auto* form = new QFormLayout;
        form->addRow(text("QuendleParameterButtonType", "Button type"), editors.type);
        form->addRow(text("QuendleParameterDuration", "Duration"), editors.duration);
        form->addRow(text("QuendleParameterTimeUnit", "Unit"), editors.unit);
        auto* timeRow = new QHBoxLayout;
        timeRow->addWidget(editors.targetTimeSet);
        timeRow->addWidget(editors.targetTime, 1);
        form->addRow(text("QuendleParameterTargetTime", "Target time"), timeRow);
        form->addRow(text("QuendleParameterColor", "Color"), editors.color);
        columns->addLayout(form);
        // The stored enum value is used directly as the item index. The unit is set before
        // updateDurationRange so that the range fits the stored unit.
        editors.type->setCurrentIndex(int(single->buttonType));
        editors.unit->setCurrentIndex(int(single->timeUnit));
        // The range is set before the value because QSpinBox clamps setValue to its current
        // maximum, which is 99 by default, and that would cut a longer stored duration.
        updateDurationRange(editors);
        showDuration(editors.duration, single->duration);
        showTime(editors.targetTimeSet, editors.targetTime, single->targetTime);
        editors.color->setCurrentIndex(int(single->color));
        editors_.push_back(editors);
    } else {
        const auto& hybrid = std::get<FTHybridShortcutConfigurationIntent>(configuration);
        // Row 0 holds the column headings. Button k sits in row k, with its label in column 0 and
        // its target time spread over columns 3 and 4.
        auto* grid = new QGridLayout;
        grid->addWidget(new QLabel(text("QuendleParameterButtonType", "Button type")), 0, 1);
        grid->addWidget(new QLabel(text("QuendleParameterDurationSeconds", "Duration (seconds)")),
                        0, 2);
        grid->addWidget(new QLabel(text("QuendleParameterTargetTime", "Target time")), 0, 3, 1, 2);
        for (int k = 1; k <= kHybridButtonCount; ++k) {
            const FTHybridButtonParameters& button = hybrid.buttons[std::size_t(k - 1)];
            // Button k uses position k − 1, so button 1 shows the defaults of position 0.
            ButtonEditors editors = makeEditors(k - 1, false);
            nameEditors(editors, hybridParameterName(k, "Type"), hybridParameterName(k, "Duration"),
                        hybridParameterName(k, "TargetTime"));
            grid->addWidget(
                new QLabel(strings_.fill(QStringLiteral("QuendleButtonNumberTemplate"),
                                         QStringLiteral("Button %@"), QString::number(k))),
                k, 0);
            grid->addWidget(editors.type, k, 1);
            grid->addWidget(editors.duration, k, 2);
            grid->addWidget(editors.targetTimeSet, k, 3);
            grid->addWidget(editors.targetTime, k, 4);
            editors.type->setCurrentIndex(int(button.type));
            // Hybrid buttons have no unit box, so their range is in seconds.
            updateDurationRange(editors);
            showDuration(editors.duration, button.duration);
            showTime(editors.targetTimeSet, editors.targetTime, button.targetTime);
            editors_.push_back(editors);
        }
        columns->addLayout(grid);
    }
    preview_ = new QLabel;
    preview_->setAlignment(Qt::AlignCenter);
    columns->addWidget(preview_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Signals are connected only after the editors are filled and the preview exists, so filling
    // the editors triggers no redraw; the single updatePreview call that follows draws the first
    // preview.
    for (const ButtonEditors& editors : editors_) connectEditors(editors);
    updatePreview();
}

ConfigurationDialog::ButtonEditors ConfigurationDialog::makeEditors(int position, bool single) {
    ButtonEditors editors;
    // "Default" names the position's default where it is one value: "Default (30)".
    const QString unset = text("QuendleValueDefault", "Default");
    // The defaults of `position` are only used to label the unset choices.
    const ButtonDefaults defaults = buttonDefaults(position);
    const QString duration = text("QuendleButtonTypeDuration", "Duration");
    const QString targetTime = text("QuendleButtonTypeTargetTime", "Target time");
    editors.type = new QComboBox;
    // Index 0 is unset and names the default type, e.g. "Default (Target time)" where the
    // position's default is a target time. The items must follow FTWidgetButtonType's raw values,
    // because configuration() casts the index to it.
    editors.type->addItems(
        {QStringLiteral("%1 (%2)").arg(
             unset, defaults.buttonType == FTWidgetButtonTypeTargetTime ? targetTime : duration),
         duration, targetTime});
    editors.duration = new QSpinBox;
    editors.duration->setMinimum(kUnsetDuration);
    // The special text replaces -1 in the box, e.g. "Default (30)" when the position's default
    // duration is 30.
    editors.duration->setSpecialValueText(
        QStringLiteral("%1 (%2)").arg(unset).arg(defaults.duration));
    editors.targetTimeSet = new QCheckBox(text("QuendleTargetTimeSet", "Set"));
    editors.targetTime = new QTimeEdit;
    editors.targetTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // The time edit stays disabled until the "Set" box is checked; showTime and the toggled
    // handler keep the two in step.
    editors.targetTime->setEnabled(false);
    // Only the single widget has unit and colour boxes. For hybrid buttons these stay null, which
    // connectEditors and updateDurationRange test before using them.
    if (single) {
        editors.unit = new QComboBox;
        editors.unit->addItems(
            {text("QuendleUnitDefault", "Default (seconds)"), text("QuendleUnitSeconds", "Seconds"),
             text("QuendleUnitMinutes", "Minutes"), text("QuendleUnitHours", "Hours")});
        editors.color = new QComboBox;
        // Index 0 is the default, shown as orange, which is the colour widgetColor gives for 0.
        // The remaining items follow FTWidgetColor's raw values, because configuration() casts the
        // index to it.
        editors.color->addItems(
            {text("QuendleColorDefault", "Default (orange)"), text("QuendleColorBlue", "Blue"),
             text("QuendleColorGreen", "Green"), text("QuendleColorOrange", "Orange"),
             text("QuendleColorPink", "Pink"), text("QuendleColorPurple", "Purple"),
             text("QuendleColorRed", "Red")});
    }
    return editors;
}

void ConfigurationDialog::connectEditors(const ButtonEditors& editors) {
    // Every change redraws the preview. The lambdas copy editors, which holds only pointers, and
    // those pointers stay valid as long as the dialog owns the editors.
    auto changed = [this] { updatePreview(); };
    connect(editors.type, &QComboBox::currentIndexChanged, this, changed);
    connect(editors.duration, &QSpinBox::valueChanged, this, changed);
    connect(editors.targetTime, &QTimeEdit::timeChanged, this, changed);
    // Checking the box enables the time edit and unchecking disables it, besides redrawing.
    connect(editors.targetTimeSet, &QCheckBox::toggled, this, [this, editors](bool set) {
        editors.targetTime->setEnabled(set);
        updatePreview();
    });
    if (editors.unit) {
        // A new unit first changes the allowed maximum, which may lower the duration, and then
        // redraws.
        connect(editors.unit, &QComboBox::currentIndexChanged, this, [this, editors] {
            updateDurationRange(editors);
            updatePreview();
        });
    }
    if (editors.color) connect(editors.color, &QComboBox::currentIndexChanged, this, changed);
}

void ConfigurationDialog::updateDurationRange(const ButtonEditors& editors) {
    // The maximum is kLongestDurationSeconds divided by the unit's multiplier, rounded down, so
    // the duration times the multiplier never exceeds it. Lowering the maximum clamps a larger
    // value and emits valueChanged.
    const qint64 multiplier =
        editors.unit ? durationUnitMultiplier(FTDurationUnit(editors.unit->currentIndex())) : 1;
    editors.duration->setMaximum(int(kLongestDurationSeconds / multiplier));
}

WidgetConfiguration ConfigurationDialog::configuration() const {
    if (kind_ == WidgetKind::Single) {
        // The single widget has exactly one ButtonEditors.
        const ButtonEditors& editors = editors_.front();
        FTSingleShortcutConfigurationIntent intent;
        intent.buttonType = FTWidgetButtonType(editors.type->currentIndex());
        intent.duration = durationOf(editors.duration);
        intent.timeUnit = FTDurationUnit(editors.unit->currentIndex());
        intent.targetTime = timeOf(editors.targetTimeSet, editors.targetTime);
        intent.color = FTWidgetColor(editors.color->currentIndex());
        return intent;
    }
    FTHybridShortcutConfigurationIntent intent;
    // editors_ holds one entry per hybrid button in button order, so entry i fills buttons[i].
    for (std::size_t i = 0; i < editors_.size(); ++i) {
        intent.buttons[i].type = FTWidgetButtonType(editors_[i].type->currentIndex());
        intent.buttons[i].duration = durationOf(editors_[i].duration);
        intent.buttons[i].targetTime = timeOf(editors_[i].targetTimeSet, editors_[i].targetTime);
    }
    return intent;
}

void ConfigurationDialog::updatePreview() {
    // Guards against calls made before the preview label exists.
    if (!preview_) return;
    // Renders at the dialog's device pixel ratio, so the pixmap has as many physical pixels as the
    // screen shows.
    const WidgetView view(configuration(), family_, appearance_, strings_);
    preview_->setPixmap(QPixmap::fromImage(view.render(devicePixelRatioF())));
}

}  // namespace quendle
