/*
 * Lays the offered intervals out as two table sections and keeps every row pointer in rows_ in the
 * same order as intervals(), so one list position names both a row and its seconds. A click on a
 * row runs didSelectInterval, which moves the checkmark, reports to the delegate and only then
 * pops the page off its navigation stack.
 */
#include "screens/settings/FTReminderFrequencyPicker.h"

#include "screens/settings/logic/FTTimerSettingsTexts.h"
#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "settings/SettingsPresets.h"

namespace tarnwick {

// Built once, on the first call, and shared by every picker; 25 values, so a value's position here
// is also the position of its row in rows_ after reloadData.
const QList<int32_t>& FTReminderFrequencyPicker::intervals() {
    static const QList<int32_t> values = {0,   1,   2,   3,   4,   5,    6,    7,    8,    9,    10,   15,  20,
                                          30,  45,  60,  120, 180, 240,  300,  600,  900,  1200, 1800, 3600};
    return values;
}

FTReminderFrequencyPicker::FTReminderFrequencyPicker(Style style, int index, int32_t selectedSeconds,
                                                     FTReminderFrequencyPickerDelegate* pickerDelegate, QWidget* parent)
    : FTTableViewController(style, parent), index_(index), selectedSeconds_(selectedSeconds), pickerDelegate_(pickerDelegate) {
    setWindowTitle(reminderFrequencyTitle());
    setObjectName(QStringLiteral("reminder_frequency_picker"));
    reloadData();
}

FTTableViewCell* FTReminderFrequencyPicker::rowForInterval(int32_t seconds) const {
    // indexOf gives -1 for a value not offered, e.g. 25 gives no row; 15 is at position 11 and so
    // maps to rows_[11], the twelfth row.
    const qsizetype position = intervals().indexOf(seconds);
    return position < 0 ? nullptr : rows_.value(position);
}

void FTReminderFrequencyPicker::reloadData() {
    // Cleared before rebuilding so rows_ stays aligned with intervals() and holds no rows from an
    // earlier build.
    rows_.clear();
    FTTableViewSection never;
    FTTableViewSection intervalsSection;
    for (const int32_t seconds : intervals()) {
        // Each row's click handler captures its own seconds, so every row reports its value
        // without looking anything up.
        auto* row = new FTTableViewCell(FTTableViewCellStyle::Default, [this, seconds] { didSelectInterval(seconds); });
        row->setObjectName(QStringLiteral("interval_%1").arg(seconds));
        row->setTitle(reminderIntervalText(seconds));
        row->setAccessory(seconds == selectedSeconds_ ? FTCellAccessory::Checkmark : FTCellAccessory::None);
        (seconds == 0 ? never : intervalsSection).cells.append(row);
        rows_.append(row);
    }
    setSections({never, intervalsSection});
}

void FTReminderFrequencyPicker::didSelectInterval(int32_t seconds) {
    selectedSeconds_ = seconds;
    // Relies on rows_[i] being the row of intervals()[i]; only the row equal to `seconds` keeps a
    // checkmark, and an unlisted value clears them all.
    for (int i = 0; i < rows_.size(); ++i)
        rows_.at(i)->setAccessory(intervals().at(i) == seconds ? FTCellAccessory::Checkmark : FTCellAccessory::None);
    // Report before going back: the pop deletes this page later, and the delegate may update
    // the page below while it is uncovered.
    if (auto* delegate = pickerDelegate_.get()) delegate->didPickInterval(seconds, index_);
    // With no enclosing navigation stack the page stays open after reporting.
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

}  // namespace tarnwick
