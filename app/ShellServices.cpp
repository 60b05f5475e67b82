#include "app/ShellServices.h"
#include "account/DesktopAccountServices.h"

#include <QDBusConnection>

#include "platform/linux/DBusNotificationPresenter.h"
#include "platform/linux/DataDirectory.h"
#include "platform/linux/PamDeviceOwnerAuthentication.h"
#include "screens/DeviceOwnerPasswordDialog.h"
#include "platform/linux/DesktopDeviceEffects.h"
#include "platform/linux/EspeakSpeechPlatform.h"
#include "device/FTLocationService.h"
#include "voice/FTSpeechSynthesizer.h"
#include "device/FTWakenessControllerImpl.h"
#include "app/DesktopSettingsEnvironment.h"
#include "core/analytics/JsonLinesAnalyticsSink.h"
#include "core/Localization.h"
#include "core/Log.h"
#include "platform/linux/LogindSleepInhibitor.h"
#include "app/NotificationAuthorization.h"
#include "platform/linux/PulseAudioOutput.h"
#include "platform/linux/PulseAudioSession.h"
#include "platform/linux/QtPositioningLocationProvider.h"
#include "core/QtRunLoop.h"
#include "core/RunLoopDispatchQueue.h"
#include "platform/api/ScheduledNotificationCenter.h"
#include "platform/linux/ScreenSaverIdleInhibitor.h"
#include "app/SettingsWatcher.h"
#include "app/ShellDecorators.h"
#include "platform/linux/SqlitePreferenceStore.h"
#include "app/StartingAreaGuard.h"
#include "core/ThreadDispatchQueue.h"
#include "platform/linux/UnityLauncherBadge.h"

namespace tarnwick {

namespace {

// Analytics go to a local JSON-lines file when TARNWICK_ANALYTICS_LOG names one, else nowhere.
void configureAnalytics() {
    FTAnalytics& analytics = FTAnalytics::shared();
    analytics.configure();
    const QString path = qEnvironmentVariable("TARNWICK_ANALYTICS_LOG");
    if (path.isEmpty()) return;
    QString error;
    if (auto sink = JsonLinesAnalyticsSink::open(path, &error))
        analytics.setSink(std::move(sink));
    else
        logLine(QStringLiteral("Analytics log %1 cannot be written: %2").arg(path, error));
}

}  // namespace

std::unique_ptr<ShellServices> ShellServices::create(const ShellServiceOptions& options, QString* error) {
    std::unique_ptr<ShellServices> services(new ShellServices());
    ShellServices& s = *services;

    configureAnalytics();

    // The global store.
    QString openError;
    std::shared_ptr<FTUserDefaultsStorage> storage =
        SqlitePreferenceStore::open(dataDirectory() + QStringLiteral("/preferences.sqlite"), &openError);
    if (!storage) {
        if (error) *error = openError;
        return nullptr;
    }
    if (!options.reminderLanguageOverride.isEmpty())
        storage = std::make_shared<OverlayUserDefaultsStorage>(
            storage, QVariantMap{{QStringLiteral("UserPreferredVoiceLanguage"), options.reminderLanguageOverride}});
    auto clock = std::make_shared<SystemClock>();
    s.locationAuthorization_ = std::make_shared<LocationAuthorizationSource>();
    FTUserDefaults::setStandardStorage(storage, clock, desktopSettingsEnvironment(s.locationAuthorization_));
    auto global = FTUserDefaults::standardUserDefaults();
    Localization::setInterfaceLanguageOverride(global->devModeInterfaceLanguage());
    s.targetDependantStuff_ = std::make_unique<FTTargetDependantStuff>(global);
    s.targetDependantStuff_->willCreateApplicationWithGlobalUserDefaults(global);

    // Loop, queues, state.
    s.loop_ = std::make_shared<QtRunLoop>();
    s.providerStandIns_ = options.providerStandIns;
    s.applicationState_ = std::make_shared<SettableApplicationState>(options.initiallyActive);
    s.settingsWatcher_ = std::make_unique<SettingsWatcher>(global);
    FTCommonDeps& deps = s.deps_;
    deps.globalUserDefaults = global;
    deps.mainLoop = s.loop_.get();
    deps.clock = clock;
    deps.mainQueue = std::make_shared<RunLoopDispatchQueue>(QStringLiteral("main"), *s.loop_);
    s.backgroundQueue_ = std::make_shared<ThreadDispatchQueue>(QStringLiteral("me.ovrin.Talvano.Background"));
    deps.backgroundQueue = s.backgroundQueue_;
    deps.analytics = &FTAnalytics::shared();

    // Notifications: scheduled here, shown by the desktop's daemon while the application is not
    // active; the launcher badge.
    QDBusConnection session = QDBusConnection::sessionBus();
    s.presenter_ = std::make_shared<DBusNotificationPresenter>(session);
    s.notificationCenter_ = std::make_shared<ScheduledNotificationCenter>(
        *s.loop_, std::make_shared<ForegroundSuppressingPresenter>(s.presenter_, s.applicationState_));
    deps.notificationCenter = s.notificationCenter_;
    s.badge_ = std::make_shared<UnityLauncherBadge>(session);

    // Sound and speech.
    PulseAudioOutput::Options outputOptions;
    outputOptions.connect = !options.noAudio;
    s.output_ = PulseAudioOutput::create(outputOptions);
    std::shared_ptr<SpeechPlatform> speech = std::make_shared<EspeakSpeechPlatform>(s.output_);
    if (options.onUtterance) speech = std::make_shared<AnnouncingSpeechPlatform>(speech, options.onUtterance);
    deps.speechPlatform = speech;
    std::shared_ptr<DeviceEffects> effects = std::make_shared<DesktopDeviceEffects>(s.output_, options.alertMainWindow);
    if (options.onRingingSound) effects = std::make_shared<AnnouncingDeviceEffects>(effects, options.onRingingSound);
    deps.deviceEffects = effects;

    // Keeping awake.
    FTWakenessEnvironment wake;
    wake.userDefaults = global;
    wake.analytics = deps.analytics;
    wake.mainQueue = deps.mainQueue;
    s.audioQueue_ = std::make_shared<ThreadDispatchQueue>(QString::fromLatin1(kAudioPlaybackQueueLabel));
    wake.audioQueue = s.audioQueue_;
    if (options.noAudio) {
        wake.audioSession = std::make_shared<SilentAudioSession>(s.output_);
    } else {
        PulseAudioSession::Options sessionOptions;
        sessionOptions.output = s.output_;
        wake.audioSession = PulseAudioSession::create(sessionOptions);
    }
    wake.idleInhibitor =
        options.idleInhibitor ? options.idleInhibitor : std::make_shared<ScreenSaverIdleInhibitor>(session);
    wake.sleepInhibitor = std::make_shared<LogindSleepInhibitor>();
    wake.applicationState = s.applicationState_;
    wake.notificationCenter = s.notificationCenter_;
    wake.badge = s.badge_;
    // The location service is made when first needed; from then on the settings read the
    // authorization of its provider (not determined before).
    s.locationSwitch_ = std::make_shared<LocationServiceSwitch>([authorization = s.locationAuthorization_] {
        std::shared_ptr<LocationProvider> provider = QtPositioningLocationProvider::createDefault(QStringLiteral("tarnwick"));
        authorization->install(FTLocationService::authorizationReader(provider));
        return FTLocationService::init(std::move(provider));
    });
    wake.locationService = s.locationSwitch_;
    wake.notificationAuthorizationStatus = [] { return NotificationAuthorization::status(); };
    wake.keepScreenOnChanges = s.settingsWatcher_->keepScreenOnDuringCountdown();
    s.observedWakeness_ = std::make_shared<ObservedWakenessController>(FTWakenessControllerImpl::create(wake));
    deps.wakenessController = s.observedWakeness_;
    deps.speechSynthesizer = FTSpeechSynthesizer::initWithWakenessController(deps.wakenessController, global, speech);
    // The registries of the advanced and the chained timers; their voice models are told
    // whether a window of the application is in front.
    deps.createTimerRegistries([state = std::weak_ptr<SettableApplicationState>(s.applicationState_)] {
        auto current = state.lock();
        return current && current->isActive();
    });
    // The device owner authenticates through PAM in a dialog over the window in front.
    PamDeviceOwnerAuthentication::Options authentication;
    authentication.mainLoop = s.loop_.get();
    authentication.makePrompt = [] {
        return std::make_unique<DeviceOwnerPasswordPrompt>(DeviceOwnerPasswordPrompt::windowInFront());
    };
    s.deviceOwnerAuthentication_ = std::make_shared<PamDeviceOwnerAuthentication>(std::move(authentication));
    return services;
}

void ShellServices::setNotificationResponseHandler(std::function<void(const QString&, const QString&)> handler) {
    presenter_->setResponseHandler(std::move(handler));
}

std::shared_ptr<RunLoop> ShellServices::mainLoop() const { return loop_; }

AuthController& ShellServices::authController() {
    if (!account_)
        account_ = std::make_unique<DesktopAccountServices>(*loop_, deps_.globalUserDefaults, providerStandIns_);
    return account_->authController();
}

ShellServices::~ShellServices() {
    account_.reset();
    // Users first, then what they use: the registries' timers before speech, speech before
    // the wakeness controller, which goes before the queues and the loop its tasks were
    // posted to.
    deviceOwnerAuthentication_.reset();
    deps_.customTimersController.reset();
    deps_.chainTimersController.reset();
    deps_.speechSynthesizer.reset();
    deps_.wakenessController.reset();
    observedWakeness_.reset();
    // A task of the wakeness controller may still run on its queue (holding the controller) and
    // answer on the main queue: it finishes while the main loop still exists, and the thread
    // ends before the loop goes.
    audioQueue_->drain();
    audioQueue_->shutDown();
    deps_.deviceEffects.reset();
    deps_.speechPlatform.reset();
    deps_.notificationCenter.reset();
    notificationCenter_.reset();
    presenter_.reset();
    badge_.reset();
    locationSwitch_.reset();
    // Voice models that outlive these services still hold the background queue; its thread
    // must not go on loading voices while the process exits.
    backgroundQueue_->shutDown();
    backgroundQueue_.reset();
    deps_.backgroundQueue.reset();
    deps_.mainQueue.reset();
    settingsWatcher_.reset();
    output_.reset();
}

}  // namespace tarnwick
