#pragma once

#include <QList>
#include <cstdint>

#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewController.h"
#include "screens/WeakDelegate.h"

namespace tarnwick {

// Told which interval was picked for which frequency range.
class FTReminderFrequencyPickerDelegate {
public:
    virtual ~FTReminderFrequencyPickerDelegate() = default;
    // `interval` in seconds (0: do not remind) for range `forIndex` (0 also for the uniform
    // choice, where the opener knows what it asked for).
    virtual void didPickInterval(int32_t interval, int forIndex) = 0;
};

// Picks a reminder interval: a first section with "Do Not Remind" (0), a second with the 24
// intervals from 1 second to an hour, each shown with its interval text; the selected
// interval carries a checkmark. A choice reports (interval, index) to the delegate, held
// weakly, and goes back. Rows are named "interval_<seconds>". Thread: the GUI thread.
class FTReminderFrequencyPicker final : public FTTableViewController {
    Q_OBJECT
public:
    // `selectedSeconds` -1 (or any value not listed) checks no row.
    FTReminderFrequencyPicker(Style style, int index, int32_t selectedSeconds,
                              FTReminderFrequencyPickerDelegate* pickerDelegate, QWidget* parent = nullptr);

    // The intervals offered, in seconds, in order: 0 first, then the 24 of the second section.
    static const QList<int32_t>& intervals();

    int index() const { return index_; }
    int32_t selectedSeconds() const { return selectedSeconds_; }
    // The row of `seconds`, or none when it is not offered.
    FTTableViewCell* rowForInterval(int32_t seconds) const;
    // Chooses `seconds` as a click on its row does.
    void didSelectInterval(int32_t seconds);

    void reloadData() override;

private:
    const int index_;
    int32_t selectedSeconds_;
    WeakDelegate<FTReminderFrequencyPickerDelegate> pickerDelegate_;
    QList<FTTableViewCell*> rows_;
};

}  // namespace tarnwick
