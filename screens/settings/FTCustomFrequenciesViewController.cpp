/*
 * Shows a working copy of the reminder frequency configuration as one table row per range, and
 * sends a row click to the interval picker. The picker's choice comes back through
 * didPickInterval. The copy is taken once in the constructor, after passing through
 * normalizedFrequencyConfig. Each pick replaces one entry, rebuilds every row and hands the whole
 * copy to the delegate.
 */
#include "screens/settings/FTCustomFrequenciesViewController.h"

#include "screens/settings/logic/FTFrequencyConfigRules.h"
#include "settings/FTUserDefaults.h"
#include "screens/settings/logic/FTTimerSettingsTexts.h"
#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "settings/SettingsPresets.h"

namespace tarnwick {

// The working copy is set only here and in didPickInterval, so later changes to the store made
// elsewhere are not seen by this screen.
FTCustomFrequenciesViewController::FTCustomFrequenciesViewController(Style style,
                                                                     std::shared_ptr<FTUserDefaults> userDefaults,
                                                                     FTFrequencyConfigDelegate* configDelegate,
                                                                     QWidget* parent)
    : FTTableViewController(style, parent),
      style_(style),
      userDefaults_(std::move(userDefaults)),
      configDelegate_(configDelegate),
      numbers_(normalizedFrequencyConfig(userDefaults_->reminderFrequencyConfig())) {
    setWindowTitle(reminderFrequencyTitle());
    setObjectName(QStringLiteral("custom_frequencies"));
    reloadData();
}

void FTCustomFrequenciesViewController::reloadData() {
    // rows_ is emptied before the rebuild, so rangeRow(i) only ever returns a row of the current
    // table.
    rows_.clear();
    FTTableViewSection section;
    for (int i = 0; i < numbers_.size(); ++i) {
        // The handler captures the index, not the interval, so a click opens the picker with
        // whatever value numbers_ holds at that moment.
        auto* row = new FTTableViewCell(FTTableViewCellStyle::Value1, [this, i] { openPickerForRange(i); });
        row->setObjectName(QStringLiteral("range_%1").arg(i));
        row->setTitle(frequencyRangeName(i));
        row->setDetailText(reminderIntervalText(numbers_.at(i).toLongLong()));
        row->setAccessory(FTCellAccessory::DisclosureIndicator);
        section.cells.append(row);
        rows_.append(row);
    }
    setSections({section});
}

void FTCustomFrequenciesViewController::openPickerForRange(int index) {
    if (index < 0 || index >= numbers_.size()) return;
    auto* stack = NavigationStack::of(this);
    if (!stack) return;
    // The picker gets the range index with its current interval and reports back to this screen
    // with that same index.
    stack->push(new FTReminderFrequencyPicker(style_, index, int32_t(numbers_.at(index).toLongLong()), this));
}

void FTCustomFrequenciesViewController::didPickInterval(int32_t interval, int forIndex) {
    // An index outside the copy is ignored: no entry changes and the delegate is not told.
    if (forIndex < 0 || forIndex >= numbers_.size()) return;
    numbers_[forIndex] = QVariant(qlonglong(interval));
    reloadData();
    // When no delegate is left, the change stays only in the working copy.
    if (auto* delegate = configDelegate_.get()) delegate->frequencyConfigDidChangeNumbersTo(numbers_);
}

}  // namespace tarnwick
