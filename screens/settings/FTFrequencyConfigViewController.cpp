/*
 * Shows the presets and the two custom choices for the reminder frequency configuration, checks
 * the one the stored configuration matches, and writes every choice to the settings at once.
 * reloadData reads the store on every call and rebuilds all rows. storeConfiguration is the one
 * path for changes from a preset row, the uniform picker and the custom screen; this screen is the
 * delegate of both the picker and the custom screen. After storing, it reloads and forwards the
 * numbers to its own delegate.
 */
#include "screens/settings/FTFrequencyConfigViewController.h"

#include "screens/settings/FTCustomFrequenciesViewController.h"
#include "screens/settings/logic/FTFrequencyConfigRules.h"
#include "settings/FTUserDefaults.h"
#include "screens/settings/logic/FTTimerSettingsTexts.h"
#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "settings/SettingsPresets.h"

namespace tarnwick {

FTFrequencyConfigViewController::FTFrequencyConfigViewController(Style style,
                                                                 std::shared_ptr<FTUserDefaults> userDefaults,
                                                                 FTFrequencyConfigDelegate* configDelegate,
                                                                 QWidget* parent)
    : FTTableViewController(style, parent),
      style_(style),
      userDefaults_(std::move(userDefaults)),
      configDelegate_(configDelegate),
      predefinedConfigs_(FTUserDefaults::predefinedFrequencyConfigs()) {
    setWindowTitle(reminderFrequencyTitle());
    setObjectName(QStringLiteral("frequency_config"));
    reloadData();
}

void FTFrequencyConfigViewController::reloadData() {
    const QVariantList config = userDefaults_->reminderFrequencyConfig();
    // The code reads an index of 0 or more as a match with that preset and a negative index as no
    // preset.
    const int presetIndex = predefinedFrequencyConfigIndex(config);
    const bool uniform = isUniformNonPresetFrequencyConfig(config);

    FTTableViewSection presets;
    presets.header = localizedString(QStringLiteral("SettingFrequencyConfigPredefinedSectionHeader"),
                                     QStringLiteral("Predefined Frequency"));
    presetRows_.clear();
    for (int i = 0; i < predefinedConfigs_.size(); ++i) {
        auto* row = new FTTableViewCell(FTTableViewCellStyle::Default, [this, i] { didSelectPreset(i); });
        row->setObjectName(QStringLiteral("preset_%1").arg(i));
        row->setTitle(frequencyConfigName(predefinedConfigs_.at(i).toList()));
        // Only the matching preset row gets a checkmark; when nothing matches, no preset is
        // checked.
        row->setAccessory(i == presetIndex ? FTCellAccessory::Checkmark : FTCellAccessory::None);
        presets.cells.append(row);
        presetRows_.append(row);
    }

    FTTableViewSection custom;
    custom.header = localizedString(QStringLiteral("SettingFrequencyConfigNameCustom"), QStringLiteral("Custom"));
    uniformRow_ = new FTTableViewCell(FTTableViewCellStyle::Default, [this] { openUniformFrequencyPicker(); });
    uniformRow_->setObjectName(QStringLiteral("uniform"));
    uniformRow_->setTitle(
        localizedString(QStringLiteral("SettingsUniformFrequencyCellTitle"), QStringLiteral("Uniform Frequency")));
    // A checked row keeps its action, so a click on a checked uniform row still opens the picker.
    uniformRow_->setAccessory(uniform ? FTCellAccessory::Checkmark : FTCellAccessory::DisclosureIndicator);
    custom.cells.append(uniformRow_);

    // The custom row counts as in use only when the configuration is neither a preset nor uniform.
    const bool usingCustom = presetIndex < 0 && !uniform;
    customRow_ = new FTTableViewCell(FTTableViewCellStyle::Default, [this] { openCustomConfiguration(); });
    customRow_->setObjectName(QStringLiteral("custom"));
    customRow_->setTitle(usingCustom ? localizedString(QStringLiteral("SettingsUsingCustomConfiguration"),
                                                       QStringLiteral("Using Custom Configuration"))
                                     : localizedString(QStringLiteral("SettingsCreateCustomConfiguration"),
                                                       QStringLiteral("Use Custom Configuration")));
    customRow_->setAccessory(usingCustom ? FTCellAccessory::Checkmark : FTCellAccessory::DisclosureIndicator);
    custom.cells.append(customRow_);

    (presetIndex >= 0 ? presets : custom).footer = frequencyConfigSummary(config);
    setSections({presets, custom});
}

void FTFrequencyConfigViewController::storeConfiguration(const QVariantList& numbers) {
    // The store is written before the reload so the rebuilt rows and checkmarks show the new
    // configuration.
    userDefaults_->setReminderFrequencyConfig(numbers);
    reloadData();
    if (auto* delegate = configDelegate_.get()) delegate->frequencyConfigDidChangeNumbersTo(numbers);
}

void FTFrequencyConfigViewController::didSelectPreset(int index) {
    // An index outside the preset list is ignored, so nothing is stored and no one is told.
    if (index < 0 || index >= predefinedConfigs_.size()) return;
    storeConfiguration(predefinedConfigs_.at(index).toList());
}

void FTFrequencyConfigViewController::openUniformFrequencyPicker() {
    auto* stack = NavigationStack::of(this);
    if (!stack) return;
    // The picker opens at the configuration's common interval; the index 0 passed with it is
    // ignored when the choice comes back.
    const int32_t common = uniformFrequencyInterval(userDefaults_->reminderFrequencyConfig());
    stack->push(new FTReminderFrequencyPicker(style_, 0, common, this));
}

void FTFrequencyConfigViewController::openCustomConfiguration() {
    auto* stack = NavigationStack::of(this);
    if (!stack) return;
    // The custom screen gets this screen as its delegate, so its changes also go through
    // storeConfiguration.
    stack->push(new FTCustomFrequenciesViewController(style_, userDefaults_, this));
}

void FTFrequencyConfigViewController::didPickInterval(int32_t interval, int) {
    // The single interval is expanded to a whole configuration before it is stored, so every range
    // gets the same value.
    storeConfiguration(uniformFrequencyConfig(interval));
}

void FTFrequencyConfigViewController::frequencyConfigDidChangeNumbersTo(const QVariantList& numbers) {
    storeConfiguration(numbers);
}

}  // namespace tarnwick
