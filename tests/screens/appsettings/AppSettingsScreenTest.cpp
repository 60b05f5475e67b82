/*
 * Drives the app settings tab through real mouse clicks on a shown window, at the default and the
 * smallest window size. The tab is built over recording doubles for its environment callbacks.
 * SettingsTab builds the environment so that each callback only records into counters and lists
 * that the tests read afterwards. Tests click rows, choice lists, bar buttons and alert buttons,
 * then check the stored settings through world.global and the texts on the rows. After each click,
 * settle() runs posted events so that pushed or popped pages and new dialogs exist before the
 * assertions. The authentication double holds its completion until the test answers, so the state
 * between the request and the answer can be checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/appsettings/FTAppSettingsViewController.h"
#include "screens/appsettings/FTDevSettingsViewController.h"
#include "screens/appsettings/FTHelpPage.h"
#include "tests/support/FakeLocationProvider.h"
#include "tests/support/QuickTimerTestSupport.h"

using namespace tarnwick;
using tarnwick::testing::QuickTimerWorld;

namespace {

// The window sizes the settings tab is used at: the default and the smallest allowed.
const QSize kWindowSizes[] = {{400, 760}, {320, 560}};

// processEvents does not deliver DeferredDelete events, so they are sent explicitly. Three rounds
// let events posted by the handlers of earlier events run too.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Clicks `widget` where the user sees it: scrolled into view first when it sits in a scrolled
// table, then a press and release at its centre in its window, which decides what is hit.
// Fails when something else lies over that point.
void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    // Only the nearest enclosing scroll area is asked to scroll; the loop stops at the first one
    // it finds.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(widget, 0, 0);
            break;
        }
    settle();
    QWidget* window = widget->window();
    const QPoint centre = widget->mapTo(window, widget->rect().center());
    // childAt returns the deepest visible child at that point. A hit on a descendant of the
    // widget, such as a switch's inner part, still counts.
    QWidget* hit = window->childAt(centre);
    // A fatal assertion inside this void helper returns only from click(); the calling test keeps
    // running.
    ASSERT_TRUE(hit == widget || widget->isAncestorOf(hit))
        << "the click at the centre of " << widget->objectName().toStdString() << " lands on "
        << (hit ? hit->metaObject()->className() : "nothing");
    // The event goes to the window at window coordinates, so Qt's own routing decides which widget
    // receives it, as it would for a user.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    settle();
}

// An authentication that waits for the test to answer.
struct AuthenticationDouble final : DeviceOwnerAuthentication {
    // Returned by canEvaluatePolicy; tests set it to false to model a device that cannot ask its
    // owner.
    bool available = true;
    // Each reason passed to evaluate, in order, so a test can check the prompt and that exactly
    // one request was made.
    QStringList reasons;
    std::function<void(DeviceOwnerAuthenticationResult)> pending;

    bool canEvaluatePolicy() const override { return available; }
    void evaluate(const QString& reason, std::function<void(DeviceOwnerAuthenticationResult)> completion) override {
        reasons.append(reason);
        // Only the latest completion is held; a second evaluate before an answer replaces the
        // first.
        pending = std::move(completion);
    }
    void answer(DeviceOwnerAuthenticationOutcome outcome) {
        // Clearing pending before calling lets the completion start a new evaluation. It also
        // makes a second answer without a new request fail the assertion.
        auto completion = std::exchange(pending, nullptr);
        ASSERT_TRUE(completion);
        completion({outcome, QString()});
    }
};

// The settings tab in its navigation stack, in a window of the given size, over a world of
// doubles: recorded links, the running-timer count set by the test, an authentication that
// waits, a location manager and a location authorization set by the test.
struct SettingsTab {
    // Theme::applyToApplication(2) sets the application-wide theme before any widget is built.
    explicit SettingsTab(QSize size = kWindowSizes[0], bool withAuthentication = true) {
        Theme::applyToApplication(2);
        // The installed function reads locationStatus on each query, so tests change the
        // authorization by plain assignment. The destructor uninstalls it because it captures
        // this.
        locationAuthorization->install([this] { return locationStatus; });
        FTAppSettingsEnvironment environment;
        // Each subscriber first receives the current count, then later values sent through counts.
        // setCount updates both, so new and existing subscribers agree.
        environment.totalActiveTimerCount = Signal<int64_t>([this](Signal<int64_t>::Observer observer) {
            observer(count);
            return counts.signal().subscribe(std::move(observer));
        });
        environment.stopAllActiveTimers = [this] { ++stopAllCalls; };
        // Without authentication the environment leaves that service unset; the row test relies on
        // this to show the row is absent.
        if (withAuthentication) environment.authentication = authentication;
        environment.onAuthenticated = [this] { ++authenticatedCalls; };
        environment.makeLocationManager = [this] { return locationManager; };
        environment.makeLocationHistoryPage = [] {
            auto* page = new QWidget;
            page->setObjectName("history_page");
            return page;
        };
        // Every URL is recorded, and the returned flag lets tests model a desktop with no program
        // for the link.
        environment.openUrl = [this](const QUrl& url) {
            openedUrls.append(url);
            return urlOpens;
        };
        environment.shortVersion = "0.1.0";
        environment.buildNumber = "7";
        environment.endProcess = [this] { ++endProcessCalls; };
        screen = new FTAppSettingsViewController(world.deps, std::move(environment));
        stack = new NavigationStack(screen);
        // Zero margins make the stack fill the window; the help page test compares the page's
        // geometry to the window's rect.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        window.resize(size);
        window.show();
        settle();
    }
    ~SettingsTab() { locationAuthorization->install(nullptr); }

    // Rows are looked up by object name among the screen's descendants; a missing row yields
    // nullptr, which tests use to assert absence.
    FTTableViewCell* row(const QString& name) const { return screen->findChild<FTTableViewCell*>(name); }
    QAbstractButton* switchOf(const QString& rowName) const {
        return screen->findChild<QAbstractButton*>(rowName + "_switch");
    }
    // Null when the top page is not a choice list; tests use this to tell whether a list stayed
    // open after a choice.
    FTMultipleChoiceController* topList() const { return qobject_cast<FTMultipleChoiceController*>(stack->topPage()); }
    // The choice row of the open list that reads `text`.
    QWidget* choice(const QString& text) const {
        for (QWidget* row : topList()->rowWidgets())
            if (row->accessibleName() == text) return row;
        return nullptr;
    }
    QAbstractButton* barButton(const QString& name) const { return stack->navigationBar()->findChild<QAbstractButton*>(name); }
    void setCount(int64_t value) {
        count = value;
        counts.send(value);
    }
    // Settles first because dialogs may be shown through posted events. It then searches the whole
    // window, not only the screen.
    template <class Dialog = QMessageBox>
    Dialog* alert(const QString& name) const {
        settle();
        return screen->window()->findChild<Dialog*>(name);
    }

    std::shared_ptr<LocationAuthorizationSource> locationAuthorization = std::make_shared<LocationAuthorizationSource>();
    LocationAuthorizationStatus locationStatus = LocationAuthorizationStatus::AuthorizedWhenInUse;
    // Declared after locationAuthorization because members are initialized in declaration order,
    // and this initializer reads that pointer.
    QuickTimerWorld world{FTUserDefaultsEnvironment{nullptr, nullptr, locationAuthorization}};
    int64_t count = 0;
    Subject<int64_t> counts;
    int stopAllCalls = 0;
    int authenticatedCalls = 0;
    int endProcessCalls = 0;
    std::shared_ptr<AuthenticationDouble> authentication = std::make_shared<AuthenticationDouble>();
    std::shared_ptr<FakeLocationProvider> locationManager =
        std::make_shared<FakeLocationProvider>(LocationAuthorization::NotDetermined);
    QList<QUrl> openedUrls;
    bool urlOpens = true;
    // Members are destroyed in reverse order, so the window and the stack laid out in it go before
    // the counters and doubles that the callbacks capture.
    QWidget window;
    NavigationStack* stack = nullptr;
    FTAppSettingsViewController* screen = nullptr;
};

// Titles are collected section by section in display order. The version title is built from the
// environment's "0.1.0" and "7".
TEST(AppSettingsScreen, SectionsRowsAndFootersInOrder) {
    SettingsTab tab;
    QStringList titles;
    for (const FTTableViewSection& section : tab.screen->sections())
        for (FTTableViewCell* cell : section.cells) titles.append(cell->title());
    EXPECT_EQ(titles, (QStringList{"Prevent Screen Auto-Lock", "Reduce Other App Volume", "Voice Volume",
                                   "Avoid Overlapping Voices", "Play Ticking Sound", "Location Service Usage",
                                   "Show Active Timer Count", "Pause All Timers", "Enable TouchID or FaceID", "Theme",
                                   "Change Interface Language", "24-Hour Time Format", "Send Feedback",
                                   "View Help Page", "Version 0.1.0 (7)"}));
    EXPECT_EQ(tab.screen->footerTexts(),
              (QStringList{"Timers will prevent the screen from locking automatically. Note that voice reminders still "
                           "work even if the screen is locked.",
                           "The above settings apply only when a timer is active.",
                           "Location data never leaves your device, regardless of which option is selected."}));
    EXPECT_EQ(tab.row("ducks_other_app_volume")->detailText(), "Never");
    EXPECT_EQ(tab.row("voice_volume")->detailText(), "100%");
    EXPECT_EQ(tab.row("theme")->detailText(), "Follows System");
    EXPECT_EQ(tab.row("pause_all_timers")->tint(), FTCellTint::Purple);
    EXPECT_EQ(tab.row("version")->accessory(), FTCellAccessory::None);
}

// The authentication row exists only where the owner can be asked.
TEST(AppSettingsScreen, AuthenticationRowOnlyWhenThePolicyCanBeEvaluated) {
    {
        // Scoped, so this tab and its window are gone before the second one is built.
        SettingsTab withoutService(kWindowSizes[0], false);
        EXPECT_FALSE(withoutService.row("requires_authentication"));
    }
    SettingsTab tab;
    tab.authentication->available = false;
    FTAppSettingsEnvironment onlyAuthentication;
    onlyAuthentication.authentication = tab.authentication;
    // A separate controller whose environment holds only an authentication that reports
    // unavailable. It has no parent, so the test deletes it.
    auto* unavailable = new FTAppSettingsViewController(tab.world.deps, onlyAuthentication);
    EXPECT_FALSE(unavailable->findChild<FTTableViewCell*>("requires_authentication"));
    delete unavailable;
}

TEST(AppSettingsScreen, SwitchesWriteTheirSettings) {
    struct Case {
        const char* row;
        bool (FTUserDefaults::*read)() const;
    } cases[] = {
        {"prevent_screen_lock", &FTUserDefaults::keepScreenOnDuringCountdown},
        {"avoid_overlapping_voices", &FTUserDefaults::avoidOverlappingVoices},
        {"play_ticking_sound", &FTUserDefaults::playTickingSound},
        {"show_active_timer_count", &FTUserDefaults::showsTimerCountAsBadge},
        {"use_24_hour_time", &FTUserDefaults::use24HourTimeFormat},
    };
    // The smaller window may push rows out of view; click() scrolls them in, and a misplaced or
    // covered switch then fails there.
    for (const QSize& size : kWindowSizes) {
        SettingsTab tab(size);
        for (const Case& c : cases) {
            // Read through the member-function pointer before clicking, so the test holds whatever
            // the default is and only checks that the click flips it.
            const bool before = (tab.world.global.get()->*c.read)();
            QAbstractButton* control = tab.switchOf(c.row);
            ASSERT_TRUE(control) << c.row;
            EXPECT_EQ(control->isChecked(), before) << c.row;
            click(control);
            EXPECT_EQ((tab.world.global.get()->*c.read)(), !before) << c.row << " at " << size.width();
        }
    }
}

// Voice volume and location lists stay open after a choice; the others close themselves. In these
// rows "Voice" stores 2, "Timer" 1, "Dark" 1 and "Light" 2.
TEST(AppSettingsScreen, ChoiceListsWriteTheSettingAndTheRowFollows) {
    struct Case {
        const char* row;
        const char* choice;
        const char* detail;
        std::function<int64_t(const FTUserDefaults&)> stored;
        int64_t expected;
        bool staysOpen;
    } cases[] = {
        {"ducks_other_app_volume", "Voice", "Voice", [](const FTUserDefaults& d) { return int64_t(d.ducksOtherAppVolume()); }, 2, false},
        {"ducks_other_app_volume", "Timer", "Timer", [](const FTUserDefaults& d) { return int64_t(d.ducksOtherAppVolume()); }, 1, false},
        {"theme", "Dark", "Dark", [](const FTUserDefaults& d) { return int64_t(d.theme()); }, 1, false},
        {"theme", "Light", "Light", [](const FTUserDefaults& d) { return int64_t(d.theme()); }, 2, false},
        {"voice_volume", "30%", "30%", [](const FTUserDefaults& d) { return d.voiceVolumePercentage(); }, 30, true},
        {"location_service_usage", "Reliability", "Reliability", [](const FTUserDefaults& d) { return int64_t(d.locationServiceUsage()); }, 1, true},
    };
    for (const QSize& size : kWindowSizes) {
        SettingsTab tab(size);
        for (const Case& c : cases) {
            click(tab.row(c.row));
            ASSERT_TRUE(tab.topList()) << c.row;
            click(tab.choice(c.choice));
            EXPECT_EQ(c.stored(*tab.world.global), c.expected) << c.row << " " << c.choice;
            EXPECT_EQ(tab.topList() != nullptr, c.staysOpen) << c.row;
            // Lists that stayed open are popped, so the next case starts from the settings screen
            // and can read the row's new detail.
            if (tab.topList()) tab.stack->pop();
            settle();
            EXPECT_EQ(tab.row(c.row)->detailText(), c.detail) << c.row;
        }
    }
}

TEST(AppSettingsScreen, DuckingListOffersTheThreeChoicesWithTheirExplanations) {
    SettingsTab tab;
    // With the stored value 1, which the choice-list test ties to "Timer", the checkmark must sit
    // on the "Timer" row.
    tab.world.global->setDucksOtherAppVolume(1);
    click(tab.row("ducks_other_app_volume"));
    QStringList texts, details;
    for (QWidget* row : tab.topList()->rowWidgets()) {
        texts.append(row->accessibleName());
        details.append(row->accessibleDescription());
    }
    EXPECT_EQ(texts, (QStringList{"Never", "Timer", "Voice"}));
    EXPECT_EQ(details, (QStringList{"Don't reduce", "When any timer is active", "Only when voice is active"}));
    EXPECT_EQ(tab.choice("Timer")->property("accessory").toInt(), int(FTCellAccessory::Checkmark));
}

// "Try" speaks the chosen volume on a synthesizer of its own, at that volume.
TEST(AppSettingsScreen, TryingTheVolumeSpeaksItAtThatVolumeBesideTheSpeechQueue) {
    SettingsTab tab;
    // Counted first, so synthesizers the world created earlier do not affect the count.
    const size_t synthesizersBefore = tab.world.platform->synthesizers().size();
    click(tab.row("voice_volume"));
    click(tab.choice("80%"));
    QAbstractButton* tryButton = tab.barButton("try");
    ASSERT_TRUE(tryButton);
    click(tryButton);
    const auto synthesizers = tab.world.platform->synthesizers();
    ASSERT_EQ(synthesizers.size(), synthesizersBefore + 1);
    const auto spoken = synthesizers.back()->spokenUtterances();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken.front()->text, "80%");
    EXPECT_FLOAT_EQ(spoken.front()->volume, 0.8f);
    // Every synthesizer except the newest must be silent, so the sample never speaks through the
    // shared speech queue.
    for (size_t i = 0; i + 1 < synthesizers.size(); ++i)
        EXPECT_TRUE(synthesizers[i]->spokenUtterances().empty()) << "synthesizer " << i << " is not the sample's";
    // A second try uses a new synthesizer, and silences the first.
    click(tryButton);
    EXPECT_EQ(tab.world.platform->synthesizers().size(), synthesizersBefore + 2);
}

TEST(AppSettingsScreen, PauseRowShowsTheLiveCountAndAsksFirst) {
    for (const QSize& size : kWindowSizes) {
        SettingsTab tab(size);
        FTTableViewCell* pause = tab.row("pause_all_timers");
        // With a count of zero the detail is empty; it shows the number in parentheses once the
        // count is positive.
        EXPECT_EQ(pause->detailText(), "");
        // One quick timer and two advanced timers running.
        tab.setCount(3);
        EXPECT_EQ(pause->detailText(), "(3)");

        click(pause);
        auto* alert = tab.alert("pause_confirmation");
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "All active timers will be pause.");
        // Cancelling leaves stopAllActiveTimers uncalled; only the "pause" button calls it, once.
        click(alert->findChild<QPushButton*>("cancel"));
        EXPECT_EQ(tab.stopAllCalls, 0);

        click(pause);
        alert = tab.alert("pause_confirmation");
        ASSERT_TRUE(alert);
        click(alert->findChild<QPushButton*>("pause"));
        EXPECT_EQ(tab.stopAllCalls, 1);
        tab.setCount(0);
        EXPECT_EQ(pause->detailText(), "");
    }
}

TEST(AppSettingsScreen, AuthenticationSwitchFollowsTheOwnersAnswer) {
    using Outcome = DeviceOwnerAuthenticationOutcome;
    struct Case {
        Outcome outcome;
        bool stored;
        int authenticated;
    } cases[] = {
        {Outcome::succeeded, true, 1},
        {Outcome::cancelled, false, 0},
        {Outcome::failed, false, 0},
        {Outcome::unavailable, false, 0},
    };
    for (const Case& c : cases) {
        SettingsTab tab;
        QAbstractButton* control = tab.switchOf("requires_authentication");
        ASSERT_TRUE(control);
        click(control);
        // Exactly one request with this reason: the click asks the owner and waits.
        ASSERT_EQ(tab.authentication->reasons, QStringList{"Authentication required to modify the timers."});
        EXPECT_FALSE(tab.world.global->requiresAuthentication()) << "nothing stored before the answer";
        tab.authentication->answer(c.outcome);
        settle();
        // Only a succeeded answer stores true, keeps the switch on and calls onAuthenticated.
        // Cancelled, failed and unavailable all leave it off.
        EXPECT_EQ(tab.world.global->requiresAuthentication(), c.stored) << int(c.outcome);
        EXPECT_EQ(control->isChecked(), c.stored) << int(c.outcome);
        EXPECT_EQ(tab.authenticatedCalls, c.authenticated) << int(c.outcome);
    }
}

TEST(AppSettingsScreen, AuthenticationThatBecameUnavailableTurnsTheSwitchOffAtOnce) {
    SettingsTab tab;
    tab.authentication->available = false;
    QAbstractButton* control = tab.switchOf("requires_authentication");
    click(control);
    // When the policy cannot be evaluated, the owner is never asked, and both switch and setting
    // stay off after the click.
    EXPECT_TRUE(tab.authentication->reasons.isEmpty());
    EXPECT_FALSE(control->isChecked());
    EXPECT_FALSE(tab.world.global->requiresAuthentication());
}

TEST(AppSettingsScreen, LocationUseShowsTheEffectiveValueAndAsksForPermission) {
    SettingsTab tab;
    tab.locationStatus = LocationAuthorizationStatus::Denied;
    click(tab.row("location_service_usage"));
    click(tab.choice("Termination"));
    // The choice is stored as 2, but the row shows "None" because the authorization is denied; the
    // row shows what is in effect.
    EXPECT_EQ(tab.world.global->locationServiceUsage(), 2u);
    EXPECT_EQ(tab.row("location_service_usage")->detailText(), "None");
    EXPECT_EQ(tab.locationManager->calls(), std::vector<std::string>{"requestWhenInUseAuthorization"});

    // Permission given later: the row follows the manager's change.
    tab.locationStatus = LocationAuthorizationStatus::AuthorizedWhenInUse;
    // The status function and the manager's notification are both updated, since the row refreshes
    // on the manager's change.
    tab.locationManager->changeAuthorization(LocationAuthorization::AuthorizedWhenInUse);
    EXPECT_EQ(tab.row("location_service_usage")->detailText(), "Termination");

    // "None" asks for nothing.
    tab.locationManager->clearCalls();
    click(tab.choice("None"));
    EXPECT_TRUE(tab.locationManager->calls().empty());

    // History opens the page it is given.
    QAbstractButton* history = tab.barButton("location_history");
    ASSERT_TRUE(history);
    click(history);
    ASSERT_TRUE(tab.stack->topPage());
    EXPECT_EQ(tab.stack->topPage()->objectName(), "history_page");
    EXPECT_EQ(tab.stack->navigationBar()->title(), "History");
}

TEST(AppSettingsScreen, NoHistoryButtonWithoutAHistoryPage) {
    SettingsTab tab;
    // A screen with an empty environment has no history page maker, and it is pushed onto the same
    // stack to open its list.
    auto* screen = new FTAppSettingsViewController(tab.world.deps, FTAppSettingsEnvironment{});
    tab.stack->push(screen);
    settle();
    click(screen->findChild<FTTableViewCell*>("location_service_usage"));
    ASSERT_TRUE(tab.topList());
    // Passes when the history button is either absent or hidden.
    EXPECT_FALSE(tab.barButton("location_history") && tab.barButton("location_history")->isVisible());
}

TEST(AppSettingsScreen, VersionRowUnlocksTheDeveloperScreenOnTheEleventhClick) {
    for (const QSize& size : kWindowSizes) {
        SettingsTab tab(size);
        FTTableViewCell* version = tab.row("version");
        // Ten clicks neither unlock nor navigate; the eleventh enables dev mode and only adds a
        // disclosure indicator. The twelfth opens the developer screen.
        for (int tap = 1; tap <= 10; ++tap) click(version);
        EXPECT_FALSE(tab.world.global->devModeEnabled()) << "ten clicks";
        EXPECT_EQ(version->accessory(), FTCellAccessory::None);
        EXPECT_EQ(tab.stack->depth(), 1);

        click(version);
        EXPECT_TRUE(tab.world.global->devModeEnabled()) << "the eleventh click";
        EXPECT_EQ(version->accessory(), FTCellAccessory::DisclosureIndicator);
        EXPECT_EQ(tab.stack->depth(), 1) << "the unlocking click opens nothing";

        click(version);
        auto* dev = qobject_cast<FTDevSettingsViewController*>(tab.stack->topPage());
        ASSERT_TRUE(dev) << "the next click opens it";
        EXPECT_EQ(tab.stack->navigationBar()->title(), "Dev Settings");

        // Reset locks it again and goes back.
        click(tab.barButton("dev_reset"));
        EXPECT_FALSE(tab.world.global->devModeEnabled());
        EXPECT_EQ(tab.stack->topPage(), tab.screen);
        EXPECT_EQ(version->accessory(), FTCellAccessory::None);
    }
}

TEST(DevSettingsScreen, RowsAndTheirEffects) {
    SettingsTab tab;
    tab.world.global->setDevModeEnabled(true);
    tab.world.global->setPromosShown(24);
    click(tab.row("version"));
    auto* dev = qobject_cast<FTDevSettingsViewController*>(tab.stack->topPage());
    ASSERT_TRUE(dev);
    auto* promos = dev->findChild<FTTableViewCell*>("dev_reset_promos");
    // 24 promos shown is displayed in hexadecimal as "0x18"; a click resets it to 0.
    EXPECT_EQ(promos->detailText(), "0x18");
    click(promos);
    EXPECT_EQ(tab.world.global->promosShown(), 0u);
    EXPECT_EQ(promos->detailText(), "0x0");

    click(dev->findChild<QAbstractButton*>("dev_show_voice_ids_switch"));
    EXPECT_TRUE(tab.world.global->devModeShowVoiceIDs());

    // An interface language ends the process a second later.
    click(dev->findChild<FTTableViewCell*>("dev_interface_language"));
    ASSERT_TRUE(tab.topList());
    EXPECT_EQ(tab.topList()->rowWidgets().first()->accessibleName(), "No Override");
    click(tab.topList()->rowWidgets().at(1));
    EXPECT_FALSE(tab.world.global->devModeInterfaceLanguage().isEmpty());
    EXPECT_EQ(tab.endProcessCalls, 0);
    // The loop's clock is advanced by hand: 0.9 s is not enough, and 0.2 s more (1.1 s in total)
    // ends the process exactly once.
    tab.world.loop->advanceBy(0.9);
    EXPECT_EQ(tab.endProcessCalls, 0);
    tab.world.loop->advanceBy(0.2);
    EXPECT_EQ(tab.endProcessCalls, 1);
}

TEST(AppSettingsScreen, FeedbackOpensAMailOrSaysWhereToSendIt) {
    SettingsTab tab;
    tab.world.global->setFeedbackEmailAddress("help@example.org");
    tab.world.global->setFirstColdLaunchBuild("12");
    click(tab.row("send_feedback"));
    ASSERT_EQ(tab.openedUrls.size(), 1);
    const QUrl mail = tab.openedUrls.front();
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "help@example.org");
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Product Feedback (Tarnwick)");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    // The body ends with the version from the environment followed by the prompt for the user's
    // text.
    EXPECT_TRUE(body.endsWith("; Version 0.1.0 (7); ; 372\n\nYour feedback:\n\n")) << body.toStdString();
    // Everything before the first blank line is the diagnostic line the screen builds.
    EXPECT_EQ(body.left(body.indexOf("\n\n")), tab.screen->feedbackDiagnosticLine());

    // No mail program: the address to copy.
    tab.urlOpens = false;
    click(tab.row("send_feedback"));
    auto* alert = tab.alert("feedback_unavailable");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Unable To Send Feedback");
    EXPECT_EQ(alert->informativeText(), "Please send your feedback to email address help@example.org.");
    // Cleared first, so the address read back can only come from the copy button.
    QApplication::clipboard()->clear();
    click(alert->findChild<QPushButton*>("copy_email_address"));
    EXPECT_EQ(QApplication::clipboard()->text(), "help@example.org");
}

TEST(AppSettingsScreen, HelpPageCoversTheWindowAndSendsOutsideLinksToTheDesktop) {
    for (const QSize& size : kWindowSizes) {
        SettingsTab tab(size);
        click(tab.row("view_help"));
        auto* help = tab.window.findChild<FTHelpPage*>("help_page");
        ASSERT_TRUE(help);
        // The help page is laid over the whole window, not inside the stack, and must keep
        // matching after the resize.
        EXPECT_EQ(help->geometry(), tab.window.rect());
        EXPECT_EQ(help->browser()->source(), QUrl("qrc:/help/index.html"));
        EXPECT_EQ(help->browser()->documentTitle(), "Tarnwick Help");
        EXPECT_TRUE(help->browser()->toPlainText().contains("Command line"));
        EXPECT_TRUE(tab.openedUrls.isEmpty());

        // The window grows: the page follows.
        tab.window.resize(size + QSize(40, 40));
        settle();
        EXPECT_EQ(help->geometry(), tab.window.rect());

        // A link of the page stays; a link to the web goes to the desktop's browser.
        emit help->browser()->anchorClicked(QUrl("#keyboard"));
        EXPECT_EQ(help->browser()->source().fileName(), "index.html");
        emit help->browser()->anchorClicked(QUrl("https://www.openstreetmap.org/copyright"));
        EXPECT_EQ(tab.openedUrls, QList<QUrl>{QUrl("https://www.openstreetmap.org/copyright")});

        click(help->doneButton());
        // Done removes the page from the window.
        EXPECT_FALSE(tab.window.findChild<FTHelpPage*>("help_page"));
    }
}

TEST(AppSettingsScreen, HelpPageOnTheWebOpensInTheDesktopsBrowser) {
    SettingsTab tab;
    tab.world.global->setHelpPageAddress("https://example.org/help");
    click(tab.row("view_help"));
    // With a web address set, no local page is built; the address goes straight to openUrl.
    EXPECT_FALSE(tab.window.findChild<FTHelpPage*>("help_page"));
    EXPECT_EQ(tab.openedUrls, QList<QUrl>{QUrl("https://example.org/help")});
}

TEST(AppSettingsScreen, InterfaceLanguageIsStoredAndTheRowNamesIt) {
    SettingsTab tab;
    tab.world.global->setDevModeInterfaceLanguage("");
    // Called directly so the row rereads the language just cleared; an empty value reads "System
    // Language".
    tab.screen->pageDidAppear();
    EXPECT_EQ(tab.row("interface_language")->detailText(), "System Language");
    click(tab.row("interface_language"));
    ASSERT_TRUE(tab.topList());
    QWidget* french = nullptr;
    const QVariantList values = tab.topList()->choiceValues();
    // The French row is found by its choice value rather than its position, so the test does not
    // depend on the list's order.
    for (int i = 0; i < values.size(); ++i)
        if (values.at(i).toString() == "fr") french = tab.topList()->rowWidgets().at(i);
    ASSERT_TRUE(french);
    click(french);
    EXPECT_EQ(tab.world.global->devModeInterfaceLanguage(), "fr");
    // Choosing a language stores it as the override and also makes it the first interface
    // language.
    EXPECT_EQ(tab.world.global->firstInterfaceLanguage(), "fr") << "what follows the interface language has it now";
    EXPECT_EQ(tab.row("interface_language")->detailText(), "fr");
    auto* note = tab.alert("interface_language_changed");
    ASSERT_TRUE(note);
    note->close();
}

}  // namespace
