#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "device/FTCommonDeps.h"
#include "screens/settings/FTEndReminderInputViewController.h"
#include "screens/settings/FTFormatInputViewController.h"
#include "screens/settings/FTFrequencyConfigViewController.h"
#include "screens/table/FTIntegerInputTableViewCell.h"
#include "screens/FTMultipleChoiceController.h"
#include "voice/FTReminderProvider.h"
#include "screens/table/FTTableRows.h"
#include "screens/table/FTTableViewController.h"
#include "settings/FTUserDefaults.h"

namespace tarnwick {

// Who opened a timer settings screen; it decides which rows exist.
enum FTTimerCategory : int { FTTimerCategoryQuick = 0, FTTimerCategoryAdvanced = 1, FTTimerCategoryChained = 2 };

// The settings screen of one timer: a grouped table over the timer's settings object (the
// global store for the quick timer, else the timer's profile). Rows with a value open a choice
// list or a frequency screen or text editor; switches and number fields write at once; every
// change is written to the settings object the moment it is made, so a running timer hears it
// at its next reminder. The rows are built once at creation (which rows exist depends on the
// category and on timingMode then); afterwards only details, switches and enabled states
// change. Samples ("Try" on the lists) speak on the screen's own synthesizer, never through
// the shared speech queue, and do not keep the process awake. Thread: the GUI thread.
class FTTimerSettingsViewController final : public FTTableViewController,
                                            public FTMultipleChoiceControllerDelegate,
                                            public FTFrequencyConfigDelegate,
                                            public FTFormatInputViewControllerDelegate,
                                            public FTEndReminderInputViewControllerDelegate,
                                            public FTIntegerInputTableViewCellDelegate {
    Q_OBJECT
public:
    // Promotion flags of the rows that may carry a new-feature dot.
    static constexpr uint64_t kVoicePromotionFlag = 1;
    static constexpr uint64_t kEndingPromotionFlag = 8;
    static constexpr uint64_t kInProgressPromotionFlag = 16;

    // Choice-list identifiers, as the lists report back.
    enum ChoiceList : int64_t {
        PerSecondList = 1,
        LanguageList = 2,
        VoiceList = 3,
        SpeedList = 4,
        InProgressFormatList = 5,
        StartingFormatList = 6,
        EndingList = 7,
        OvertimeList = 8,
    };

    // The sections whose row taps are dispatched by row index; they are always shown, in this order.
    enum TappableSection : int { WhenToRemindSection = 0, ReminderContentsSection = 1, HowToRemindSection = 2 };

    // Tags of the auto-repeat number fields.
    enum AutoRepeatFieldTag : int { AutoRepeatTimesTag = 1, AutoRepeatWaitTag = 2 };

    // `timerUUID` empty for the quick timer. `services` gives the speech platform, the effects
    // (ringing sound, whether there is a torch), analytics and the clock; analytics and the
    // clock must be given (the screen reads the time only from that clock).
    FTTimerSettingsViewController(std::shared_ptr<FTUserDefaults> globalUserDefaults, FTTimerCategory timerCategory,
                                  std::shared_ptr<FTUserDefaults> timerUserDefaults, const QString& timerUUID,
                                  const FTCommonDeps& services, QWidget* parent = nullptr);
    ~FTTimerSettingsViewController() override;

    FTTimerCategory timerCategory() const { return timerCategory_; }
    const std::shared_ptr<FTUserDefaults>& timerUserDefaults() const { return timerUserDefaults_; }

    // Row taps of the first three sections, by row index: each runs that row's action.
    void handleCellSelectionInSectionWhenToRemind(int row);
    void handleCellSelectionInSectionReminderContents(int row);
    void handleCellSelectionInSectionHowToRemind(int row);

    // Switches.
    void initialDelayChanged(bool on);
    void countUpChanged(bool on);
    void enableEndingVibrationChanged(bool on);
    void enableEndingFlashlightChanged(bool on);
    void enableAutoRepeatChanged(bool on);
    // Enables the two number rows while auto repeat is on.
    void updateAutoRepeatCells();

    // Samples.
    void playGeneralVoiceDemo() { playVoiceDemoForRemindingPointType(FTRemindingPointTypeRegular); }
    void playInitialVoiceDemo() { playVoiceDemoForRemindingPointType(FTRemindingPointTypeInitial); }
    // The reminder for 23:45 remaining (1425 s) of `type`, as a running timer would say it.
    void playVoiceDemoForRemindingPointType(FTRemindingPointType type);
    // The end announcement, or the ringing sound for that end type.
    void playTimerEndedReminder();
    // Stops the sample still sounding, then rings or speaks `utterance`.
    void playDemoUtterance(const std::shared_ptr<const SpeechUtterance>& utterance, bool ringingSound);
    // The provider for samples and format pictures in the language of the voice the edited
    // settings pick; `voice` gets that voice.
    std::shared_ptr<const FTReminderProvider> demoReminderProvider(std::optional<SpeechVoice>& voice);

    // FTMultipleChoiceControllerDelegate
    void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier, const QVariant& didChangeTo) override;
    // FTFrequencyConfigDelegate
    void frequencyConfigDidChangeNumbersTo(const QVariantList& numbers) override;
    // FTFormatInputViewControllerDelegate
    void formatInputViewControllerDidSaveForCategory(FTReminderCategory category) override;
    // FTEndReminderInputViewControllerDelegate
    void endRemiderInputViewControllerDidSave() override;
    // FTIntegerInputTableViewCellDelegate
    void cell(FTIntegerInputTableViewCell* cell, int64_t willChangeTextFieldValueTo) override;
    void cellDidFinishEditing(FTIntegerInputTableViewCell* cell) override;

    // NavigationPage: every value row is read again when the screen is back on top.
    void pageDidAppear() override;

private:
    // The rows of every section, in order, with what they show and do.
    QList<FTTableRowSection> describeSections();
    void generateSectionCells();
    // A switch showing `isOn` of the edited settings; a flip calls `changed`.
    FTTableRow switchRow(const QString& objectName, const QString& title, const QString& switchName,
                         bool (FTUserDefaults::*isOn)() const, void (FTTimerSettingsViewController::*changed)(bool));
    // `row` with the new-feature dot of `flag`; a tap on it marks the feature seen.
    FTTableRow promoted(FTTableRow row, uint64_t flag);
    void refreshValueCells();
    bool isPromoted(uint64_t flag) const;
    void didTapPromotedCell(const QString& objectName, uint64_t flag);
    void openSpeedList();

    // The choice lists.
    FTMultipleChoiceController* makeChoiceList(ChoiceList identifier, const QString& title, const QVariantList& values,
                                               const QStringList& texts, const QStringList& details,
                                               const QVariant& selected);
    // A closing list of numbers shown with `textOf`, with a footer.
    void openNumberList(ChoiceList identifier, const QString& title, const QList<int64_t>& choices,
                        QString (*textOf)(int64_t), int64_t selected, const QString& footer);
    void addTryButton(FTMultipleChoiceController* list, void (FTTimerSettingsViewController::*sample)());
    void openFormatList(FTReminderCategory category);
    void openEndingList();
    void openLanguageList();
    void openVoiceList();
    void push(QWidget* page);
    const QStringList& lazyLanguageCodes();
    std::optional<SpeechVoice> currentVoice() const;
    QString formatPicture(FTReminderCategory category);
    QString placeholderExplanation() const;
    QString customizationsShouldMatchLanguage() const;
    QDateTime now() const;
    FTAnalytics& analytics() const;

    const FTTimerCategory timerCategory_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const std::shared_ptr<FTUserDefaults> timerUserDefaults_;
    const QString timerUUID_;
    const FTCommonDeps services_;

    FTTableRows rows_;

    std::optional<QStringList> lazyLanguageCodes_;
    std::shared_ptr<SpeechSynthesizer> demoSynthesizer_;
    std::shared_ptr<const FTReminderProvider> demoReminderProvider_;
    QString demoReminderProviderLanguage_;
};

}  // namespace tarnwick
