#pragma once

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/Signal.h"
#include "device/FTCommonDeps.h"
#include "platform/api/DeviceOwnerAuthentication.h"
#include "platform/api/LocationProvider.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/table/FTTableRows.h"
#include "screens/table/FTTableViewController.h"

class QAbstractButton;

namespace tarnwick {

// What the application settings screen needs from the application around it. Every member
// may be left empty; the screen then leaves out what depends on it (as said per member).
struct FTAppSettingsEnvironment {
    // The sum of the running timers of every kind: the current value first, then every change.
    Signal<int64_t> totalActiveTimerCount;
    // Stops every running timer (the application delegate's stopAllActiveTimers).
    std::function<void()> stopAllActiveTimers;
    // The device-owner authentication; without it, or when it cannot evaluate the policy, the
    // authentication row is not shown.
    std::shared_ptr<DeviceOwnerAuthentication> authentication;
    // Called after the owner authenticated to turn the setting on: the application then counts
    // as authenticated since it entered the foreground.
    std::function<void()> onAuthenticated;
    // Makes the screen's own location manager, the first time the screen asks for location
    // permission; none: the screen never asks.
    std::function<std::shared_ptr<LocationProvider>()> makeLocationManager;
    // Makes the location history page ("History" on the location list); none: no button.
    std::function<QWidget*()> makeLocationHistoryPage;
    // Opens a link on the desktop (mail, the browser); false when nothing handles it.
    // None: QDesktopServices::openUrl.
    std::function<bool(const QUrl&)> openUrl;
    // The build allows location use (the location section is shown).
    bool allowsLocationServiceUsage = true;
    // The version row and the feedback mail.
    QString applicationName = QStringLiteral("Tarnwick");
    QString shortVersion;
    QString buildNumber;
    // The signed-in account's identifier, empty when signed out; none: always empty.
    std::function<QString()> accountIdentifier;
    // Ends the process so that the next launch takes a new interface language (developer
    // screen); none: the application quits its event loop.
    std::function<void()> endProcess;
};

// The application settings tab: a grouped table of the application-wide settings of the global
// store (screen lock, ducking, voice volume, overlapping voices, ticking, location use, tab
// badges, pausing every timer, authentication, theme, interface language, 24-hour clock) with
// feedback, help and the version row, whose eleventh click unlocks the developer screen.
// Switches and choices write their setting at once; the rest of the application follows the
// settings it watches (theme, badges, the clock format) as they change. The rows are built
// once; their details are refreshed by the handlers, whenever the screen comes back on top,
// and (the pause row's count) live. Thread: the GUI thread.
class FTAppSettingsViewController final : public FTTableViewController, public FTMultipleChoiceControllerDelegate {
    Q_OBJECT
public:
    // Choice-list identifiers, as the lists report back.
    enum ChoiceList : int64_t {
        ThemeList = 0,
        DucksOtherAppVolumeList = 1,
        LocationServiceUsageList = 2,
        VoiceVolumeList = 3,
        InterfaceLanguageList = 4,
    };

    FTAppSettingsViewController(const FTCommonDeps& commonDeps, FTAppSettingsEnvironment environment,
                                QWidget* parent = nullptr);
    ~FTAppSettingsViewController() override;

    // The tab's icon: a gear, outlined or (selected) filled.
    static QIcon tabIcon(bool filled, const QColor& tint);

    // The version row was clicked: opens the developer screen once it is unlocked, else counts
    // towards unlocking it (the eleventh click does).
    void didTapVersionNumber();
    // The authentication switch was flipped to `on`.
    void requiresAuthenticationChanged(bool on);
    // Speaks the current voice volume ("80%") at that volume on a synthesizer of its own.
    void playVoiceVolumeDemo();
    // Opens the mail to the feedback address, or says where to send it when no mail program can.
    void sendFeedback();
    // Shows the help page over the whole window.
    void showHelp();
    // The text of the feedback mail's first line.
    QString feedbackDiagnosticLine() const;

    // FTMultipleChoiceControllerDelegate
    void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier, const QVariant& didChangeTo) override;
    // NavigationPage: every row is read again when the screen is back on top.
    void pageDidAppear() override;

    const FTTableRows& rows() const { return rows_; }

private:
    class LocationDelegate;
    QList<FTTableRowSection> describeSections();
    FTTableRow globalSwitch(const QString& objectName, const QString& title, bool (FTUserDefaults::*isOn)() const,
                            void (FTUserDefaults::*setOn)(bool));
    FTMultipleChoiceController* makeChoiceList(ChoiceList identifier, const QString& title, const QVariantList& values,
                                               const QStringList& texts, const QStringList& details,
                                               const QVariant& selected, bool oneItemPerSection = false);
    void openThemeList();
    void openDucksOtherAppVolumeList();
    void openLocationServiceUsageList();
    void openVoiceVolumeList();
    void openInterfaceLanguageList();
    void confirmPauseAllTimers();
    void didFinishAuthentication(const DeviceOwnerAuthenticationResult& result, bool switchOn);
    void setAuthenticationSwitch(bool on);
    void askForLocationPermission();
    void refreshVersionRow();
    void push(QWidget* page);
    bool openUrl(const QUrl& url) const;

    const FTCommonDeps commonDeps_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    FTAppSettingsEnvironment environment_;
    FTTableRows rows_;
    int64_t activeTimerCount_ = 0;
    int32_t versionNumberTapCount_ = 0;
    // An authentication request is in progress.
    bool authenticationContext_ = false;
    std::shared_ptr<LocationProvider> locationManager_;
    std::shared_ptr<LocationDelegate> locationDelegate_;
    // The volume sample's synthesizer, a new one per sample, kept while it may speak.
    std::shared_ptr<SpeechSynthesizer> demoSynthesizer_;
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
