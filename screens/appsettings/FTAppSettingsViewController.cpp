/*
 * Builds the grouped settings screen from row descriptions. rows_ turns the sections from
 * describeSections into cells and later refreshes each row's detail by its object name. Value rows
 * open an FTMultipleChoiceController pushed onto the navigation stack. The choice made there comes
 * back through mcc, which uses the list's identifier to store the setting and refresh its row.
 * Switch rows write straight to the global FTUserDefaults, except the authentication switch, which
 * must pass a device-owner check first. Other parts listen to the live count of active timers, ask
 * for location permission, play a voice-volume sample, build the feedback mail, open help, and
 * draw the tab's gear icon.
 */
#include "screens/appsettings/FTAppSettingsViewController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "core/StringTable.h"
#include "core/TemplateFormat.h"
#include "screens/NavigationStack.h"
#include "screens/appsettings/FTDevSettingsViewController.h"
#include "screens/appsettings/FTHelpPage.h"
#include "screens/appsettings/logic/FTAppSettingsTexts.h"

namespace tarnwick {

namespace {

// Object names of the rows the screen refreshes, and of their switches.
const QString kDucksRow = QStringLiteral("ducks_other_app_volume");
// Voice volume row; the constants below name the other rows that refresh themselves or that other
// code looks up with rows_.cell or rows_.title.
const QString kVolumeRow = QStringLiteral("voice_volume");
const QString kLocationRow = QStringLiteral("location_service_usage");
const QString kPauseRow = QStringLiteral("pause_all_timers");
const QString kAuthenticationRow = QStringLiteral("requires_authentication");
const QString kThemeRow = QStringLiteral("theme");
const QString kInterfaceLanguageRow = QStringLiteral("interface_language");
const QString kVersionRow = QStringLiteral("version");

// The click that finds the count above this unlocks the developer screen: the eleventh.
constexpr int32_t kVersionTapsBeforeUnlock = 9;

// The key is read as Latin-1 and the English text as UTF-8. Both are passed to localizedString,
// with the English text as the default.
QString text(const char* key, const char* englishDefault) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(englishDefault));
}

// Values are stored as qulonglong so that mcc reads them back with toULongLong unchanged.
QVariantList numberValues(const QList<uint64_t>& numbers) {
    QVariantList values;
    for (const uint64_t n : numbers) values.append(qulonglong(n));
    return values;
}

// The machine, as the feedback mail names it: its maker and model where the firmware tells
// them, else the processor architecture.
QString deviceModel() {
    // A file that cannot be opened gives an empty string, not an error.
    const auto read = [](const char* path) {
        QFile file(QString::fromLatin1(path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };
    // Trimming after the join removes the space left when one half is missing. If both are missing
    // the result is empty, and the architecture is used instead.
    const QString model = (read("/sys/devices/virtual/dmi/id/sys_vendor") + QLatin1Char(' ') +
                           read("/sys/devices/virtual/dmi/id/product_name"))
                              .trimmed();
    return model.isEmpty() ? QSysInfo::currentCpuArchitecture() : model;
}

}  // namespace

// Hears the screen's location manager (held weakly by it) for the screen.
class FTAppSettingsViewController::LocationDelegate final : public LocationProviderDelegate {
public:
    // screen_ is a QPointer, so a callback that arrives after the screen is gone does nothing.
    explicit LocationDelegate(FTAppSettingsViewController* screen) : screen_(screen) {}
    // Location fixes are ignored. Only changes of authorization matter here, because they change
    // the effective value shown in the location row.
    void locationManager(LocationProvider&, const std::vector<LocationFix>&) override {}
    void locationManagerDidChangeAuthorization(LocationProvider&) override {
        if (screen_) screen_->rows_.refreshDetail(kLocationRow);
    }

private:
    QPointer<FTAppSettingsViewController> screen_;
};

FTAppSettingsViewController::FTAppSettingsViewController(const FTCommonDeps& commonDeps,
                                                         FTAppSettingsEnvironment environment, QWidget* parent)
    : FTTableViewController(Style::Grouped, parent),
      commonDeps_(commonDeps),
      globalUserDefaults_(commonDeps.globalUserDefaults),
      environment_(std::move(environment)) {
    setObjectName(QStringLiteral("app_settings"));
    setWindowTitle(text("SettingsTitle", "Settings"));
    // The version row exists only after build, so refreshVersionRow must come after it.
    setSections(rows_.build(describeSections(), nullptr));
    refreshVersionRow();
    // The count is live: every change of any timer's state shows at once.
    subscriptions_.add(environment_.totalActiveTimerCount.subscribe([this](const int64_t& count) {
        // The count is cached for the pause row's detail, which is recomputed from
        // activeTimerCount_ on refresh.
        activeTimerCount_ = count;
        rows_.refreshDetail(kPauseRow);
    }));
}

FTAppSettingsViewController::~FTAppSettingsViewController() {
    // Subscriptions are cleared first so the count callback, which captures this, can no longer
    // run on a half-destroyed screen. Then any sample in progress is stopped.
    subscriptions_.clear();
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
}

// Rows ----------------------------------------------------------------------------------------

FTTableRow FTAppSettingsViewController::globalSwitch(const QString& objectName, const QString& title,
                                                     bool (FTUserDefaults::*isOn)() const,
                                                     void (FTUserDefaults::*setOn)(bool)) {
    // Both lambdas hold their own shared_ptr, so the settings object lives as long as the row
    // does. Each switch's object name is the row name plus "_switch".
    const std::shared_ptr<FTUserDefaults> settings = globalUserDefaults_;
    return switchTableRow(
        objectName, title, objectName + QStringLiteral("_switch"), [settings, isOn] { return (settings.get()->*isOn)(); },
        [settings, setOn](bool on) { (settings.get()->*setOn)(on); });
}

QList<FTTableRowSection> FTAppSettingsViewController::describeSections() {
    const std::shared_ptr<FTUserDefaults> settings = globalUserDefaults_;

    FTTableRowSection screenLock;
    FTTableRow preventLock = globalSwitch(QStringLiteral("prevent_screen_lock"),
                                          text("SettingsCellPreventScreenAutoLock", "Prevent Screen Auto-Lock"),
                                          &FTUserDefaults::keepScreenOnDuringCountdown,
                                          &FTUserDefaults::setKeepScreenOnDuringCountdown);
    // Footers belong to a row and show under its section.
    preventLock.sectionFooter = text("SettingsPreventScreenLockFooter",
                                     "Timers will prevent the screen from locking automatically. Note that voice "
                                     "reminders still work even if the screen is locked.");
    screenLock.rows = {preventLock};

    FTTableRowSection systemBehavior;
    FTTableRow ducks = valueTableRow(
        kDucksRow, text("SettingsCellDucksOtherAppVolume", "Reduce Other App Volume"),
        [settings] { return ducksOtherAppVolumeName(settings->ducksOtherAppVolume()); },
        [this] { openDucksOtherAppVolumeList(); });
    ducks.sectionFooter = text("SettingsSectionFooterSystemBehavior", "The above settings apply only when a timer is active.");
    systemBehavior.rows = {
        ducks,
        valueTableRow(
            kVolumeRow, text("SettingsVoiceVolume", "Voice Volume"),
            [settings] { return voiceVolumeText(settings->voiceVolumePercentage()); }, [this] { openVoiceVolumeList(); }),
        globalSwitch(QStringLiteral("avoid_overlapping_voices"),
                     text("SettingsAvoidOverlappingVoices", "Avoid Overlapping Voices"),
                     &FTUserDefaults::avoidOverlappingVoices, &FTUserDefaults::setAvoidOverlappingVoices),
        globalSwitch(QStringLiteral("play_ticking_sound"), text("SettingsPlayTickingSound", "Play Ticking Sound"),
                     &FTUserDefaults::playTickingSound, &FTUserDefaults::setPlayTickingSound),
    };

    FTTableRowSection location;
    // Visibility is checked when the table asks, so the location section is shown only while the
    // environment allows location use.
    location.visible = [this] { return environment_.allowsLocationServiceUsage; };
    FTTableRow usage = valueTableRow(
        kLocationRow, text("SettingsLocationServiceUsageTitle", "Location Service Usage"),
        // The effective value: "None" while the desktop refuses location, whatever is stored.
        [settings] { return locationServiceUsageName(settings->permittedLocationServiceUsage()); },
        [this] { openLocationServiceUsageList(); });
    usage.sectionFooter = text("SettingsLocationServiceUsageFooter",
                               "Location data never leaves your device, regardless of which option is selected.");
    location.rows = {usage};

    FTTableRowSection timers;
    timers.rows = {
        globalSwitch(QStringLiteral("show_active_timer_count"), text("SettingsShowActiveTimerCount", "Show Active Timer Count"),
                     &FTUserDefaults::showsTimerCountAsBadge, &FTUserDefaults::setShowsTimerCountAsBadge),
        actionTableRow(
            kPauseRow, text("PauseAllTimersTitle", "Pause All Timers"), FTCellTint::Purple, [this] { confirmPauseAllTimers(); },
            [this] { return pauseAllTimersCountText(activeTimerCount_); }),
    };

    FTTableRowSection appearance;
    FTTableRow authentication = switchTableRow(
        kAuthenticationRow, text("EnableTouchIDOrFaceID", "Enable TouchID or FaceID"),
        kAuthenticationRow + QStringLiteral("_switch"), [settings] { return settings->requiresAuthentication(); },
        [this](bool on) { requiresAuthenticationChanged(on); });
    // The row appears only when an authenticator exists and says it can evaluate its policy.
    authentication.visible = [this] {
        return environment_.authentication && environment_.authentication->canEvaluatePolicy();
    };
    appearance.rows = {
        authentication,
        valueTableRow(
            kThemeRow, text("SettingsCellThemeTitle", "Theme"), [settings] { return themeName(settings->theme()); },
            [this] { openThemeList(); }),
        valueTableRow(
            kInterfaceLanguageRow, text("SettingsChangeInterfaceLanguage", "Change Interface Language"),
            [settings] {
                // An empty code means the system language. Otherwise the language's name in that
                // language is shown, or the bare code when no name is available.
                const QString code = settings->devModeInterfaceLanguage();
                if (code.isEmpty()) return text("SettingsInterfaceLanguageSystem", "System Language");
                const auto& names = settings->environment().languageDisplayNames;
                const QString name = names ? names->displayName(code, code) : QString();
                return name.isEmpty() ? code : name;
            },
            [this] { openInterfaceLanguageList(); }),
    };

    FTTableRowSection clock;
    clock.rows = {globalSwitch(QStringLiteral("use_24_hour_time"), text("TimeFormat24Hour", "24-Hour Time Format"),
                               &FTUserDefaults::use24HourTimeFormat, &FTUserDefaults::setUse24HourTimeFormat)};

    FTTableRowSection support;
    support.rows = {
        actionTableRow(QStringLiteral("send_feedback"), text("SettingsCellSendFeedback", "Send Feedback"), FTCellTint::Blue,
                       [this] { sendFeedback(); }),
        actionTableRow(QStringLiteral("view_help"), text("SettingsHelpCellTitle", "View Help Page"), FTCellTint::Blue,
                       [this] { showHelp(); }),
    };

    FTTableRowSection version;
    // feedbackDiagnosticLine later reads this row's title as the version text.
    version.rows = {actionTableRow(kVersionRow, versionText(environment_.shortVersion, environment_.buildNumber),
                                   FTCellTint::Label, [this] { didTapVersionNumber(); })};

    // The order of this list is the order of the sections on screen.
    return {screenLock, systemBehavior, location, timers, appearance, clock, support, version};
}

void FTAppSettingsViewController::pageDidAppear() {
    // Details are refreshed on every appearance, since choice lists and other screens change
    // settings while this page is hidden.
    rows_.refreshDetails();
    refreshVersionRow();
    FTTableViewController::pageDidAppear();
}

void FTAppSettingsViewController::refreshVersionRow() {
    // The disclosure indicator shows that the developer screen can now be opened from this row.
    if (FTTableViewCell* cell = rows_.cell(kVersionRow))
        cell->setAccessory(globalUserDefaults_->devModeEnabled() ? FTCellAccessory::DisclosureIndicator
                                                                 : FTCellAccessory::None);
}

void FTAppSettingsViewController::push(QWidget* page) {
    // Without a navigation stack the page is deleted at once, so it is not left without an owner.
    if (NavigationStack* stack = NavigationStack::of(this))
        stack->push(page);
    else
        delete page;
}

bool FTAppSettingsViewController::openUrl(const QUrl& url) const {
    // The environment's openUrl, when set, takes the place of the desktop's handler.
    return environment_.openUrl ? environment_.openUrl(url) : QDesktopServices::openUrl(url);
}

// The version row --------------------------------------------------------------------------------

void FTAppSettingsViewController::didTapVersionNumber() {
    // Once developer mode is on, every click opens the developer screen instead of counting.
    if (globalUserDefaults_->devModeEnabled()) {
        push(new FTDevSettingsViewController(commonDeps_, environment_.endProcess));
        return;
    }
    // The comparison reads the count before it is incremented. After the unlock, the row gains its
    // indicator, and the next click takes the branch above.
    if (versionNumberTapCount_++ > kVersionTapsBeforeUnlock) {
        globalUserDefaults_->setDevModeEnabled(true);
        refreshVersionRow();
    }
}

// Choice lists ---------------------------------------------------------------------------------

FTMultipleChoiceController* FTAppSettingsViewController::makeChoiceList(ChoiceList identifier, const QString& title,
                                                                        const QVariantList& values,
                                                                        const QStringList& texts,
                                                                        const QStringList& details,
                                                                        const QVariant& selected,
                                                                        bool oneItemPerSection) {
    // identifier travels with the list, so mcc knows which setting the answer belongs to. The
    // object name carries its number as "choice_list_N".
    auto* list = new FTMultipleChoiceController(FTMultipleChoiceController::Style::Grouped, title, values, texts,
                                                details, selected, oneItemPerSection, this);
    list->identifier = identifier;
    list->setObjectName(QStringLiteral("choice_list_%1").arg(int64_t(identifier)));
    return list;
}

void FTAppSettingsViewController::openThemeList() {
    QStringList texts;
    // Texts and values both come from themeChoices in the same order, so each text matches its
    // value.
    for (const uint64_t theme : themeChoices()) texts.append(themeName(theme));
    push(makeChoiceList(ThemeList, rows_.title(kThemeRow), numberValues(themeChoices()), texts, {},
                        qulonglong(globalUserDefaults_->theme())));
}

void FTAppSettingsViewController::openDucksOtherAppVolumeList() {
    const QList<uint64_t> choices = {0, 1, 2};
    QStringList texts;
    QStringList details;
    for (const uint64_t ducks : choices) {
        texts.append(ducksOtherAppVolumeName(ducks));
        details.append(ducksOtherAppVolumeSubtitle(ducks));
    }
    // The values come from the same three-element list as texts and details, so the details line
    // up entry for entry.
    push(makeChoiceList(DucksOtherAppVolumeList, rows_.title(kDucksRow), numberValues(choices), texts, details,
                        qulonglong(globalUserDefaults_->ducksOtherAppVolume())));
}

void FTAppSettingsViewController::openLocationServiceUsageList() {
    const QList<uint64_t> choices = {0, 1, 2};
    QStringList texts;
    QStringList details;
    for (const uint64_t usage : choices) {
        texts.append(locationServiceUsageName(usage));
        details.append(locationServiceUsageDescription(usage));
    }
    // The true argument gives each choice its own section, which leaves room for the longer
    // descriptions.
    auto* list = makeChoiceList(LocationServiceUsageList, rows_.title(kLocationRow), numberValues(choices), texts,
                                details, qulonglong(globalUserDefaults_->locationServiceUsage()), true);
    list->sticky = true;
    // The History button appears only when the environment can make a history page, and the
    // factory is checked again when it is triggered.
    if (environment_.makeLocationHistoryPage) {
        auto* history = new QAction(text("SettingsLocationHistory", "History"));
        history->setObjectName(QStringLiteral("location_history"));
        QPointer<FTAppSettingsViewController> self(this);
        // The list is the connection's context, so the handler goes away with the list. self
        // guards against the settings screen being gone.
        connect(history, &QAction::triggered, list, [self] {
            if (!self || !self->environment_.makeLocationHistoryPage) return;
            QWidget* page = self->environment_.makeLocationHistoryPage();
            if (!page) return;
            page->setWindowTitle(text("SettingsLocationHistory", "History"));
            self->push(page);
        });
        list->addRightBarAction(history);
    }
    push(list);
}

void FTAppSettingsViewController::openVoiceVolumeList() {
    QVariantList values;
    QStringList texts;
    for (const int64_t percentage : voiceVolumeChoices()) {
        // Values are stored as qlonglong to match the toLongLong that mcc uses for this list.
        values.append(qlonglong(percentage));
        texts.append(voiceVolumeText(percentage));
    }
    auto* list = makeChoiceList(VoiceVolumeList, rows_.title(kVolumeRow), values, texts, {},
                                qlonglong(globalUserDefaults_->voiceVolumePercentage()));
    list->sticky = true;
    auto* tryAction = new QAction(text("SettingsTryVoiceDemoButton", "Try"));
    tryAction->setObjectName(QStringLiteral("try"));
    QPointer<FTAppSettingsViewController> self(this);
    // Try plays the percentage stored in the settings, which mcc updates as soon as a choice is
    // made.
    connect(tryAction, &QAction::triggered, list, [self] {
        if (self) self->playVoiceVolumeDemo();
    });
    list->addRightBarAction(tryAction);
    push(list);
}

void FTAppSettingsViewController::openInterfaceLanguageList() {
    const auto& names = globalUserDefaults_->environment().languageDisplayNames;
    const QString interfaceLanguage = globalUserDefaults_->firstInterfaceLanguage();
    // The first entry, the empty string, stands for the system language. Its detail is the
    // system's first language named in the current interface language.
    QVariantList values{QString()};
    QStringList texts{text("SettingsInterfaceLanguageSystem", "System Language")};
    QStringList details{names ? names->displayName(Localization::systemFirstLanguage(), interfaceLanguage) : QString()};
    QStringList codes = StringTable::availableCodes();
    // Codes are sorted by code, not by their shown names. Each text is the language's own name,
    // and each detail is the same language named in the current interface language.
    codes.sort();
    for (const QString& code : codes) {
        values.append(code);
        const QString own = names ? names->displayName(code, code) : QString();
        texts.append(own.isEmpty() ? code : own);
        details.append(names ? names->displayName(code, interfaceLanguage) : QString());
    }
    // The selection is the stored code, so an empty code selects the System Language entry.
    push(makeChoiceList(InterfaceLanguageList, rows_.title(kInterfaceLanguageRow), values, texts, details,
                        globalUserDefaults_->devModeInterfaceLanguage()));
}

void FTAppSettingsViewController::mcc(FTMultipleChoiceController*, int64_t identifier, const QVariant& value) {
    // Each case stores the new value and then refreshes only its own row, so the screen shows the
    // change at once.
    switch (identifier) {
        case ThemeList:
            globalUserDefaults_->setTheme(value.toULongLong());
            rows_.refreshDetail(kThemeRow);
            break;
        case DucksOtherAppVolumeList:
            globalUserDefaults_->setDucksOtherAppVolume(value.toULongLong());
            rows_.refreshDetail(kDucksRow);
            break;
        case LocationServiceUsageList:
            globalUserDefaults_->setLocationServiceUsage(value.toULongLong());
            rows_.refreshDetail(kLocationRow);
            // Any choice other than 0 asks the desktop for permission. The row refreshes again
            // when the answer changes authorization.
            if (value.toULongLong() != 0) askForLocationPermission();
            break;
        case VoiceVolumeList:
            globalUserDefaults_->setVoiceVolumePercentage(value.toLongLong());
            rows_.refreshDetail(kVolumeRow);
            break;
        case InterfaceLanguageList: {
            const QString code = value.toString();
            // Choosing the language already set changes nothing and shows no alert.
            if (code == globalUserDefaults_->devModeInterfaceLanguage()) break;
            // Reminders that follow the interface language take it from the next one on; the
            // window's texts are chosen once per process, so they follow at the next start.
            globalUserDefaults_->setDevModeInterfaceLanguage(code);
            rows_.refreshDetail(kInterfaceLanguageRow);
            auto* alert = new QMessageBox(this);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setObjectName(QStringLiteral("interface_language_changed"));
            alert->setWindowTitle(text("SettingsChangeInterfaceLanguage", "Change Interface Language"));
            alert->setText(text("SettingsInterfaceLanguageNextStart",
                                "Tarnwick shows its texts in the new language the next time it starts. "
                                "Reminders that follow the interface language use it from now on."));
            alert->addButton(QMessageBox::Ok);
            alert->open();
            break;
        }
        default:
            break;
    }
}

void FTAppSettingsViewController::askForLocationPermission() {
    // The manager is created only once and then reused. With no factory, or if the factory returns
    // null, no permission is asked.
    if (!locationManager_) {
        if (!environment_.makeLocationManager) return;
        locationManager_ = environment_.makeLocationManager();
        if (!locationManager_) return;
        // The screen owns the delegate through a shared_ptr, because the manager holds it only
        // weakly.
        locationDelegate_ = std::make_shared<LocationDelegate>(this);
        locationManager_->setDelegate(locationDelegate_);
    }
    locationManager_->requestWhenInUseAuthorization();
}

// Voice volume sample ---------------------------------------------------------------------------

void FTAppSettingsViewController::playVoiceVolumeDemo() {
    const std::shared_ptr<SpeechPlatform>& platform = commonDeps_.speechPlatform;
    if (!platform) return;
    // A sample still playing is cut off first, so samples never overlap.
    if (demoSynthesizer_) demoSynthesizer_->stopSpeakingImmediately();
    // A synthesizer of its own: the sample never waits for, or cuts, a timer's reminders.
    demoSynthesizer_ = platform->makeSynthesizer();
    if (!demoSynthesizer_) return;
    const int64_t percentage = globalUserDefaults_->voiceVolumePercentage();
    auto utterance = std::make_shared<SpeechUtterance>();
    utterance->text = voiceVolumeText(percentage);
    // The interface language's voice is preferred, then the platform's current language. If
    // neither has a voice, the utterance keeps its default voice.
    std::optional<SpeechVoice> voice = platform->voiceWithLanguage(globalUserDefaults_->firstInterfaceLanguage());
    if (!voice) voice = platform->voiceWithLanguage(platform->currentLanguageCode());
    if (voice) utterance->voice = *voice;
    // Example: 75 % gives 0.75. Stored values below 0 or above 100 are clamped first.
    utterance->volume = float(std::clamp<int64_t>(percentage, 0, 100)) / 100.0f;
    demoSynthesizer_->speakUtterance(utterance);
}

// Pausing every timer ----------------------------------------------------------------------------

void FTAppSettingsViewController::confirmPauseAllTimers() {
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("pause_confirmation"));
    alert->setWindowTitle(QString());
    alert->setText(text("PauseConfirmationAlertBody", "All active timers will be pause."));
    QPushButton* pause = alert->addButton(text("PauseAllTimersTitle", "Pause All Timers"), QMessageBox::DestructiveRole);
    pause->setObjectName(QStringLiteral("pause"));
    QPushButton* cancel = alert->addButton(text("CancelButton", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel is the default button, so Return does not pause every timer.
    alert->setDefaultButton(cancel);
    QPointer<FTAppSettingsViewController> self(this);
    connect(alert, &QMessageBox::buttonClicked, this, [self, pause](QAbstractButton* clicked) {
        // Only the pause button acts, and only while the screen and the environment's stop hook
        // both exist.
        if (self && clicked == pause && self->environment_.stopAllActiveTimers) self->environment_.stopAllActiveTimers();
    });
    alert->open();
}

// Authentication ---------------------------------------------------------------------------------

void FTAppSettingsViewController::setAuthenticationSwitch(bool on) {
    FTTableViewCell* cell = rows_.cell(kAuthenticationRow);
    auto* control = cell ? qobject_cast<QAbstractButton*>(cell->accessoryWidget()) : nullptr;
    if (!control) return;
    // Signals are blocked so that setting the switch by code does not call
    // requiresAuthenticationChanged again.
    const QSignalBlocker blocker(control);
    control->setChecked(on);
    control->update();
}

void FTAppSettingsViewController::requiresAuthenticationChanged(bool on) {
    // Returns when the switch already matches the stored value, which covers toggles that change
    // nothing.
    if (on == globalUserDefaults_->requiresAuthentication()) return;
    const auto& authentication = environment_.authentication;
    // Without a usable authenticator, the requirement is forced off and the switch shown as off.
    if (!authentication || !authentication->canEvaluatePolicy()) {
        globalUserDefaults_->setRequiresAuthentication(false);
        setAuthenticationSwitch(false);
        return;
    }
    // Only one evaluation runs at a time. Toggles made while it waits are ignored, and the flag is
    // cleared by the answer.
    if (authenticationContext_) return;
    authenticationContext_ = true;
    // The switch waits in its new position for the answer.
    QPointer<FTAppSettingsViewController> self(this);
    authentication->evaluate(text("AuthenticationRequiredToModifyTimers", "Authentication required to modify the timers."),
                             [self, on](DeviceOwnerAuthenticationResult result) {
                                 // The answer can arrive after the screen is gone, so the QPointer
                                 // is checked first.
                                 if (self) self->didFinishAuthentication(result, on);
                             });
}

void FTAppSettingsViewController::didFinishAuthentication(const DeviceOwnerAuthenticationResult& result, bool switchOn) {
    authenticationContext_ = false;
    // On success, the environment hears of it first, then the switched value is stored and shown.
    if (result.succeeded()) {
        if (environment_.onAuthenticated) environment_.onAuthenticated();
        globalUserDefaults_->setRequiresAuthentication(switchOn);
        setAuthenticationSwitch(switchOn);
        return;
    }
    // Without success, both the setting and the switch end up off.
    globalUserDefaults_->setRequiresAuthentication(false);
    setAuthenticationSwitch(false);
}

// Feedback and help ------------------------------------------------------------------------------

QString FTAppSettingsViewController::feedbackDiagnosticLine() const {
    FeedbackDiagnostics diagnostics;
    diagnostics.deviceModel = deviceModel();
    diagnostics.systemVersion = QSysInfo::prettyProductName();
    diagnostics.preferredLanguage = Localization::systemFirstLanguage();
    // Without a speech platform the speech language is left empty, and the account identifier is
    // empty when no hook is set.
    diagnostics.speechLanguage = commonDeps_.speechPlatform ? commonDeps_.speechPlatform->currentLanguageCode() : QString();
    diagnostics.versionText = rows_.title(kVersionRow);
    diagnostics.accountIdentifier = environment_.accountIdentifier ? environment_.accountIdentifier() : QString();
    diagnostics.firstColdLaunchBuild = globalUserDefaults_->firstColdLaunchBuild();
    return tarnwick::feedbackDiagnosticLine(diagnostics);
}

void FTAppSettingsViewController::sendFeedback() {
    const QString address = globalUserDefaults_->feedbackEmailAddress();
    // Success means some program accepted the mailto link. Otherwise the address is offered for
    // copying.
    if (openUrl(feedbackMailUrl(address, environment_.applicationName, feedbackDiagnosticLine()))) return;
    // No mail program takes mailto: links on this desktop.
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("feedback_unavailable"));
    alert->setWindowTitle(text("SettingsFeedbackAlertTitle", "Unable To Send Feedback"));
    alert->setText(alert->windowTitle());
    alert->setInformativeText(
        formatTemplate(text("SettingsFeedbackAlertMessageTemplate", "Please send your feedback to email address %@."),
                       QStringList{address}));
    QPushButton* copy = alert->addButton(text("SettingsFeedbackAlertButtonCopyEmailAddress", "Copy Email Address"),
                                         QMessageBox::AcceptRole);
    copy->setObjectName(QStringLiteral("copy_email_address"));
    QPushButton* cancel = alert->addButton(text("SettingsFeedbackAlertButtonCancel", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // The address is captured by value, so the copy button still has it when the alert outlives
    // this call.
    connect(alert, &QMessageBox::buttonClicked, this, [copy, address](QAbstractButton* clicked) {
        if (clicked == copy) QApplication::clipboard()->setText(address);
    });
    alert->open();
}

void FTAppSettingsViewController::showHelp() {
    const QUrl address(globalUserDefaults_->helpPageAddress());
    // The browser inside the window reads only the pages bundled with the program and local
    // files; a page on the web opens in the desktop's browser.
    if (!FTHelpPage::canShow(address)) {
        openUrl(address);
        return;
    }
    QPointer<FTAppSettingsViewController> self(this);
    // Links from the help page go through openUrl while the screen exists. After that the callback
    // returns false.
    FTHelpPage::present(window(), address, [self](const QUrl& url) { return self && self->openUrl(url); });
}

// The tab's icon ---------------------------------------------------------------------------------

QIcon FTAppSettingsViewController::tabIcon(bool filled, const QColor& tint) {
    // A 128-pixel square at ratio 2 gives the 64-unit drawing box in logical units.
    QPixmap pixmap(QSize(64, 64) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A gear of eight teeth in a 64-unit box, with its hub hole.
    const QPointF centre(32, 32);
    constexpr int kTeeth = 8;
    constexpr double kOuter = 28;
    constexpr double kInner = 21;
    QPainterPath gear;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: rise, top, fall, valley, a quarter of the tooth's angle each.
        const double angle = (double(i) - 0.5) * 2 * M_PI / (kTeeth * 4);
        const double radius = (i % 4 == 0 || i % 4 == 1) ? kOuter : kInner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 8, 8);
    if (filled) {
        // Filled: the hole is cut out of the gear shape, so it shows through.
        painter.fillPath(gear.subtracted(hole), tint);
    } else {
        // Outlined: the gear and the hole are both stroked with round caps and joins.
        painter.setPen(QPen(tint, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(gear);
        painter.drawPath(hole);
    }
    painter.end();
    return QIcon(pixmap);
}

}  // namespace tarnwick
