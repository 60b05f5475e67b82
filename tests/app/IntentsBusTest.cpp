/*
 * Runs the real application shell offscreen on a private session bus and drives it through its
 * D-Bus intents interface from a second connection. The tests check that each method selects its
 * tab and starts the named timer, that bad arguments get named errors, and that the interface
 * matches the installed XML description. Process-wide state is made once: the private bus, then
 * the QApplication, whose environment points at that bus and at throwaway data. Each test's SetUp
 * builds fresh services and a delegate, claims the bus name as primary instance, and adds one
 * chain timer and two advanced timers. TearDown stops the timers and releases the object path and
 * name so the next test can claim them again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "app/FTAppDelegate.h"
#include "app/MainWindow.h"
#include "app/ShellServices.h"
#include "app/SingleInstance.h"
#include "collections/FTAdvancedTimersCollection.h"
#include "collections/FTChain.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/FTSimpleTimerViewController.h"
#include "screens/NavigationStack.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateBus.h"

using namespace tarnwick;
using tarnwick::testing::eventually;
using tarnwick::testing::PrivateBus;

namespace {

// The session bus of the whole process: a private one, set before the application connects.
PrivateBus& sessionBus() {
    // Allocated once and never deleted, so the bus outlives every test and the application
    // connected to it.
    static PrivateBus* bus = new PrivateBus(QStringLiteral("intents-caller"));
    return *bus;
}

// One widget application for the process, offscreen, with its own data directory, on the
// private session bus; no system bus or sound server.
QApplication& application() {
    static QTemporaryDir dataDirectory;
    static int argc = 1;
    static char name[] = "intents_bus_tests";
    static char* argv[] = {name, nullptr};
    // The lambda runs only on the first call and sets the environment before QApplication is
    // constructed; it calls sessionBus() itself, so the bus exists before its address is read.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TARNWICK_DATA_DIR", dataDirectory.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus().address().toUtf8());
        // Unreachable addresses for the system bus and the sound server keep the application off
        // the machine's own.
        qputenv("TARNWICK_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The methods of `interfaceName` in introspection data: "Name(i seconds, b fullscreen)".
QStringList methodsOf(const QString& xml, const QString& interfaceName) {
    QStringList methods;
    QXmlStreamReader reader(xml);
    // Read to the end: a malformed file gives no methods.
    bool inInterface = false;
    QStringList arguments;
    QString method;
    // Streams through the XML, tracking whether the reader is inside the named interface. A
    // method's args are collected between its start and end tags and emitted as "Name(type name,
    // ...)".
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        // The start of any other interface sets inInterface to false, so its methods are skipped.
        if (reader.isStartElement() && name == QLatin1String("interface"))
            inInterface = reader.attributes().value("name") == interfaceName;
        else if (inInterface && reader.isStartElement() && name == QLatin1String("method")) {
            method = reader.attributes().value("name").toString();
            arguments.clear();
        } else if (inInterface && reader.isStartElement() && name == QLatin1String("arg")) {
            arguments << reader.attributes().value("type").toString() + u' ' +
                             reader.attributes().value("name").toString();
        } else if (inInterface && reader.isEndElement() && name == QLatin1String("method")) {
            methods << QStringLiteral("%1(%2)").arg(method, arguments.join(QStringLiteral(", ")));
        } else if (reader.isEndElement() && name == QLatin1String("interface")) {
            inInterface = false;
        }
    }
    // On a parse error the result is a single "error: …" entry, so a comparison with the expected
    // list fails and shows the reason.
    return reader.hasError() ? QStringList{QStringLiteral("error: ") + reader.errorString()}
                             : methods;
}

// The window launched over its real (silent) services, serving the application object on the
// private session bus; a second connection calls it as gdbus or a voice assistant would.
class IntentsOnTheBus : public ::testing::Test {
  protected:
    void SetUp() override {
        // With no address there is no bus to test against, so the whole test is skipped.
        if (sessionBus().address().isEmpty())
            GTEST_SKIP() << "no dbus-daemon to start a private session bus";
        application();
        // A store of this test's own.
        qputenv("TARNWICK_DATA_DIR", dataDirectory.path().toUtf8());
        QString error;
        auto services = ShellServices::create({}, &error);
        ASSERT_TRUE(services) << error.toStdString();
        deps = services->deps();
        global = services->globalUserDefaults();
        // Saved through the shared defaults before the delegate is created and launched.
        addChainTimer(QStringLiteral("Run"), 600);
        delegate = std::make_unique<FTAppDelegate>(std::move(services), &bus);
        QString message;
        // Registers the application object and claims the bus name; any role other than Primary
        // means another instance holds the name and the calls would go elsewhere.
        ASSERT_EQ(SingleInstance::claimOrForward(QDBusConnection::sessionBus(), &bus, {}, &message),
                  SingleInstance::Role::Primary)
            << message.toStdString();
        delegate->didFinishLaunching({});
        window = delegate->window();
        // The dereferenced results are the new timers' identifiers, later looked for among the
        // active uuids.
        tea =
            *delegate->advancedTimers()->addTimer("Tea", FTTimingModeByDuration, 240, std::nullopt);
        coffee = *delegate->advancedTimers()->addTimer("Coffee", FTTimingModeByDuration, 300,
                                                       std::nullopt);
    }
    void TearDown() override {
        if (delegate) delegate->stopAllActiveTimers();
        delegate.reset();
        // Releasing the path and name on the process-wide connection lets the next test's SetUp
        // claim Primary again.
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(kApplicationObjectPath));
        QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(kApplicationBusName));
    }

    // A chain of one timer, stored as the chains' tab stores it.
    void addChainTimer(const QString& name, int64_t seconds) {
        // Loads the stored chains, gives a fixed uuid a profile with the name and face value,
        // appends that uuid to the last chain and saves; each test reuses the same uuid in its own
        // store.
        FTChainList chains(global);
        chains.reloadAllChains();
        const QString uuid = QStringLiteral("00000001-0000-4000-8000-000000000000");
        auto profile = global->timerUserDefaultsForUUID(uuid);
        profile->setTimerName(name);
        profile->setTimerFaceValue(seconds);
        chains.timerChains().last()->timerUUIDs.append(uuid);
        ASSERT_TRUE(chains.saveChains());
        run = uuid;
    }

    // Calls a method of the intents interface and waits for the answer.
    QDBusMessage call(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kApplicationBusName, kApplicationObjectPath, kIntentsInterface, method);
        message.setArguments(arguments);
        // The call goes out on the private bus's own connection, not the application's, so it
        // arrives as from another client; 5000 ms is the reply timeout.
        QDBusPendingCall pending = sessionBus().connection().asyncCall(message, 5000);
        // If eventually gives up, the failure is recorded and the unfinished reply is returned
        // anyway.
        EXPECT_TRUE(eventually([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    bool advancedRuns(const QString& uuid) const {
        return deps.customTimersController->activeUUIDs().contains(uuid);
    }
    int64_t runningCount() const { return delegate->activeTimerCount(); }

    QTemporaryDir dataDirectory;
    ApplicationBusObject bus;
    FTCommonDeps deps;
    std::shared_ptr<FTUserDefaults> global;
    std::unique_ptr<FTAppDelegate> delegate;
    MainWindow* window = nullptr;
    QString tea, coffee, run;
};

TEST_F(IntentsOnTheBus, EachMethodStartsItsTimerOnItsTab) {
    // The quick timer's tab shows a pushed page and another tab is selected: the intent
    // returns to the quick timer's first screen.
    NavigationStack* quickStack = NavigationStack::of(delegate->quickTimerViewController());
    // Pushing a page makes the depth 2, so the intent's pop to root shows as depth 1.
    quickStack->push(new QWidget);
    window->tabs()->setCurrentIndex(1);
    ASSERT_EQ(quickStack->depth(), 2);

    EXPECT_EQ(call("StartQuickTimerForDuration", {42, false}).type(), QDBusMessage::ReplyMessage);
    // The tab and stack are already reset when the reply arrives, while the timer start is awaited
    // with eventually.
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(quickStack->depth(), 1);
    EXPECT_TRUE(
        eventually([&] { return delegate->allTimerOwners().at(0)->activeTimerCount() == 1; }));
    // The running quick timer is also persisted in the global defaults.
    EXPECT_TRUE(global->hasPersistedUnexpiredTimer());

    // Names are compared ignoring case.
    EXPECT_EQ(call("StartAdvancedTimer", {QStringLiteral("tEA"), false}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    EXPECT_TRUE(eventually([&] { return advancedRuns(tea); }));
    EXPECT_FALSE(advancedRuns(coffee));

    // The lower-case name "run" finds the chain timer named Run.
    EXPECT_EQ(call("StartTimerChain", {QStringLiteral("run"), false}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(
        eventually([&] { return deps.chainTimersController->activeUUIDs().contains(run); }));

    EXPECT_EQ(call("StartQuickTimerWithEndingTime", {7, 5, false}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    // Still one quick timer, restarted to end at 07:05.
    EXPECT_TRUE(eventually([&] {
        const auto ending = global->expectedEndingTime();
        return ending && ending->toLocalTime().time().hour() == 7 &&
               ending->toLocalTime().time().minute() == 5;
    }));
    // Three timers run: the quick timer, restarted rather than added, plus Tea and the chain timer
    // Run.
    EXPECT_EQ(runningCount(), 3);

    // With full screen asked for, the timer's full-screen view follows the start.
    EXPECT_EQ(call("StartQuickTimerForDuration", {30, true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(eventually([&] {
        return FTFullScreenViewController::presentedBy(delegate->quickTimerViewController());
    }));
}

TEST_F(IntentsOnTheBus, ANameThatMatchesNoTimerStartsNothing) {
    // An unknown name is no bus error: the call gets a normal reply and nothing starts.
    EXPECT_EQ(call("StartAdvancedTimer", {QStringLiteral("Nope"), false}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("StartTimerChain", {QStringLiteral("Tea"), false}).type(),
              QDBusMessage::ReplyMessage)
        << "an advanced timer's name is no chain timer's";
    // Intents are carried out in order: once this one has started, the two before it are done.
    EXPECT_EQ(call("StartAdvancedTimer", {QStringLiteral("Coffee"), false}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(eventually([&] { return advancedRuns(coffee); }));
    // Only Coffee runs, so neither the unknown name nor Tea called as a chain started anything.
    EXPECT_EQ(runningCount(), 1);
}

TEST_F(IntentsOnTheBus, MalformedArgumentsGetAnErrorNamingThemAndStartNothing) {
    struct Row {
        const char* method;
        QVariantList arguments;
        const char* error;
        const char* saying;
    };
    // Range and empty-name errors come from the application with its own error name and mention
    // the argument. A wrong type or argument count matches no method signature, so the bus answers
    // UnknownMethod; the empty saying is contained in any message.
    const Row rows[] = {
        {"StartQuickTimerWithEndingTime",
         {24, 0, false},
         "me.ovrin.Talvano.Error.InvalidArgument",
         "hour"},
        {"StartQuickTimerWithEndingTime",
         {-1, 0, true},
         "me.ovrin.Talvano.Error.InvalidArgument",
         "hour"},
        {"StartQuickTimerWithEndingTime",
         {7, 60, false},
         "me.ovrin.Talvano.Error.InvalidArgument",
         "minute"},
        {"StartAdvancedTimer",
         {QString(), false},
         "me.ovrin.Talvano.Error.InvalidArgument",
         "name"},
        {"StartTimerChain",
         {QStringLiteral("   "), false},
         "me.ovrin.Talvano.Error.InvalidArgument",
         "name"},
        // Wrong types or counts never reach the application.
        {"StartQuickTimerForDuration",
         {QStringLiteral("ten"), false},
         "org.freedesktop.DBus.Error.UnknownMethod",
         ""},
        {"StartAdvancedTimer",
         {QStringLiteral("Tea")},
         "org.freedesktop.DBus.Error.UnknownMethod",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        const QDBusMessage reply = call(row.method, row.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), row.error);
        EXPECT_TRUE(reply.errorMessage().contains(row.saying))
            << reply.errorMessage().toStdString();
    }
    // A valid intent after them is the only thing that starts.
    EXPECT_EQ(call("StartAdvancedTimer", {QStringLiteral("Tea"), false}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(eventually([&] { return advancedRuns(tea); }));
    // Exactly one timer runs, and the window ends on Tea's tab, so none of the refused calls
    // started a timer.
    EXPECT_EQ(runningCount(), 1);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
}

// The description installed for callers is the interface the application serves.
TEST_F(IntentsOnTheBus, TheInstalledDescriptionMatchesTheServedInterface) {
    // Reads the description file from the source tree, at a path fixed when the test is compiled.
    QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/resources/me.ovrin.Talvano.Intents.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList described = methodsOf(QString::fromUtf8(file.readAll()), kIntentsInterface);

    // Asks the running application for its introspection data over the bus, as any client would
    // see it.
    QDBusMessage introspect =
        QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                       "org.freedesktop.DBus.Introspectable", "Introspect");
    QDBusPendingCall pending = sessionBus().connection().asyncCall(introspect, 5000);
    ASSERT_TRUE(eventually([&] { return pending.isFinished(); }));
    const QStringList served =
        methodsOf(pending.reply().arguments().value(0).toString(), kIntentsInterface);

    // The file is pinned to the four methods and their signatures, and then the served interface
    // must match it line for line.
    EXPECT_EQ(described.join(u'\n').toStdString(),
              "StartQuickTimerForDuration(i seconds, b fullscreen)\n"
              "StartQuickTimerWithEndingTime(i hour, i minute, b fullscreen)\n"
              "StartAdvancedTimer(s name, b fullscreen)\n"
              "StartTimerChain(s name, b fullscreen)");
    EXPECT_EQ(served.join(u'\n').toStdString(), described.join(u'\n').toStdString());
}

}  // namespace
