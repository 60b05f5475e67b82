#include "FTTimerSettingsViewController.h"

#include <QAction>
#include <QLineEdit>
#include <QSet>

#include "Controls.h"
#include "FTDialRules.h"
#include "FTTimerSettingsTexts.h"
#include "FTVoiceModel.h"
#include "LanguageDisplayNames.h"
#include "Localization.h"
#include "ReminderText.h"
#include "SettingsPresets.h"
#include "TemplateFormat.h"
#include "VoiceLanguageNames.h"

namespace tarnwick {

namespace {

// The time the samples announce: 23 minutes 45 seconds remaining.
constexpr int32_t kDemoDisplayTime = 1425;
// Symbols of the format pictures.
const QString kRemainingTimeSymbol = QStringLiteral("⏲");
const QString kTimerNameSymbol = QStringLiteral("🔠");

QString text(const char* key, const char* englishDefault) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(englishDefault));
}

// Choice values as the lists take them.
template <class Number>
QVariantList variants(const QList<Number>& numbers) {
    QVariantList result;
    for (const Number n : numbers) result.append(QVariant::fromValue(qlonglong(n)));
    return result;
}

// The custom row of a format or ending list leads on to its editor while another row is chosen.
void showDisclosureUnlessSelected(const QPointer<FTMultipleChoiceController>& list,
                                  const QVariant& value, FTCellAccessory& accessory) {
    if (list && !FTMultipleChoiceController::valuesEqual(list->selectedValue(), value))
        accessory = FTCellAccessory::DisclosureIndicator;
}

QString languageName(const QString& code, const QString& displayLanguage) {
    const auto names = FTUserDefaults::languageDisplayNames();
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
    generateSectionCells();
    updateAutoRepeatCells();
}

FTTimerSettingsViewController::~FTTimerSettingsViewController() {
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
}

QDateTime FTTimerSettingsViewController::now() const {
    return services_.clock->localNow();
}

FTAnalytics& FTTimerSettingsViewController::analytics() const {
    return *services_.analytics;
}

// Building the rows ------------------------------------------------------------------------------

FTTableViewCell* FTTimerSettingsViewController::valueCell(const QString& objectName,
                                                          const QString& title,
                                                          std::function<void()> action) {
    auto* cell = new FTTableViewCell(FTTableViewCellStyle::Value1, std::move(action));
    cell->setObjectName(objectName);
    cell->setTitle(title);
    cell->setAccessory(FTCellAccessory::DisclosureIndicator);
    return cell;
}

FTTableViewCell* FTTimerSettingsViewController::switchCell(
    const QString& objectName, const QString& title, const QString& switchName, bool on,
    void (FTTimerSettingsViewController::*changed)(bool)) {
    auto* cell = new FTTableViewCell(FTTableViewCellStyle::Default);
    cell->setObjectName(objectName);
    cell->setTitle(title);
    auto* control = new SwitchControl;
    control->setObjectName(switchName);
    control->setAccessibleName(cell->title());
    control->setChecked(on);
    connect(control, &QAbstractButton::toggled, this,
            [this, changed](bool checked) { (this->*changed)(checked); });
    cell->setAccessoryWidget(control);
    return cell;
}

void FTTimerSettingsViewController::generateSectionCells() {
    const bool quick = timerCategory_ == FTTimerCategoryQuick;
    const bool byDuration = timerUserDefaults_->timingMode() == 0;
    QList<FTTableViewSection> sections;

    // When to remind.
    FTTableViewSection whenToRemind;
    whenToRemind.header = text("SettingsSectionHeaderWhenToRemind", "Voice Reminder Schedule");
    frequencyCell_ = valueCell(QStringLiteral("frequency"), reminderFrequencyTitle(),
                               [this] { handleCellSelectionInSectionWhenToRemind(0); });
    perSecondCell_ = valueCell(QStringLiteral("per_second"),
                               text("SettingsPerSecondReminders", "Per-Second Countdown"),
                               [this] { handleCellSelectionInSectionWhenToRemind(1); });
    overtimeCell_ =
        valueCell(QStringLiteral("overtime"),
                  text("SettingsCellKeepRemindingOvertime", "Keep Reminding After Time's Up"),
                  [this] { handleCellSelectionInSectionWhenToRemind(2); });
    whenToRemind.cells = {frequencyCell_, perSecondCell_, overtimeCell_};
    if (quick) {
        whenToRemind.cells.append(switchCell(
            QStringLiteral("initial_delay"), text("SettingsInitialDelayTitle", "Initial Delay"),
            QStringLiteral("initial_delay_switch"), timerUserDefaults_->enableInitialDelay(),
            &FTTimerSettingsViewController::initialDelayChanged));
        whenToRemind.footer = text("SettingsInitialDelayExplanation",
                                   "This adds 2 seconds delay before the timer starts.");
    }
    sections.append(whenToRemind);

    // What to remind.
    FTTableViewSection contents;
    contents.header = text("SettingsSectionHeaderWhatToRemind", "Voice Reminder Contents");
    startingFormatCell_ = valueCell(QStringLiteral("starting_format"),
                                    text("SettingsInitialReminderFormat", "Starting"),
                                    [this] { handleCellSelectionInSectionReminderContents(0); });
    inProgressFormatCell_ = valueCell(QStringLiteral("in_progress_format"),
                                      text("SettingsReminderFormat", "In-Progress"),
                                      [this] { handleCellSelectionInSectionReminderContents(1); });
    endingCell_ =
        valueCell(QStringLiteral("ending"), text("SettingsTimerEndedReminderTitle", "Ending"),
                  [this] { handleCellSelectionInSectionReminderContents(2); });
    showBadgeIfPromoted(inProgressFormatCell_, kInProgressPromotionFlag);
    showBadgeIfPromoted(endingCell_, kEndingPromotionFlag);
    contents.cells = {startingFormatCell_, inProgressFormatCell_, endingCell_};
    sections.append(contents);

    // How to remind.
    FTTableViewSection style;
    style.header = text("SettingsSectionHeaderHowToRemind", "Voice Reminder Style");
    languageCell_ =
        valueCell(QStringLiteral("language"), text("SettingsReminderLanguageTitle", "Language"),
                  [this] { handleCellSelectionInSectionHowToRemind(0); });
    voiceCell_ = valueCell(QStringLiteral("voice"), text("SettingsReminderVoiceTitle", "Voice"),
                           [this] { handleCellSelectionInSectionHowToRemind(1); });
    speedCell_ = valueCell(QStringLiteral("speed"), text("SettingsReminderSpeedTitle", "Speed"),
                           [this] { handleCellSelectionInSectionHowToRemind(2); });
    showBadgeIfPromoted(voiceCell_, kVoicePromotionFlag);
    style.cells = {languageCell_, voiceCell_, speedCell_};
    if (!quick)
        style.cells.append(
            switchCell(QStringLiteral("count_up"), text("SettingsCountUp", "Count Upwards"),
                       QStringLiteral("count_up_switch"), timerUserDefaults_->countsUp(),
                       &FTTimerSettingsViewController::countUpChanged));
    sections.append(style);

    // Other ending signals.
    FTTableViewSection signalsSection;
    signalsSection.header = text("SettingsOtherEndingSignals", "Other Ending Signals");
    signalsSection.cells.append(
        switchCell(QStringLiteral("vibration"), text("SettingsEndingSignalVibration", "Vibration"),
                   QStringLiteral("vibration_switch"), timerUserDefaults_->enableEndingVibration(),
                   &FTTimerSettingsViewController::enableEndingVibrationChanged));
    if (services_.deviceEffects && services_.deviceEffects->hasTorch()) {
        signalsSection.cells.append(switchCell(
            QStringLiteral("flashlight"), text("SettingsEndingSignalFlashlight", "Flashlight"),
            QStringLiteral("flashlight_switch"), timerUserDefaults_->enableEndingFlashlight(),
            &FTTimerSettingsViewController::enableEndingFlashlightChanged));
        signalsSection.footer =
            text("SettingsEndingSignalFlashlightExplanation",
                 "Flashlight requires \"Prevent Screen Lock\" in app settings to be turned on.");
    }
    sections.append(signalsSection);

    // Auto repeat, for a timer set by duration.
    if (byDuration) {
        FTTableViewSection autoRepeat;
        autoRepeat.header = text("SettingsSectionHeaderAutoRepeat", "Auto Repeat");
        FTTableViewCell* enable =
            switchCell(QStringLiteral("auto_repeat"),
                       text("SettingsCellAutoRepeatEnable", "Enable Auto Repeat"),
                       QStringLiteral("auto_repeat_switch"), timerUserDefaults_->enableAutoRepeat(),
                       &FTTimerSettingsViewController::enableAutoRepeatChanged);
        autoRepeatSwitch_ = static_cast<SwitchControl*>(enable->accessoryWidget());
        autoRepeatTimesCell_ = new FTIntegerInputTableViewCell(
            text("SettingsCellAutoRepeatTimes", "Total Repeating Cycles"), 1, this);
        autoRepeatTimesCell_->setObjectName(QStringLiteral("auto_repeat_times"));
        autoRepeatTimesCell_->setValue(timerUserDefaults_->autoRepeatTotalCycles());
        autoRepeatWaitCell_ = new FTIntegerInputTableViewCell(
            text("SettingsCellAutoRepeatWaitTime", "Seconds Between Repeats"), 2, this);
        autoRepeatWaitCell_->setObjectName(QStringLiteral("auto_repeat_wait"));
        autoRepeatWaitCell_->setValue(timerUserDefaults_->secondsBetweenAutoRepeats());
        autoRepeat.cells = {enable, autoRepeatTimesCell_, autoRepeatWaitCell_};
        sections.append(autoRepeat);
    }

    // Tips, for the quick timer set by duration.
    if (quick && byDuration) {
        FTTableViewSection tips;
        tips.header = text("SettingsSectionHeaderHints", "Tips");
        auto* hint = new FTTableViewCell(FTTableViewCellStyle::Subtitle);
        hint->setObjectName(QStringLiteral("tips"));
        hint->setTitle(text("SettingsHintsButtomCustomizationTitle", "Button Customization"));
        // The desktop build: buttons are held with the mouse.
        hint->setDetailText(text("SettingsHintsButtomCustomizationSubtitleMac",
                                 "Click and hold a shortcut button to edit it."));
        tips.cells = {hint};
        sections.append(tips);
    }

    refreshValueCells();
    setSections(sections);
}

void FTTimerSettingsViewController::refreshValueCells() {
    if (frequencyCell_)
        frequencyCell_->setDetailText(timerUserDefaults_->reminderFrequencyConfigName());
    if (perSecondCell_)
        perSecondCell_->setDetailText(
            perSecondReminderText(timerUserDefaults_->perSecondReminderThreshold()));
    if (overtimeCell_)
        overtimeCell_->setDetailText(
            overtimeReminderIntervalText(timerUserDefaults_->overtimeReminderInterval()));
    if (speedCell_) speedCell_->setDetailText(speechSpeedName(timerUserDefaults_->reminderSpeed()));
    refreshVoiceCells();
    refreshPhraseCells();
    if (autoRepeatTimesCell_ && !autoRepeatTimesCell_->textField()->hasFocus())
        autoRepeatTimesCell_->setValue(timerUserDefaults_->autoRepeatTotalCycles());
    if (autoRepeatWaitCell_ && !autoRepeatWaitCell_->textField()->hasFocus())
        autoRepeatWaitCell_->setValue(timerUserDefaults_->secondsBetweenAutoRepeats());
}

void FTTimerSettingsViewController::refreshVoiceCells() {
    const SpeechPlatform* platform = services_.speechPlatform.get();
    if (languageCell_)
        languageCell_->setDetailText(
            platform ? userPreferredVoiceLanguageName(*timerUserDefaults_, *platform) : QString());
    if (voiceCell_) {
        const auto voice = currentVoice();
        voiceCell_->setDetailText(voice ? voice->name : QString());
    }
}

void FTTimerSettingsViewController::refreshPhraseCells() {
    if (startingFormatCell_)
        startingFormatCell_->setDetailText(formatPicture(FTReminderCategoryInitial));
    if (inProgressFormatCell_)
        inProgressFormatCell_->setDetailText(formatPicture(FTReminderCategoryRegular));
    if (endingCell_)
        endingCell_->setDetailText(
            timerEndedReminderTypeName(timerUserDefaults_->timerEndedReminderType()));
}

QString FTTimerSettingsViewController::formatPicture(FTReminderCategory category) {
    std::optional<SpeechVoice> voice;
    const auto provider = demoReminderProvider(voice);
    return provider->displayStringForReminderFormat(
        timerUserDefaults_->reminderFormatForCategory(category), category, true);
}

void FTTimerSettingsViewController::pageDidAppear() {
    refreshValueCells();
    FTTableViewController::pageDidAppear();
}

// New-feature dots ----------------------------------------------------------------------------

void FTTimerSettingsViewController::showBadgeIfPromoted(FTTableViewCell* cell, uint64_t flag) {
    const double nowSeconds = services_.clock->now();
    cell->setBadgeVisible(
        promotionBadgeVisible(nowSeconds, flag, globalUserDefaults_->promosShown()));
}

void FTTimerSettingsViewController::didTapPromotedCell(FTTableViewCell* cell, uint64_t flag) {
    globalUserDefaults_->setPromosShown(globalUserDefaults_->promosShown() | flag);
    if (cell) cell->setBadgeVisible(false);
}

// Row taps ------------------------------------------------------------------------------------

void FTTimerSettingsViewController::handleCellSelectionInSectionWhenToRemind(int row) {
    switch (row) {
        case 0: {
            auto* screen =
                new FTFrequencyConfigViewController(Style::InsetGrouped, timerUserDefaults_, this);
            push(screen);
            break;
        }
        case 1:
            openNumberList(PerSecondList, perSecondCell_->title(), perSecondReminderChoices(),
                           &perSecondReminderText, timerUserDefaults_->perSecondReminderThreshold(),
                           text("SettingsPersecondCountdownExplanation",
                                "Regardless of reminder frequency settings, per-second countdown "
                                "will start when "
                                "entering the selected range."));
            break;
        case 2:
            openNumberList(
                OvertimeList,
                text("SettingsOvertimeReminderIntervalTitle", "Reminders After Time's Up"),
                overtimeReminderIntervalChoices(), &overtimeReminderIntervalText,
                timerUserDefaults_->overtimeReminderInterval(),
                text("SettingsSectionFooterOvertimeReminders",
                     "If turned on, reminders after time's up will keep going indefinitely until "
                     "stopped."));
            break;
        default:
            break;
    }
}

void FTTimerSettingsViewController::handleCellSelectionInSectionReminderContents(int row) {
    switch (row) {
        case 0:
            openFormatList(FTReminderCategoryInitial);
            break;
        case 1:
            didTapPromotedCell(inProgressFormatCell_, kInProgressPromotionFlag);
            openFormatList(FTReminderCategoryRegular);
            break;
        case 2:
            didTapPromotedCell(endingCell_, kEndingPromotionFlag);
            openEndingList();
            break;
        default:
            break;
    }
}

void FTTimerSettingsViewController::handleCellSelectionInSectionHowToRemind(int row) {
    switch (row) {
        case 0:
            openLanguageList();
            break;
        case 1:
            didTapPromotedCell(voiceCell_, kVoicePromotionFlag);
            openVoiceList();
            break;
        case 2: {
            QVariantList values;
            QStringList texts;
            for (uint64_t speed = 0; speed <= 5; ++speed) {
                values.append(qlonglong(speed));
                texts.append(speechSpeedName(speed));
            }
            auto* list = makeChoiceList(SpeedList, speedCell_->title(), values, texts, {},
                                        qlonglong(timerUserDefaults_->reminderSpeed()));
            list->sticky = true;
            addTryButton(list, &FTTimerSettingsViewController::playGeneralVoiceDemo);
            push(list);
            break;
        }
        default:
            break;
    }
}

// Choice lists --------------------------------------------------------------------------------

FTMultipleChoiceController* FTTimerSettingsViewController::makeChoiceList(
    ChoiceList identifier, const QString& title, const QVariantList& values,
    const QStringList& texts, const QStringList& details, const QVariant& selected) {
    auto* list =
        new FTMultipleChoiceController(FTMultipleChoiceController::Style::InsetGrouped, title,
                                       values, texts, details, selected, false, this);
    list->identifier = identifier;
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
    list->footerTextForFirstSection = footer;
    list->reloadData();
    push(list);
}

void FTTimerSettingsViewController::addTryButton(FTMultipleChoiceController* list,
                                                 void (FTTimerSettingsViewController::*sample)()) {
    auto* tryAction = new QAction(text("SettingsTryVoiceDemoButton", "Try"));
    tryAction->setObjectName(QStringLiteral("try"));
    QPointer<FTTimerSettingsViewController> self(this);
    connect(tryAction, &QAction::triggered, list, [self, sample] {
        if (self) (self.data()->*sample)();
    });
    list->addRightBarAction(tryAction);
}

QString FTTimerSettingsViewController::placeholderExplanation() const {
    return formatTemplate(
        text("SettingsReminderFormatPlaceholderExplanationTemplate3",
             "%1$@ represents the remaining time. %2$@ represents the clock time. %3$@ represents "
             "the timer name."),
        QStringList{kRemainingTimeSymbol, clockFaceEmoji(now().time()), kTimerNameSymbol});
}

QString FTTimerSettingsViewController::customizationsShouldMatchLanguage() const {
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
    for (const uint64_t format : reminderFormatChoices())
        texts.append(provider->displayStringForReminderFormat(format, category, false));
    const bool initial = category == FTReminderCategoryInitial;
    FTTableViewCell* row = initial ? startingFormatCell_ : inProgressFormatCell_;
    auto* list =
        makeChoiceList(initial ? StartingFormatList : InProgressFormatList,
                       row ? row->title() : QString(), variants(reminderFormatChoices()), texts, {},
                       qlonglong(timerUserDefaults_->reminderFormatForCategory(category)));
    list->sticky = true;
    list->firstSectionSize = int(reminderFormatChoices().size()) - 1;
    list->footerTextForFirstSection = placeholderExplanation();
    list->footerTextForSecondSection = customizationsShouldMatchLanguage();
    const std::weak_ptr<FTUserDefaults> weakDefaults = timerUserDefaults_;
    QPointer<FTMultipleChoiceController> weakList(list);
    const std::shared_ptr<const Clock> clock = services_.clock;
    list->valueToDetailedTextOverrideBlock = [weakDefaults, weakList, category, clock](
                                                 const QVariant& value,
                                                 FTCellAccessory& accessory) {
        const auto defaults = weakDefaults.lock();
        if (!defaults || value.toULongLong() != FTReminderFormatCustom) return QString();
        showDisclosureUnlessSelected(weakList, value, accessory);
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
    auto* list = makeChoiceList(EndingList, endingCell_ ? endingCell_->title() : QString(),
                                variants(timerEndedReminderTypeChoices()), texts, details,
                                qlonglong(timerUserDefaults_->timerEndedReminderType()));
    list->sticky = true;
    list->firstSectionSize = 4;
    list->footerTextForSecondSection = customizationsShouldMatchLanguage();
    const std::weak_ptr<FTUserDefaults> weakDefaults = timerUserDefaults_;
    QPointer<FTMultipleChoiceController> weakList(list);
    list->valueToDetailedTextOverrideBlock = [weakDefaults, weakList](const QVariant& value,
                                                                      FTCellAccessory& accessory) {
        const auto defaults = weakDefaults.lock();
        const uint64_t type = value.toULongLong();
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
    if (!lazyLanguageCodes_) {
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
        if (code.isEmpty()) {
            texts.append(text("SettingsVoiceLanguageSystemLanguage", "System Settings"));
            const auto voice = services_.speechPlatform
                                   ? FTReminderProvider::safeVoiceForLanguageCode(
                                         interfaceLanguage, *services_.speechPlatform)
                                   : std::nullopt;
            details.append(voice ? languageName(voice->language, interfaceLanguage) : QString());
        } else {
            texts.append(languageName(code, code));
            details.append(languageName(code, interfaceLanguage));
        }
    }
    auto* list =
        makeChoiceList(LanguageList, languageCell_ ? languageCell_->title() : QString(), values,
                       texts, details, timerUserDefaults_->userPreferredVoiceLanguage());
    push(list);
}

std::optional<SpeechVoice> FTTimerSettingsViewController::currentVoice() const {
    if (!services_.speechPlatform) return std::nullopt;
    return FTReminderProvider::safeVoiceForLanguageCode(
        timerUserDefaults_->resolveUserPreferredVoiceLanguage(),
        timerUserDefaults_->reminderVoiceOverrides(), *services_.speechPlatform);
}

void FTTimerSettingsViewController::openVoiceList() {
    const auto voice = currentVoice();
    if (!voice || !services_.speechPlatform) return;
    const QList<SpeechVoice> voices =
        voicesOfLanguageSortedByName(services_.speechPlatform->speechVoices(), voice->language);
    if (voices.isEmpty()) return;
    const bool showIdentifiers = globalUserDefaults_->devModeShowVoiceIDs();
    QVariantList values;
    QStringList texts;
    QStringList details;
    for (const SpeechVoice& v : voices) {
        values.append(v.identifier);
        texts.append(voiceDisplayName(v));
        details.append(showIdentifiers ? v.identifier : QString());
    }
    auto* list = makeChoiceList(VoiceList, voiceCell_ ? voiceCell_->title() : QString(), values,
                                texts, details, voice->identifier);
    list->sticky = true;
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
            timerUserDefaults_->setReminderFormat(value.toULongLong(), category);
            if (value.toULongLong() == FTReminderFormatCustom) {
                auto* editor = new FTFormatInputViewController(timerUserDefaults_, category,
                                                               services_.speechPlatform);
                editor->setDelegate(this);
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
                if (auto* stack = NavigationStack::of(list)) stack->push(editor);
            }
            break;
        }
        case LanguageList:
            timerUserDefaults_->setUserPreferredVoiceLanguage(value.toString());
            break;
        case VoiceList: {
            const QString language = list->customObject.toString();
            if (language.isEmpty()) break;
            QVariantMap overrides = timerUserDefaults_->reminderVoiceOverrides();
            overrides.insert(language, value.toString());
            timerUserDefaults_->setReminderVoiceOverrides(overrides);
            break;
        }
        default:
            return;
    }
    refreshValueCells();
}

void FTTimerSettingsViewController::frequencyConfigDidChangeNumbersTo(const QVariantList&) {
    if (frequencyCell_)
        frequencyCell_->setDetailText(timerUserDefaults_->reminderFrequencyConfigName());
}

void FTTimerSettingsViewController::formatInputViewControllerDidSaveForCategory(
    FTReminderCategory category) {
    FTTableViewCell* row =
        category == FTReminderCategoryInitial ? startingFormatCell_ : inProgressFormatCell_;
    if (row) row->setDetailText(formatPicture(category));
}

void FTTimerSettingsViewController::endRemiderInputViewControllerDidSave() {
    if (endingCell_)
        endingCell_->setDetailText(
            timerEndedReminderTypeName(timerUserDefaults_->timerEndedReminderType()));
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
    updateAutoRepeatCells();
}

void FTTimerSettingsViewController::updateAutoRepeatCells() {
    const bool on = timerUserDefaults_->enableAutoRepeat();
    if (autoRepeatTimesCell_) autoRepeatTimesCell_->setEnabled(on);
    if (autoRepeatWaitCell_) autoRepeatWaitCell_->setEnabled(on);
}

void FTTimerSettingsViewController::cell(FTIntegerInputTableViewCell* cell, int64_t value) {
    if (cell->tag() == 1) timerUserDefaults_->setAutoRepeatTotalCycles(value < 2 ? 1 : value);
    if (cell->tag() == 2) timerUserDefaults_->setSecondsBetweenAutoRepeats(value);
}

void FTTimerSettingsViewController::cellDidFinishEditing(FTIntegerInputTableViewCell* cell) {
    if (cell->tag() == 1) cell->setValue(timerUserDefaults_->autoRepeatTotalCycles());
    if (cell->tag() == 2) cell->setValue(timerUserDefaults_->secondsBetweenAutoRepeats());
}

// Samples -------------------------------------------------------------------------------------

std::shared_ptr<const FTReminderProvider> FTTimerSettingsViewController::demoReminderProvider(
    std::optional<SpeechVoice>& voice) {
    voice = currentVoice();
    const QString language = voice ? voice->language : QStringLiteral("en");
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
    const FTReminder reminder = provider->reminderForTimeRemaining(kDemoDisplayTime, type);
    playDemoUtterance(FTVoiceModel::utteranceWithText(reminder.spokenText, kDemoDisplayTime, voice,
                                                      *timerUserDefaults_, *globalUserDefaults_),
                      false);
}

void FTTimerSettingsViewController::playTimerEndedReminder() {
    std::optional<SpeechVoice> voice = currentVoice();
    const auto provider = FTReminderProvider::initWithDefaults(
        timerUserDefaults_, timerUUID_, voice ? voice->language : QStringLiteral("en"),
        analytics());
    const FTReminder reminder = provider->reminderForTimeRemaining(0, FTRemindingPointTypeRegular);
    if (reminder.playsRingingSound) playDemoUtterance(nullptr, true);
    if (!reminder.spokenText.isEmpty())
        playDemoUtterance(
            FTVoiceModel::utteranceWithText(reminder.spokenText, 0, voice, *timerUserDefaults_,
                                            *globalUserDefaults_),
            false);
}

void FTTimerSettingsViewController::playDemoUtterance(
    const std::shared_ptr<const SpeechUtterance>& utterance, bool ringingSound) {
    if (!demoSynthesizer_ && services_.speechPlatform)
        demoSynthesizer_ = services_.speechPlatform->makeSynthesizer();
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
    if (ringingSound) {
        if (services_.deviceEffects) services_.deviceEffects->playRingingSound();
        return;
    }
    if (demoSynthesizer_ && utterance) demoSynthesizer_->speakUtterance(utterance);
}

}  // namespace tarnwick
