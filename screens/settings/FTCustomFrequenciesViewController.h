#pragma once

#include <QVariantList>
#include <memory>

#include "screens/settings/FTFrequencyConfigViewController.h"
#include "screens/settings/FTReminderFrequencyPicker.h"
#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewController.h"
#include "screens/WeakDelegate.h"

namespace tarnwick {

class FTUserDefaults;

// Edits a reminder frequency configuration range by range: one row per remaining-time range
// with its interval text and a disclosure indicator, opening the interval picker for that
// range. It works on a copy of the stored configuration taken when it is created; after each
// pick the copy is updated, the table reloads and the whole copy goes to the delegate (held
// weakly), which stores it. Rows are named "range_<i>". Thread: the GUI thread.
class FTCustomFrequenciesViewController final : public FTTableViewController, public FTReminderFrequencyPickerDelegate {
    Q_OBJECT
public:
    FTCustomFrequenciesViewController(Style style, std::shared_ptr<FTUserDefaults> userDefaults,
                                      FTFrequencyConfigDelegate* configDelegate, QWidget* parent = nullptr);

    void didPickInterval(int32_t interval, int forIndex) override;

    // Opens the picker for range `index`, as a click on its row does.
    void openPickerForRange(int index);
    // The working copy: six intervals in seconds.
    const QVariantList& numbers() const { return numbers_; }
    FTTableViewCell* rangeRow(int index) const { return rows_.value(index); }

    void reloadData() override;

private:
    const Style style_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    WeakDelegate<FTFrequencyConfigDelegate> configDelegate_;
    QVariantList numbers_;
    QList<FTTableViewCell*> rows_;
};

}  // namespace tarnwick
