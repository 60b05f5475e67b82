#pragma once

#include <QVariantList>
#include <memory>

#include "screens/settings/FTReminderFrequencyPicker.h"
#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewController.h"
#include "screens/WeakDelegate.h"

namespace tarnwick {

class FTUserDefaults;

// Told the new reminder frequency configuration after it was changed.
class FTFrequencyConfigDelegate {
public:
    virtual ~FTFrequencyConfigDelegate() = default;
    // `numbers`: six intervals in seconds, one per remaining-time range.
    virtual void frequencyConfigDidChangeNumbersTo(const QVariantList& numbers) = 0;
};

// The reminder frequency screen of one settings object. First section: the presets, the one
// equal to the stored configuration checked. Second section: "Uniform Frequency" (checked
// when all six intervals are equal and the configuration is no preset; opens the interval
// picker) and the custom configuration row (checked when the configuration is neither; opens
// the custom screen). The configuration's summary is the footer of the first section for a
// preset, else of the second.
//
// Every change made here or on the screens it opens (preset, uniform interval, custom
// configuration) is written to the settings object at once, the table reloads, and the
// delegate (held weakly) is told. It is itself the delegate of the picker and custom screen
// it opens. Rows are named "preset_<i>", "uniform" and "custom". Thread: the GUI thread.
class FTFrequencyConfigViewController final : public FTTableViewController,
                                              public FTReminderFrequencyPickerDelegate,
                                              public FTFrequencyConfigDelegate {
    Q_OBJECT
public:
    FTFrequencyConfigViewController(Style style, std::shared_ptr<FTUserDefaults> userDefaults,
                                    FTFrequencyConfigDelegate* configDelegate, QWidget* parent = nullptr);

    // The uniform picker's choice: all six intervals become `interval`.
    void didPickInterval(int32_t interval, int forIndex) override;
    // The custom screen's configuration: stored as it is.
    void frequencyConfigDidChangeNumbersTo(const QVariantList& numbers) override;

    // Row actions, as a click does.
    void didSelectPreset(int index);
    void openUniformFrequencyPicker();
    void openCustomConfiguration();

    FTTableViewCell* presetRow(int index) const { return presetRows_.value(index); }
    FTTableViewCell* uniformRow() const { return uniformRow_; }
    FTTableViewCell* customRow() const { return customRow_; }

    void reloadData() override;

private:
    void storeConfiguration(const QVariantList& numbers);

    const Style style_;
    const std::shared_ptr<FTUserDefaults> userDefaults_;
    WeakDelegate<FTFrequencyConfigDelegate> configDelegate_;
    const QVariantList predefinedConfigs_;
    QList<FTTableViewCell*> presetRows_;
    FTTableViewCell* uniformRow_ = nullptr;
    FTTableViewCell* customRow_ = nullptr;
};

}  // namespace tarnwick
