/*
 * Tests the analytics facade: how numeric event IDs map to event names, how a label, an integer or
 * a boolean becomes either a suffix of the name or a "label" parameter, and how user properties,
 * crash values and traces reach the sink. Most tests go through the AnalyticsTest fixture. It
 * installs a RecordingAnalyticsSink in the shared instance and removes it afterwards, and each
 * test compares the captured events in order. The JSON Lines tests use their own FTAnalytics
 * instance writing to a file in a temporary directory. They read that file back one JSON object
 * per line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <limits>
#include <vector>

#include "core/analytics/FTAnalytics.h"
#include "core/analytics/JsonLinesAnalyticsSink.h"
#include "tests/support/RecordingAnalyticsSink.h"

using namespace tarnwick;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using LoggedEvent = tarnwick::testing::RecordingAnalyticsSink::Event;
using RecordingSink = tarnwick::testing::RecordingAnalyticsSink;

// Installs a recording sink in the shared facade for one test.
struct AnalyticsTest : ::testing::Test {
    // gtest builds a new fixture object for each test, so every test starts with an empty
    // recorder.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    // This is the process-wide instance, so a sink set here outlives the test unless TearDown
    // removes it.
    FTAnalytics& analytics = FTAnalytics::shared();
    void SetUp() override { analytics.setSink(sink); }
    // Clearing the sink keeps later tests, including those without this fixture, from logging into
    // this test's recorder.
    void TearDown() override { analytics.setSink(nullptr); }
};

// Builds an expected event. Parameters default to empty, which is the shape of an event whose
// label was baked into its name.
LoggedEvent event(const char* name, QVariantMap parameters = {}) {
    return {QString::fromLatin1(name), parameters};
}
// The single-key map that logEventWithID sends when its third argument is false and the label is
// not baked into the name.
QVariantMap label(const char* text) {
    return {{QStringLiteral("label"), QString::fromLatin1(text)}};
}

// Checks the ID-to-name table. IDs without an entry, such as gaps, 0, negatives and 1000, fall
// back to "app".
TEST(AnalyticsNamesTest, EveryEventIDHasItsName) {
    // The gap IDs are listed last to show that a missing ID never borrows a neighbour's name.
    const std::pair<int32_t, const char*> table[] = {
        {1, "button"},
        {2, "frequency_config"},
        {3, "speed"},
        {4, "reminder_format"},
        {5, "custom_end_reminder"},
        {6, "initial_delay"},
        {7, "language_override"},
        {8, "voice_override"},
        {9, "today"},
        {10, "keep_awake"},
        {11, "ducks_other"},
        {12, "autorepeat"},
        {13, "minute_customization"},
        {14, "second_customization"},
        {15, "theme"},
        {16, "locale_and_lang"},
        {17, "per_second"},
        {18, "overtime_interval"},
        {19, "time_unit"},
        {20, "notif_auth_status"},
        {21, "audio_interrupt_begin"},
        {22, "audio_interrupt_end"},
        {23, "audio_interrupt_recover"},
        {24, "app_suspension"},
        {25, "app_suspension_notif"},
        {26, "timer_reset"},
        {27, "timer_restore"},
        {28, "effective_timer_done"},
        {29, "notif_promo_button"},
        {30, "voice_loading"},
        {34, "notif_timer_done"},
        {35, "notif_response"},
        {36, "notif_settings"},
        {37, "failed_to_get_time_strings"},
        {38, "preferred_tab_index"},
        {39, "play_ticking_sound"},
        {40, "sign_in_anonym_success"},
        {41, "sign_in_anonym_failure"},
        {44, "start_advanced"},
        {45, "start_chain"},
        {49, "validation_error"},
        // No name of their own.
        {0, "app"},
        {31, "app"},
        {33, "app"},
        {42, "app"},
        {46, "app"},
        {50, "app"},
        {51, "app"},
        {1000, "app"},
        {-1, "app"},
    };
    for (const auto& [id, name] : table) {
        // Tags any failure with the ID being checked.
        SCOPED_TRACE(id);
        EXPECT_EQ(FTAnalytics::eventNameForID(id), QString::fromLatin1(name));
    }
    // The enum form must give the same name as its number.
    EXPECT_EQ(FTAnalytics::eventNameForID(AnalyticsEvent::NotifAuthStatus),
              QStringLiteral("notif_auth_status"));
}

// With true, the label is appended after an underscore: ID 0 with "coldlaunch" gives
// "app_coldlaunch". With false, the name is unchanged and the label goes into parameters. The
// unknown ID 77 first falls back to "app", then takes its suffix and becomes "app_x".
TEST_F(AnalyticsTest, LabelsAreBakedIntoTheNameOrSentAsParameter) {
    // With no label, the event carries only the bare name and no parameters.
    analytics.logEventWithID(AnalyticsEvent::App);
    analytics.logEventWithID(0, QStringLiteral("coldlaunch"), true);
    analytics.logEventWithID(20, QStringLiteral("denied"), true);
    analytics.logEventWithID(35, QStringLiteral("com.apple.UNNotificationDefaultActionIdentifier"),
                             false);
    // Commas inside a parameter label are kept verbatim and are not split.
    analytics.logEventWithID(2, QStringLiteral("10,30,60,300,600,1800"), false);
    analytics.logEventWithID(77, QStringLiteral("x"), true);

    EXPECT_THAT(
        sink->events(),
        ElementsAre(
            event("app"), event("app_coldlaunch"), event("notif_auth_status_denied"),
            event("notif_response", label("com.apple.UNNotificationDefaultActionIdentifier")),
            event("frequency_config", label("10,30,60,300,600,1800")), event("app_x")));
}

// An empty label, whether a null QString or an empty literal, drops the event in both the baked
// and the parameter form.
TEST_F(AnalyticsTest, EmptyLabelLogsNothing) {
    analytics.logEventWithID(20, QString(), true);
    analytics.logEventWithID(35, QStringLiteral(""), false);
    EXPECT_THAT(sink->events(), IsEmpty());
}

// logEventWithIDValue sends the number's decimal text as a label parameter. The bool form bakes 1
// or 0 into the name, so ID 6 with true gives "initial_delay_1".
TEST_F(AnalyticsTest, ValueAndBoolForms) {
    analytics.logEventWithIDValue(17, 10);
    analytics.logEventWithIDValue(17, -3);
    analytics.logEventWithIDValue(17, 0);  // "0" is a label, not an empty one
    // The full 19-digit text of the int64 maximum shows the value is not narrowed to 32 bits.
    analytics.logEventWithIDValue(38, std::numeric_limits<int64_t>::max());
    analytics.logEventWithIDBoolValue(6, true);
    analytics.logEventWithIDBoolValue(10, false);

    EXPECT_THAT(sink->events(),
                ElementsAre(event("per_second", label("10")), event("per_second", label("-3")),
                            event("per_second", label("0")),
                            event("preferred_tab_index", label("9223372036854775807")),
                            event("initial_delay_1"), event("keep_awake_0")));
}

// User properties are recorded as (name, value text) pairs in call order. The number 42 becomes
// "42", and push-enabled true becomes "1" under the name PushNotificationEnabled.
TEST_F(AnalyticsTest, UserPropertiesAndCrashValuesPassThrough) {
    analytics.setUserPropertyNumber(42, QStringLiteral("LaunchCount"));
    analytics.setUserPropertyString(QStringLiteral("Linux_6"), QStringLiteral("OSMajorVersion"));
    analytics.setUserPropertyPushNotificationEnabled(true);
    analytics.setCrashValue(QStringLiteral("NSLocale.preferredLanguages"),
                            QStringList{QStringLiteral("en-US")});
    // logEventWithName passes its name and parameters through unchanged, with no ID lookup.
    analytics.logEventWithName(QStringLiteral("custom"), {{QStringLiteral("k"), 1}});

    using P = std::pair<QString, QString>;
    EXPECT_THAT(sink->userProperties(),
                ElementsAre(P{"LaunchCount", "42"}, P{"OSMajorVersion", "Linux_6"},
                            P{"PushNotificationEnabled", "1"}));
    EXPECT_EQ(sink->crashValues().value(QStringLiteral("NSLocale.preferredLanguages")).toStringList(),
              QStringList{QStringLiteral("en-US")});
    EXPECT_THAT(sink->events(),
                ElementsAre(LoggedEvent{QStringLiteral("custom"), {{QStringLiteral("k"), 1}}}));
}

// This test has no fixture, so it clears the shared sink itself. With no sink every call is
// dropped and startTrace returns null, so callers must check the trace before using it.
TEST(AnalyticsWithoutSinkTest, EverythingIsANoOp) {
    FTAnalytics::shared().setSink(nullptr);
    FTAnalytics::shared().logEventWithID(1, QStringLiteral("x"), true);
    FTAnalytics::shared().setUserPropertyNumber(1, QStringLiteral("p"));
    EXPECT_EQ(FTAnalytics::shared().startTrace(QStringLiteral("trace")), nullptr);
}

// Splits the file on '\n'. A file that ends with a newline leaves an empty last piece, which is
// checked and then skipped. EXPECT is used instead of ASSERT because gtest ASSERT macros only work
// in void functions.
std::vector<QJsonObject> readJsonLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<QJsonObject> objects;
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the file must end with a newline";
    // i + 1 < size skips the final empty piece after the last newline.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error;
        QJsonDocument document = QJsonDocument::fromJson(lines[i], &error);
        EXPECT_TRUE(document.isObject()) << "line " << i << ": " << lines[i].toStdString();
        objects.push_back(document.object());
    }
    return objects;
}

// Checks four things: an existing file is appended to, a label with a newline and quotes
// round-trips, metrics with the same name are summed (2 + 3 = 5), and the trace line is written
// only by the first stop.
TEST(JsonLinesAnalyticsSinkTest, WritesOneObjectPerLineAndTraceMetricsOnStop) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("analytics.jsonl"));
    {
        // The block closes the seeded file before the sink opens it.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("{\"earlier\":true}\n");
    }
    QString error;
    auto sink = JsonLinesAnalyticsSink::open(path, &error);
    ASSERT_NE(sink, nullptr) << error.toStdString();

    // A local instance, so the shared facade is not touched.
    FTAnalytics analytics;
    analytics.setSink(sink);
    // The newline and quotes must be escaped for the record to stay on one line. The exact line
    // count below depends on that.
    analytics.logEventWithID(35, QStringLiteral("line\nbreak \"quoted\""), false);
    auto trace = analytics.startTrace(QStringLiteral("timer"));
    ASSERT_NE(trace, nullptr);
    trace->incrementMetric(QStringLiteral("ticks"), 2);
    trace->incrementMetric(QStringLiteral("ticks"), 3);
    trace->incrementMetric(QStringLiteral("late"), 1);
    analytics.setUserPropertyString(QStringLiteral("1"), QStringLiteral("PushNotificationEnabled"));
    // The trace line is written at stop, after the user property line, which is why it is the
    // fourth line.
    trace->stop();
    trace->stop();  // a second stop writes nothing

    const auto lines = readJsonLines(path);
    // Four lines: the seeded one, the event, the user property and one trace line. A write on the
    // second stop would make five.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].value(QStringLiteral("earlier")).toBool()) << "opening appends";
    EXPECT_EQ(lines[1].value(QStringLiteral("event")).toString(), QStringLiteral("notif_response"));
    EXPECT_EQ(lines[1]
                  .value(QStringLiteral("parameters"))
                  .toObject()
                  .value(QStringLiteral("label"))
                  .toString(),
              QStringLiteral("line\nbreak \"quoted\""));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("time")));
    EXPECT_EQ(lines[2].value(QStringLiteral("user_property")).toString(),
              QStringLiteral("PushNotificationEnabled"));
    EXPECT_EQ(lines[3].value(QStringLiteral("trace")).toString(), QStringLiteral("timer"));
    const QJsonObject metrics = lines[3].value(QStringLiteral("metrics")).toObject();
    EXPECT_EQ(metrics.value(QStringLiteral("ticks")).toInteger(), 5);
    EXPECT_EQ(metrics.value(QStringLiteral("late")).toInteger(), 1);
}

// Opening inside a directory that does not exist yields null and fills in the error text.
TEST(JsonLinesAnalyticsSinkTest, UnwritablePathGivesNullAndAReason) {
    QString error;
    EXPECT_EQ(
        JsonLinesAnalyticsSink::open(QStringLiteral("/nonexistent-dir/analytics.jsonl"), &error),
        nullptr);
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
