/*
 * Settings screen for a single timer: describeSections returns row descriptions whose value,
 * switch, enabled and visibility lambdas read timerUserDefaults_ when they are called, and rows_
 * turns them into cells. Tapping a value row builds an FTMultipleChoiceController tagged with a
 * ChoiceList identifier and pushes it; mcc handles a choice by that identifier, writes the
 * setting, may push a custom editor, and refreshes the value details. Editor and frequency
 * callbacks refresh only their own row, and pageDidAppear refreshes them all. globalUserDefaults_
 * holds the new-feature badge mask and developer options, while a demo reminder provider and
 * synthesizer, both created lazily, speak the Try samples.
 */
#include "screens/settings/FTTimerSettingsViewController.h"

#include <QAction>
#include <QSet>

#include "screens/logic/FTDialRules.h"
#include "screens/settings/logic/FTTimerSettingsTexts.h"
#include "voice/FTVoiceModel.h"
#include "platform/api/LanguageDisplayNames.h"
#include "core/Localization.h"
#include "settings/ReminderText.h"
#include "settings/ReminderTypes.h"
#include "settings/SettingsPresets.h"
#include "core/TemplateFormat.h"
#include "voice/VoiceLanguageNames.h"

namespace tarnwick {

namespace {

// The time the samples announce: 23 minutes 45 seconds remaining.
constexpr int32_t kDemoDisplayTime = 1425;
// Symbols of the format pictures.
const QString kRemainingTimeSymbol = QStringLiteral("⏲");
const QString kTimerNameSymbol = QStringLiteral("🔠");
// The fastest speech speed; the speed list offers 0 to it.
constexpr uint64_t kFastestSpeechSpeed = 5;
// The ending list's first section: None, Default, Zero and Ringing Sound.
constexpr int kFixedEndingTypeCount = 4;

// Object names of the rows the screen refreshes or names its lists after.
const QString kFrequencyRow = QStringLiteral("frequency");
// These names are how rows_ finds a row again, for its title when naming a list or for refreshing
// its detail.
const QString kPerSecondRow = QStringLiteral("per_second");
const QString kOvertimeRow = QStringLiteral("overtime");
const QString kStartingFormatRow = QStringLiteral("starting_format");
const QString kInProgressFormatRow = QStringLiteral("in_progress_format");
const QString kEndingRow = QStringLiteral("ending");
const QString kLanguageRow = QStringLiteral("language");
const QString kVoiceRow = QStringLiteral("voice");
const QString kSpeedRow = QStringLiteral("speed");

// Looks up a localized string by key, falling back to the English text; the default is read as
// UTF-8 so quotes and symbols in it survive.
QString text(const char* key, const char* englishDefault) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(englishDefault));
}

// Choice values as the lists take them.
template <class Number>
QVariantList variants(const QList<Number>& numbers) {
    // Every number becomes a qlonglong variant, matching the qlonglong selected values passed to
    // the lists so they compare equal.
    QVariantList result;
    for (const Number n : numbers) result.append(QVariant::fromValue(qlonglong(n)));
    return result;
}

// The custom row of a format or ending list leads on to its editor while another row is chosen.
void showDisclosureUnlessSelected(const QPointer<FTMultipleChoiceController>& list,
                                  const QVariant& value, FTCellAccessory& accessory) {
    // Nothing changes when the list is already gone; the disclosure shows only while the list's
    // selection differs from this value.
    if (list && !FTMultipleChoiceController::valuesEqual(list->selectedValue(), value))
        accessory = FTCellAccessory::DisclosureIndicator;
}

QString languageName(const FTUserDefaults& defaults, const QString& code, const QString& displayLanguage) {
    const auto& names = defaults.environment().languageDisplayNames;
    // Without a display-name service the name is empty.
    return names ? names->displayName(code, displayLanguage) : QString();
}

}  // namespace

FTTimerSettingsViewController::FTTimerSettingsViewController(
    std::shared_ptr<FTUserDefaults> globalUserDefaults, FTTimerCategory timerCategory,
    std::shared_ptr<FTUserDefaults> timerUserDefaults, const QString& timerUUID,
    const FTCommonDeps& services, QWidget* parent)
    : FTTableViewController(Style::InsetGrouped, parent),
      timerCategory_(timerCategory),
      globalUserDefaults_(std::move(globalUserDefaults)),
      timerUserDefaults_(std::move(timerUserDefaults)),
      timerUUID_(timerUUID),
      services_(services) {
    setObjectName(QStringLiteral("timer_settings"));
    setWindowTitle(text("TimerSettingsTitle", "Timer Settings"));
    // Cells must exist before the auto-repeat rows can have their enabled state set.
    generateSectionCells();
    updateAutoRepeatCells();
}

FTTimerSettingsViewController::~FTTimerSettingsViewController() {
    // Stops any sample still speaking so it does not outlive the screen.
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
}

QDateTime FTTimerSettingsViewController::now() const {
    return services_.clock->localNow();
}

FTAnalytics& FTTimerSettingsViewController::analytics() const {
    return *services_.analytics;
}

// Describing the rows ----------------------------------------------------------------------------

FTTableRow FTTimerSettingsViewController::switchRow(
    const QString& objectName, const QString& title, const QString& switchName,
    bool (FTUserDefaults::*isOn)() const, void (FTTimerSettingsViewController::*changed)(bool)) {
    // The getter calls the member pointer on timerUserDefaults_ each time, so the switch always
    // shows the stored value; the change forwards to the given handler.
    return switchTableRow(
        objectName, title, switchName, [this, isOn] { return (timerUserDefaults_.get()->*isOn)(); },
        [this, changed](bool on) { (this->*changed)(on); });
}

FTTableRow FTTimerSettingsViewController::promoted(FTTableRow row, uint64_t flag) {
    // Badge visibility is asked again each time, so it follows the current time and the shown
    // mask.
    row.badge = [this, flag] { return isPromoted(flag); };
    // The original action is moved into the wrapper: a tap first marks the promotion as seen and
    // hides its badge, then opens the row's page.
    row.action = [this, flag, name = row.objectName, open = std::move(row.action)] {
        didTapPromotedCell(name, flag);
        open();
    };
    return row;
}

QList<FTTableRowSection> FTTimerSettingsViewController::describeSections() {
    // Both flags are read once per description; visibility closures built from them keep these
    // values until the sections are described again.
    const bool quick = timerCategory_ == FTTimerCategoryQuick;
    const bool byDuration = timerUserDefaults_->timingMode() == FTTimingModeByDuration;
    // onlyIf turns a fixed bool into a visibility closure that always returns it.
    const auto onlyIf = [](bool shown) { return [shown] { return shown; }; };
    // Lambdas capturing `settings` by value each hold their own shared_ptr copy of the timer's
    // defaults.
    const std::shared_ptr<FTUserDefaults>& settings = timerUserDefaults_;

    FTTableRowSection whenToRemind;
    whenToRemind.header = text("SettingsSectionHeaderWhenToRemind", "Voice Reminder Schedule");
    whenToRemind.rows = {
        valueTableRow(
            kFrequencyRow, reminderFrequencyTitle(),
            [settings] { return settings->reminderFrequencyConfigName(); },
            [this] {
                // The frequency page works on the same timer defaults object, so its changes are
                // visible here without copying.
                push(new FTFrequencyConfigViewController(Style::InsetGrouped, timerUserDefaults_,
                                                         this));
            }),
        valueTableRow(
            kPerSecondRow, text("SettingsPerSecondReminders", "Per-Second Countdown"),
            [settings] { return perSecondReminderText(settings->perSecondReminderThreshold()); },
            [this] {
                // Each number list's texts come from the same function the row uses for its
                // detail, and the current stored value is preselected.
                openNumberList(
                    PerSecondList, rows_.title(kPerSecondRow), perSecondReminderChoices(),
                    &perSecondReminderText, timerUserDefaults_->perSecondReminderThreshold(),
                    text("SettingsPersecondCountdownExplanation",
                         "Regardless of reminder frequency settings, per-second countdown "
                         "will start when entering the selected range."));
            }),
        valueTableRow(
            kOvertimeRow,
            text("SettingsCellKeepRemindingOvertime", "Keep Reminding After Time's Up"),
            [settings] {
                return overtimeReminderIntervalText(settings->overtimeReminderInterval());
            },
            [this] {
                openNumberList(
                    OvertimeList,
                    text("SettingsOvertimeReminderIntervalTitle", "Reminders After Time's Up"),
                    overtimeReminderIntervalChoices(), &overtimeReminderIntervalText,
                    timerUserDefaults_->overtimeReminderInterval(),
                    text("SettingsSectionFooterOvertimeReminders",
                         "If turned on, reminders after time's up will keep going "
                         "indefinitely until stopped."));
            }),
    };
    FTTableRow initialDelay = switchRow(
        QStringLiteral("initial_delay"), text("SettingsInitialDelayTitle", "Initial Delay"),
        QStringLiteral("initial_delay_switch"), &FTUserDefaults::enableInitialDelay,
        &FTTimerSettingsViewController::initialDelayChanged);
    // The initial delay switch is shown only for the quick timer.
    initialDelay.visible = onlyIf(quick);
    initialDelay.sectionFooter = text("SettingsInitialDelayExplanation",
                                      "This adds 2 seconds delay before the timer starts.");
    whenToRemind.rows.append(initialDelay);

    FTTableRowSection contents;
    contents.header = text("SettingsSectionHeaderWhatToRemind", "Voice Reminder Contents");
    contents.rows = {
        valueTableRow(
            kStartingFormatRow, text("SettingsInitialReminderFormat", "Starting"),
            [this] { return formatPicture(FTReminderCategoryInitial); },
            [this] { openFormatList(FTReminderCategoryInitial); }),
        promoted(valueTableRow(
                     kInProgressFormatRow, text("SettingsReminderFormat", "In-Progress"),
                     [this] { return formatPicture(FTReminderCategoryRegular); },
                     [this] { openFormatList(FTReminderCategoryRegular); }),
                 kInProgressPromotionFlag),
        promoted(valueTableRow(
                     kEndingRow, text("SettingsTimerEndedReminderTitle", "Ending"),
                     [settings] {
                         return timerEndedReminderTypeName(settings->timerEndedReminderType());
                     },
                     [this] { openEndingList(); }),
                 kEndingPromotionFlag),
    };

    FTTableRowSection style;
    style.header = text("SettingsSectionHeaderHowToRemind", "Voice Reminder Style");
    style.rows = {
        valueTableRow(
            kLanguageRow, text("SettingsReminderLanguageTitle", "Language"),
            [this] {
                return services_.speechPlatform
                           ? userPreferredVoiceLanguageName(*timerUserDefaults_,
                                                                *services_.speechPlatform)
                           : QString();
            },
            [this] { openLanguageList(); }),
        promoted(valueTableRow(
                     kVoiceRow, text("SettingsReminderVoiceTitle", "Voice"),
                     [this] {
                         const auto voice = currentVoice();
                         return voice ? voice->name : QString();
                     },
                     [this] { openVoiceList(); }),
                 kVoicePromotionFlag),
        valueTableRow(
            kSpeedRow, text("SettingsReminderSpeedTitle", "Speed"),
            [settings] { return speechSpeedName(settings->reminderSpeed()); },
            [this] { openSpeedList(); }),
    };
    FTTableRow countUp =
        switchRow(QStringLiteral("count_up"), text("SettingsCountUp", "Count Upwards"),
                  QStringLiteral("count_up_switch"), &FTUserDefaults::countsUp,
                  &FTTimerSettingsViewController::countUpChanged);
    // Count upwards is shown only for timers that are not the quick timer.
    countUp.visible = onlyIf(!quick);
    style.rows.append(countUp);

    FTTableRowSection signalsSection;
    signalsSection.header = text("SettingsOtherEndingSignals", "Other Ending Signals");
    signalsSection.rows = {
        switchRow(QStringLiteral("vibration"), text("SettingsEndingSignalVibration", "Vibration"),
                  QStringLiteral("vibration_switch"), &FTUserDefaults::enableEndingVibration,
                  &FTTimerSettingsViewController::enableEndingVibrationChanged),
    };
    FTTableRow flashlight = switchRow(
        QStringLiteral("flashlight"), text("SettingsEndingSignalFlashlight", "Flashlight"),
        QStringLiteral("flashlight_switch"), &FTUserDefaults::enableEndingFlashlight,
        &FTTimerSettingsViewController::enableEndingFlashlightChanged);
    // The flashlight switch appears only when device effects exist and report a torch.
    flashlight.visible = onlyIf(services_.deviceEffects && services_.deviceEffects->hasTorch());
    flashlight.sectionFooter =
        text("SettingsEndingSignalFlashlightExplanation",
             "Flashlight requires \"Prevent Screen Lock\" in app settings to be turned on.");
    signalsSection.rows.append(flashlight);

    // Auto repeat, for a timer set by duration.
    FTTableRowSection autoRepeat;
    autoRepeat.header = text("SettingsSectionHeaderAutoRepeat", "Auto Repeat");
    // The auto-repeat section is shown only while the timer is set by duration.
    autoRepeat.visible = onlyIf(byDuration);
    const auto whileAutoRepeats = [settings] { return settings->enableAutoRepeat(); };
    FTTableRow times = integerTableRow(
        QStringLiteral("auto_repeat_times"),
        text("SettingsCellAutoRepeatTimes", "Total Repeating Cycles"), AutoRepeatTimesTag,
        [settings] { return int64_t(settings->autoRepeatTotalCycles()); },
        // A single cycle is the least there is.
        [settings](int64_t value) { settings->setAutoRepeatTotalCycles(value < 2 ? 1 : value); });
    // Both number rows follow the auto-repeat switch; enableAutoRepeatChanged refreshes their
    // enabled state.
    times.enabled = whileAutoRepeats;
    FTTableRow wait = integerTableRow(
        QStringLiteral("auto_repeat_wait"),
        text("SettingsCellAutoRepeatWaitTime", "Seconds Between Repeats"), AutoRepeatWaitTag,
        [settings] { return int64_t(settings->secondsBetweenAutoRepeats()); },
        [settings](int64_t value) { settings->setSecondsBetweenAutoRepeats(value); });
    wait.enabled = whileAutoRepeats;
    autoRepeat.rows = {
        switchRow(QStringLiteral("auto_repeat"),
                  text("SettingsCellAutoRepeatEnable", "Enable Auto Repeat"),
                  QStringLiteral("auto_repeat_switch"), &FTUserDefaults::enableAutoRepeat,
                  &FTTimerSettingsViewController::enableAutoRepeatChanged),
        times,
        wait,
    };

    // Tips, for the quick timer set by duration.
    FTTableRowSection tips;
    tips.header = text("SettingsSectionHeaderHints", "Tips");
    // Tips show only for the quick timer set by duration.
    tips.visible = onlyIf(quick && byDuration);
    // The desktop build: buttons are held with the mouse.
    tips.rows = {noteTableRow(QStringLiteral("tips"),
                              text("SettingsHintsButtomCustomizationTitle", "Button Customization"),
                              text("SettingsHintsButtomCustomizationSubtitleMac",
                                   "Click and hold a shortcut button to edit it."))};

    // The order of this list is the order of the table's sections.
    return {whenToRemind, contents, style, signalsSection, autoRepeat, tips};
}

void FTTimerSettingsViewController::generateSectionCells() {
    // Called from the constructor; rows_ keeps the cells it builds for later lookups by object
    // name.
    setSections(rows_.build(describeSections(), this));
}

void FTTimerSettingsViewController::refreshValueCells() {
    // Reruns every value row's detail getter against the current settings.
    rows_.refreshDetails();
}

QString FTTimerSettingsViewController::formatPicture(FTReminderCategory category) {
    std::optional<SpeechVoice> voice;
    // The voice found is not needed here; the provider is chosen by the current voice's language,
    // or English without one.
    const auto provider = demoReminderProvider(voice);
    return provider->displayStringForReminderFormat(
        timerUserDefaults_->reminderFormatForCategory(category), category, true);
}

void FTTimerSettingsViewController::pageDidAppear() {
    // Refreshes first so values changed on pushed pages show on return.
    refreshValueCells();
    FTTableViewController::pageDidAppear();
}

// New-feature dots ----------------------------------------------------------------------------

bool FTTimerSettingsViewController::isPromoted(uint64_t flag) const {
    const double nowSeconds = services_.clock->now();
    // Whether a badge shows depends on the current time, the flag and the mask of promotions
    // already shown.
    return promotionBadgeVisible(nowSeconds, flag, globalUserDefaults_->promosShown());
}

void FTTimerSettingsViewController::didTapPromotedCell(const QString& objectName, uint64_t flag) {
    // The flag is ORed into the saved mask, e.g. a mask of 0b01 and a flag of 0b10 store 0b11, so
    // a seen promotion stays seen.
    globalUserDefaults_->setPromosShown(globalUserDefaults_->promosShown() | flag);
    // The badge is hidden at once rather than waiting for a refresh.
    if (FTTableViewCell* cell = rows_.cell(objectName)) cell->setBadgeVisible(false);
}

// Row taps ------------------------------------------------------------------------------------

void FTTimerSettingsViewController::handleCellSelectionInSectionWhenToRemind(int row) {
    // rows_ maps the section and row back to the row's action.
    rows_.select(WhenToRemindSection, row);
}

void FTTimerSettingsViewController::handleCellSelectionInSectionReminderContents(int row) {
    rows_.select(ReminderContentsSection, row);
}

void FTTimerSettingsViewController::handleCellSelectionInSectionHowToRemind(int row) {
    rows_.select(HowToRemindSection, row);
}

void FTTimerSettingsViewController::openSpeedList() {
    QVariantList values;
    QStringList texts;
    // Inclusive loop: speeds 0 through 5 give six choices.
    for (uint64_t speed = 0; speed <= kFastestSpeechSpeed; ++speed) {
        values.append(qlonglong(speed));
        texts.append(speechSpeedName(speed));
    }
    auto* list = makeChoiceList(SpeedList, rows_.title(kSpeedRow), values, texts, {},
                                qlonglong(timerUserDefaults_->reminderSpeed()));
    list->sticky = true;
    // Try speaks a general sample with the settings as they stand.
    addTryButton(list, &FTTimerSettingsViewController::playGeneralVoiceDemo);
    push(list);
}

// Choice lists --------------------------------------------------------------------------------

FTMultipleChoiceController* FTTimerSettingsViewController::makeChoiceList(
    ChoiceList identifier, const QString& title, const QVariantList& values,
    const QStringList& texts, const QStringList& details, const QVariant& selected) {
    auto* list =
        new FTMultipleChoiceController(FTMultipleChoiceController::Style::InsetGrouped, title,
                                       values, texts, details, selected, false, this);
    list->identifier = identifier;
    // The object name carries the identifier's number, e.g. identifier 3 gives "choice_list_3".
    list->setObjectName(QStringLiteral("choice_list_%1").arg(int64_t(identifier)));
    return list;
}

void FTTimerSettingsViewController::openNumberList(ChoiceList identifier, const QString& title,
                                                   const QList<int64_t>& choices,
                                                   QString (*textOf)(int64_t), int64_t selected,
                                                   const QString& footer) {
    QStringList texts;
    for (const int64_t value : choices) texts.append(textOf(value));
    auto* list =
        makeChoiceList(identifier, title, variants(choices), texts, {}, qlonglong(selected));
    // The footer is set before reloadData so the rebuilt list shows it.
    list->footerTextForFirstSection = footer;
    list->reloadData();
    push(list);
}

void FTTimerSettingsViewController::addTryButton(FTMultipleChoiceController* list,
                                                 void (FTTimerSettingsViewController::*sample)()) {
    auto* tryAction = new QAction(text("SettingsTryVoiceDemoButton", "Try"));
    tryAction->setObjectName(QStringLiteral("try"));
    // The QPointer makes Try do nothing once the settings screen is gone; the connection uses the
    // list as context, so it ends with the list.
    QPointer<FTTimerSettingsViewController> self(this);
    connect(tryAction, &QAction::triggered, list, [self, sample] {
        if (self) (self.data()->*sample)();
    });
    list->addRightBarAction(tryAction);
}

QString FTTimerSettingsViewController::placeholderExplanation() const {
    // The clock-face emoji is picked from the current local time, so the explanation shows a clock
    // near the time of opening.
    return formatTemplate(
        text("SettingsReminderFormatPlaceholderExplanationTemplate3",
             "%1$@ represents the remaining time. %2$@ represents the clock time. %3$@ represents "
             "the timer name."),
        QStringList{kRemainingTimeSymbol, clockFaceEmoji(now().time()), kTimerNameSymbol});
}

QString FTTimerSettingsViewController::customizationsShouldMatchLanguage() const {
    // Without a speech platform the language name is empty.
    const QString language =
        services_.speechPlatform
            ? localizedVoiceLanguageName(*timerUserDefaults_, *services_.speechPlatform)
            : QString();
    return formatTemplate(text("SettingsCustomizationsShouldMatchLanguageTemplate",
                               "Customizations should match the reminder language “%@”."),
                          QStringList{language});
}

void FTTimerSettingsViewController::openFormatList(FTReminderCategory category) {
    std::optional<SpeechVoice> voice;
    const auto provider = demoReminderProvider(voice);
    QStringList texts;
    // Each format choice is described by the demo provider for this category, in the reminder
    // language.
    for (const uint64_t format : reminderFormatChoices())
        texts.append(provider->displayStringForReminderFormat(format, category, false));
    const bool initial = category == FTReminderCategoryInitial;
    auto* list = makeChoiceList(initial ? StartingFormatList : InProgressFormatList,
                                rows_.title(initial ? kStartingFormatRow : kInProgressFormatRow),
                                variants(reminderFormatChoices()), texts, {},
                                qlonglong(timerUserDefaults_->reminderFormatForCategory(category)));
    list->sticky = true;
    // All choices but the last go in the first section; with six choices, five go in the first and
    // one in the second.
    list->firstSectionSize = int(reminderFormatChoices().size()) - 1;
    list->footerTextForFirstSection = placeholderExplanation();
    list->footerTextForSecondSection = customizationsShouldMatchLanguage();
    // The detail block is stored on the list, so it holds the defaults and the list only weakly
    // and copies the clock pointer it needs.
    const std::weak_ptr<FTUserDefaults> weakDefaults = timerUserDefaults_;
    QPointer<FTMultipleChoiceController> weakList(list);
    const std::shared_ptr<const Clock> clock = services_.clock;
    list->valueToDetailedTextOverrideBlock = [weakDefaults, weakList, category, clock](
                                                 const QVariant& value,
                                                 FTCellAccessory& accessory) {
        const auto defaults = weakDefaults.lock();
        // Only the custom format gets a detail; other values, or defaults that are gone, return an
        // empty string.
        if (!defaults || value.toULongLong() != FTReminderFormatCustom) return QString();
        showDisclosureUnlessSelected(weakList, value, accessory);
        // The custom format is shown rendered at the current local time.
        return defaults->customReminderFormatDisplayStringForDate(clock->localNow(), category);
    };
    list->reloadData();
    addTryButton(list, initial ? &FTTimerSettingsViewController::playInitialVoiceDemo
                               : &FTTimerSettingsViewController::playGeneralVoiceDemo);
    push(list);
}

void FTTimerSettingsViewController::openEndingList() {
    std::optional<SpeechVoice> voice;
    const auto provider = demoReminderProvider(voice);
    QStringList texts;
    QStringList details;
    for (const uint64_t type : timerEndedReminderTypeChoices()) {
        texts.append(timerEndedReminderTypeName(type));
        details.append(provider->timerEndedReminderToDisplayInReminderLanguageForType(type));
    }
    auto* list = makeChoiceList(EndingList, rows_.title(kEndingRow),
                                variants(timerEndedReminderTypeChoices()), texts, details,
                                qlonglong(timerUserDefaults_->timerEndedReminderType()));
    list->sticky = true;
    // The four fixed types fill the first section; the custom types follow in the second.
    list->firstSectionSize = kFixedEndingTypeCount;
    list->footerTextForSecondSection = customizationsShouldMatchLanguage();
    const std::weak_ptr<FTUserDefaults> weakDefaults = timerUserDefaults_;
    QPointer<FTMultipleChoiceController> weakList(list);
    list->valueToDetailedTextOverrideBlock = [weakDefaults, weakList](const QVariant& value,
                                                                      FTCellAccessory& accessory) {
        const auto defaults = weakDefaults.lock();
        const uint64_t type = value.toULongLong();
        // Only types inside the custom range get a detail and a possible disclosure.
        if (!defaults || type < FTTimerEndedReminderTypeCustomFirst ||
            type > FTTimerEndedReminderTypeCustomLast)
            return QString();
        showDisclosureUnlessSelected(weakList, value, accessory);
        const QString stored =
            defaults->customTimerEndedReminders().value(QString::number(type)).toString();
        return stored.isEmpty()
                   ? localizedString(
                         QStringLiteral("SettingsTimerEndedReminderCustomCellTapToEdit"),
                         QStringLiteral("Tap to edit"))
                   : stored;
    };
    list->reloadData();
    addTryButton(list, &FTTimerSettingsViewController::playTimerEndedReminder);
    push(list);
}

const QStringList& FTTimerSettingsViewController::lazyLanguageCodes() {
    // Computed once per screen; voices added later are not seen until a new screen is made.
    if (!lazyLanguageCodes_) {
        // The empty code, meaning the system setting, is always offered; the set drops duplicate
        // voice languages.
        QSet<QString> codes{QString()};
        if (services_.speechPlatform)
            for (const SpeechVoice& voice : services_.speechPlatform->speechVoices())
                codes.insert(voice.language);
        lazyLanguageCodes_ = sortedVoiceLanguageCodes(codes);
    }
    return *lazyLanguageCodes_;
}

void FTTimerSettingsViewController::openLanguageList() {
    const QString interfaceLanguage = timerUserDefaults_->firstInterfaceLanguage();
    QVariantList values;
    QStringList texts;
    QStringList details;
    for (const QString& code : lazyLanguageCodes()) {
        values.append(code);
        // The system row names the language whose voice the interface language resolves to, in the
        // interface language.
        if (code.isEmpty()) {
            texts.append(text("SettingsVoiceLanguageSystemLanguage", "System Settings"));
            const auto voice = services_.speechPlatform
                                   ? FTReminderProvider::safeVoiceForLanguageCode(
                                         interfaceLanguage, *services_.speechPlatform)
                                   : std::nullopt;
            details.append(voice ? languageName(*timerUserDefaults_, voice->language, interfaceLanguage) : QString());
        } else {
            // Other rows show the language in its own language, with its name in the interface
            // language as detail.
            texts.append(languageName(*timerUserDefaults_, code, code));
            details.append(languageName(*timerUserDefaults_, code, interfaceLanguage));
        }
    }
    auto* list = makeChoiceList(LanguageList, rows_.title(kLanguageRow), values, texts, details,
                                timerUserDefaults_->userPreferredVoiceLanguage());
    push(list);
}

std::optional<SpeechVoice> FTTimerSettingsViewController::currentVoice() const {
    if (!services_.speechPlatform) return std::nullopt;
    // The preferred language is resolved first, then any per-language voice override picks the
    // voice.
    return FTReminderProvider::safeVoiceForLanguageCode(
        timerUserDefaults_->resolveUserPreferredVoiceLanguage(),
        timerUserDefaults_->reminderVoiceOverrides(), *services_.speechPlatform);
}

void FTTimerSettingsViewController::openVoiceList() {
    const auto voice = currentVoice();
    // No current voice or no speech platform means no voice list opens.
    if (!voice || !services_.speechPlatform) return;
    const QList<SpeechVoice> voices =
        voicesOfLanguageSortedByName(services_.speechPlatform->speechVoices(), voice->language);
    // An empty list opens nothing.
    if (voices.isEmpty()) return;
    const bool showIdentifiers = globalUserDefaults_->devModeShowVoiceIDs();
    QVariantList values;
    QStringList texts;
    QStringList details;
    for (const SpeechVoice& v : voices) {
        values.append(v.identifier);
        texts.append(voiceDisplayName(v));
        // Voice identifiers show as details only in developer mode.
        details.append(showIdentifiers ? v.identifier : QString());
    }
    auto* list = makeChoiceList(VoiceList, rows_.title(kVoiceRow), values, texts, details,
                                voice->identifier);
    list->sticky = true;
    // The language is kept on the list so mcc knows which override entry a choice writes.
    list->customObject = voice->language;
    addTryButton(list, &FTTimerSettingsViewController::playGeneralVoiceDemo);
    push(list);
}

void FTTimerSettingsViewController::push(QWidget* page) {
    if (auto* stack = NavigationStack::of(this)) {
        stack->push(page);
        return;
    }
    // Outside a navigation stack (a test, say) the page lives with the screen.
    page->setParent(this, Qt::Window);
    page->show();
}

// Choices coming back -------------------------------------------------------------------------

void FTTimerSettingsViewController::mcc(FTMultipleChoiceController* list, int64_t identifier,
                                        const QVariant& value) {
    // Handled cases fall through to the refresh; an unknown identifier returns without refreshing.
    switch (identifier) {
        case PerSecondList:
            timerUserDefaults_->setPerSecondReminderThreshold(value.toLongLong());
            break;
        case OvertimeList:
            timerUserDefaults_->setOvertimeReminderInterval(value.toLongLong());
            break;
        case SpeedList:
            timerUserDefaults_->setReminderSpeed(value.toULongLong());
            break;
        case StartingFormatList:
        case InProgressFormatList: {
            const FTReminderCategory category = identifier == StartingFormatList
                                                    ? FTReminderCategoryInitial
                                                    : FTReminderCategoryRegular;
            // The format is stored before any editor opens, so choosing custom selects it even if
            // the editor is left unsaved.
            timerUserDefaults_->setReminderFormat(value.toULongLong(), category);
            if (value.toULongLong() == FTReminderFormatCustom) {
                auto* editor = new FTFormatInputViewController(timerUserDefaults_, category,
                                                               services_.speechPlatform);
                editor->setDelegate(this);
                // The editor is pushed onto the list's own stack, above the list; with no stack it
                // is not shown.
                if (auto* stack = NavigationStack::of(list)) stack->push(editor);
            }
            break;
        }
        case EndingList: {
            const uint64_t type = value.toULongLong();
            timerUserDefaults_->setTimerEndedReminderType(type);
            if (type >= FTTimerEndedReminderTypeCustomFirst &&
                type <= FTTimerEndedReminderTypeCustomLast) {
                auto* editor = new FTEndReminderInputViewController(type, timerUserDefaults_,
                                                                    services_.speechPlatform);
                editor->setDelegate(this);
                // As for formats, the custom ending type is stored first and its editor is pushed
                // above the list.
                if (auto* stack = NavigationStack::of(list)) stack->push(editor);
            }
            break;
        }
        case LanguageList:
            timerUserDefaults_->setUserPreferredVoiceLanguage(value.toString());
            break;
        case VoiceList: {
            const QString language = list->customObject.toString();
            // A list without a language writes no override.
            if (language.isEmpty()) break;
            // The whole map is read, changed and written back; one entry per language, so a later
            // choice replaces an earlier one.
            QVariantMap overrides = timerUserDefaults_->reminderVoiceOverrides();
            overrides.insert(language, value.toString());
            timerUserDefaults_->setReminderVoiceOverrides(overrides);
            break;
        }
        default:
            return;
    }
    // Every value detail is refreshed after any handled choice.
    refreshValueCells();
}

void FTTimerSettingsViewController::frequencyConfigDidChangeNumbersTo(const QVariantList&) {
    // Only the frequency row's detail needs refreshing here.
    rows_.refreshDetail(kFrequencyRow);
}

void FTTimerSettingsViewController::formatInputViewControllerDidSaveForCategory(
    FTReminderCategory category) {
    // The category picks which format row to refresh.
    rows_.refreshDetail(category == FTReminderCategoryInitial ? kStartingFormatRow
                                                              : kInProgressFormatRow);
}

void FTTimerSettingsViewController::endRemiderInputViewControllerDidSave() {
    rows_.refreshDetail(kEndingRow);
}

// Switches and number rows --------------------------------------------------------------------

void FTTimerSettingsViewController::initialDelayChanged(bool on) {
    timerUserDefaults_->setEnableInitialDelay(on);
}

void FTTimerSettingsViewController::countUpChanged(bool on) {
    timerUserDefaults_->setCountsUp(on);
}

void FTTimerSettingsViewController::enableEndingVibrationChanged(bool on) {
    timerUserDefaults_->setEnableEndingVibration(on);
}

void FTTimerSettingsViewController::enableEndingFlashlightChanged(bool on) {
    timerUserDefaults_->setEnableEndingFlashlight(on);
}

void FTTimerSettingsViewController::enableAutoRepeatChanged(bool on) {
    timerUserDefaults_->setEnableAutoRepeat(on);
    // The times and wait rows change their enabled state with the switch.
    updateAutoRepeatCells();
}

void FTTimerSettingsViewController::updateAutoRepeatCells() {
    rows_.refreshEnabled();
}

void FTTimerSettingsViewController::cell(FTIntegerInputTableViewCell* cell, int64_t value) {
    // Number edits go to rows_, which applies them through the row's setter.
    rows_.numberEdited(cell, value);
}

void FTTimerSettingsViewController::cellDidFinishEditing(FTIntegerInputTableViewCell* cell) {
    rows_.numberEditingFinished(cell);
}

// Samples -------------------------------------------------------------------------------------

std::shared_ptr<const FTReminderProvider> FTTimerSettingsViewController::demoReminderProvider(
    std::optional<SpeechVoice>& voice) {
    // The voice is written to the caller's variable so samples speak with the same voice the
    // provider was built for.
    voice = currentVoice();
    const QString language = voice ? voice->language : QStringLiteral("en");
    // The cached provider is replaced only when there is none or the language has changed.
    if (!demoReminderProvider_ || language != demoReminderProviderLanguage_) {
        demoReminderProvider_ = FTReminderProvider::initWithDefaults(timerUserDefaults_, timerUUID_,
                                                                     language, analytics());
        demoReminderProviderLanguage_ = language;
    }
    return demoReminderProvider_;
}

void FTTimerSettingsViewController::playVoiceDemoForRemindingPointType(FTRemindingPointType type) {
    std::optional<SpeechVoice> voice;
    const auto provider = demoReminderProvider(voice);
    // The sample announces 1425 seconds remaining, i.e. 23 minutes 45 seconds, for the given
    // reminding point.
    const FTReminder reminder = provider->reminderForTimeRemaining(kDemoDisplayTime, type);
    playDemoUtterance(FTVoiceModel::utteranceWithText(reminder.spokenText, kDemoDisplayTime, voice,
                                                      *timerUserDefaults_, *globalUserDefaults_),
                      false);
}

void FTTimerSettingsViewController::playTimerEndedReminder() {
    std::optional<SpeechVoice> voice = currentVoice();
    // A new provider is built for each ending sample instead of using the cached one.
    const auto provider = FTReminderProvider::initWithDefaults(
        timerUserDefaults_, timerUUID_, voice ? voice->language : QStringLiteral("en"),
        analytics());
    // Zero time remaining with a regular point gives the ending reminder.
    const FTReminder reminder = provider->reminderForTimeRemaining(0, FTRemindingPointTypeRegular);
    // The ringing sound plays first; spoken text, when there is any, follows.
    if (reminder.playsRingingSound) playDemoUtterance(nullptr, true);
    if (!reminder.spokenText.isEmpty())
        playDemoUtterance(
            FTVoiceModel::utteranceWithText(reminder.spokenText, 0, voice, *timerUserDefaults_,
                                            *globalUserDefaults_),
            false);
}

void FTTimerSettingsViewController::playDemoUtterance(
    const std::shared_ptr<const SpeechUtterance>& utterance, bool ringingSound) {
    // The synthesizer is made on the first sample; without a speech platform there is none.
    if (!demoSynthesizer_ && services_.speechPlatform)
        demoSynthesizer_ = services_.speechPlatform->makeSynthesizer();
    // Any sample still speaking is stopped so samples never overlap.
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
    if (ringingSound) {
        // A ringing request plays the device sound and speaks nothing.
        if (services_.deviceEffects) services_.deviceEffects->playRingingSound();
        return;
    }
    // Nothing is spoken when there is no synthesizer or no utterance.
    if (demoSynthesizer_ && utterance) demoSynthesizer_->speakUtterance(utterance);
}

}  // namespace tarnwick
