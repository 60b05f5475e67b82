/*
 * Tests the widget model directly, without running the program. configurationFromJson validates
 * per-kind JSON into a WidgetConfiguration, and resolvedButtons turns that into WidgetButtonInfo,
 * whose title, link, icon and red clock-face marks are checked. Other tests cover refusal
 * messages, round trips through configurationToJson, language selection for string tables, the
 * providers' entries and timelines, and the widget declarations. The helpers json and parsed turn
 * literal text into a configuration so each row stays a short string.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <numbers>

#include "widget/ShortcutConfiguration.h"
#include "widget/ShortcutProviders.h"
#include "widget/ShortcutStrings.h"
#include "widget/ShortcutWidgets.h"

namespace quendle {
namespace {

// QJsonDocument::fromJson yields a null document on malformed text, whose object() is empty, so
// bad text reads here as {}.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Records a parse failure but still returns newConfiguration(kind), so the calling test continues
// and reports its own mismatches instead of crashing on an empty optional.
WidgetConfiguration parsed(WidgetKind kind, const char* text) {
    Parsed<WidgetConfiguration> configuration = configurationFromJson(kind, json(text));
    EXPECT_TRUE(configuration) << text << ": " << configuration.error.toStdString();
    return configuration.value.value_or(newConfiguration(kind));
}

// The red marks of a button, in degrees, none when absent.
struct RedMarks {
    std::optional<double> hour;
    std::optional<double> minute;
};

// Keeps only red marks: one 5 wide and 10 long counts as the hour mark, any other red one as the
// minute mark. Angles are converted from radians, so π/6 becomes 30 degrees, and a later mark of
// the same class overwrites an earlier one.
RedMarks redMarks(const WidgetButtonInfo& info) {
    RedMarks marks;
    for (const MarkView& mark : clockFaceMarks(info)) {
        if (mark.color != MarkView::Tint::Red) continue;
        const double degrees = mark.angle * 180.0 / std::numbers::pi;
        (mark.width == 5 && mark.length == 10 ? marks.hour : marks.minute) = degrees;
    }
    return marks;
}

// hourMark and minuteMark are degrees on the face. The rows expect 30 per hour and 6 per minute,
// with no mark for a zero part: 90 minutes is 1 h 30 min, giving marks of 30 and 180.
struct SingleRow {
    const char* name;
    const char* configuration;
    const char* title;
    const char* url;
    const char* icon;
    std::optional<double> hourMark;
    std::optional<double> minuteMark;
};

class SingleWidgetButton : public ::testing::TestWithParam<SingleRow> {};

TEST_P(SingleWidgetButton, ResolvesTitleLinkIconAndMarks) {
    const SingleRow& row = GetParam();
    const WidgetButtonInfo info =
        resolvedButtons(parsed(WidgetKind::Single, row.configuration)).front();
    // The titles in the rows are English, which is what default-constructed strings give, as the
    // declaration test also shows with "Shortcuts".
    const ShortcutStrings english;
    EXPECT_EQ(info.title(english).toStdString(), row.title);
    EXPECT_EQ(info.url().toStdString(), row.url);
    EXPECT_EQ(info.iconName().toStdString(), row.icon);
    const RedMarks marks = redMarks(info);
    // Presence is compared first, then values within 1e-9, because the angles pass through radians
    // and back.
    EXPECT_EQ(marks.hour.has_value(), row.hourMark.has_value());
    EXPECT_EQ(marks.minute.has_value(), row.minuteMark.has_value());
    if (marks.hour && row.hourMark) {
        EXPECT_NEAR(*marks.hour, *row.hourMark, 1e-9);
    }
    if (marks.minute && row.minuteMark) {
        EXPECT_NEAR(*marks.minute, *row.minuteMark, 1e-9);
    }
}

// Notable rows: timeUnit 2 without a duration shows the default 5 as "5 hr". A duration of 0 with
// no unit reads "0 hr", while 3725 stays "3725 sec" with marks for 1 h 2 min. An unset target time
// takes the position hour 16, and 16 × 30 gives 480 degrees. Noon keeps 360 rather than 0.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SingleWidgetButton,
    ::testing::Values(
        SingleRow{"NewWidget", "{}", "5 min", "ovrintalvano://setseconds/300", "timer",
                  std::nullopt, 30},
        SingleRow{"SecondsUnitWithoutDuration", R"({"timeUnit": 1})", "5 min",
                  "ovrintalvano://setseconds/300", "timer", std::nullopt, 30},
        SingleRow{"MinutesUnitWithoutDuration", R"({"timeUnit": 2})", "5 hr",
                  "ovrintalvano://setseconds/18000", "timer", 150, std::nullopt},
        SingleRow{"NinetyMinutes", R"({"duration": 90, "timeUnit": 2})", "90 min",
                  "ovrintalvano://setseconds/5400", "timer", 30, 180},
        SingleRow{"UnsetUnitCountsSeconds", R"({"duration": 45})", "45 sec",
                  "ovrintalvano://setseconds/45", "timer", std::nullopt, std::nullopt},
        SingleRow{"WholeHours", R"({"duration": 3, "timeUnit": 3})", "3 hr",
                  "ovrintalvano://setseconds/10800", "timer", 90, std::nullopt},
        SingleRow{"ZeroIsHours", R"({"duration": 0})", "0 hr", "ovrintalvano://setseconds/0",
                  "timer", std::nullopt, std::nullopt},
        SingleRow{"HourAndSecondsLeft", R"({"duration": 3725})", "3725 sec",
                  "ovrintalvano://setseconds/3725", "timer", 30, 12},
        SingleRow{"TargetTimeMorning",
                  R"({"buttonType": 2, "targetTime": {"hour": 9, "minute": 5}})", "9:05 AM",
                  "ovrintalvano://settargettime/9:5", "clock", 270, 30},
        SingleRow{"TargetTimeMidnight",
                  R"({"buttonType": 2, "targetTime": {"hour": 0, "minute": 0}})", "12:00 AM",
                  "ovrintalvano://settargettime/0:0", "clock", std::nullopt, std::nullopt},
        SingleRow{"TargetTimeNoon",
                  R"({"buttonType": 2, "targetTime": {"hour": 12, "minute": 30}})", "12:30 PM",
                  "ovrintalvano://settargettime/12:30", "clock", 360, 180},
        SingleRow{"TargetTimeWithoutHour", R"({"buttonType": 2, "targetTime": {"minute": 5}})",
                  "12:05 AM", "ovrintalvano://settargettime/0:5", "clock", std::nullopt, 30},
        SingleRow{"TargetTimeUnsetTakesPositionHour", R"({"buttonType": 2})", "4:00 PM",
                  "ovrintalvano://settargettime/16:0", "clock", 480, std::nullopt},
        SingleRow{"DurationTypeIgnoresTargetTime",
                  R"({"buttonType": 1, "targetTime": {"hour": 7}})", "5 min",
                  "ovrintalvano://setseconds/300", "timer", std::nullopt, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Every colour from 0 through kLastWidgetColor inclusive must survive fromSingle unchanged, while
// each resolved hybrid button is blue whatever its configuration.
TEST(SingleWidgetButton, KeepsTheColourAndTheHybridIsAlwaysBlue) {
    for (qint64 color = 0; color <= kLastWidgetColor; ++color) {
        FTSingleShortcutConfigurationIntent single;
        single.color = FTWidgetColor(color);
        EXPECT_EQ(WidgetButtonInfo::fromSingle(single).color, color);
    }
    for (const WidgetButtonInfo& button : resolvedButtons(FTHybridShortcutConfigurationIntent{}))
        EXPECT_EQ(button.color, FTWidgetColorBlue);
}

struct HybridRow {
    // Positions are 1-based and converted to a vector index by subtracting one.
    int button;  // 1…9
    const char* title;
    const char* url;
};

class HybridDefaults : public ::testing::TestWithParam<HybridRow> {};

TEST_P(HybridDefaults, NewWidgetShowsThePositionDefaults) {
    const HybridRow& row = GetParam();
    const std::vector<WidgetButtonInfo> buttons =
        resolvedButtons(newConfiguration(WidgetKind::Hybrid));
    // ASSERT rather than EXPECT, because at() on a shorter vector would throw before the row could
    // be checked.
    ASSERT_EQ(buttons.size(), 9u);
    const WidgetButtonInfo& button = buttons.at(std::size_t(row.button - 1));
    EXPECT_EQ(button.title(ShortcutStrings()).toStdString(), row.title);
    EXPECT_EQ(button.url().toStdString(), row.url);
}

// The same nine defaults that the --links command test expects from the program.
INSTANTIATE_TEST_SUITE_P(
    Buttons, HybridDefaults,
    ::testing::Values(HybridRow{1, "30 sec", "ovrintalvano://setseconds/30"},
                      HybridRow{2, "1 min", "ovrintalvano://setseconds/60"},
                      HybridRow{3, "90 sec", "ovrintalvano://setseconds/90"},
                      HybridRow{4, "2 min", "ovrintalvano://setseconds/120"},
                      HybridRow{5, "3 min", "ovrintalvano://setseconds/180"},
                      HybridRow{6, "5 min", "ovrintalvano://setseconds/300"},
                      HybridRow{7, "6:00 PM", "ovrintalvano://settargettime/18:0"},
                      HybridRow{8, "8:00 PM", "ovrintalvano://settargettime/20:0"},
                      HybridRow{9, "10:00 PM", "ovrintalvano://settargettime/22:0"}),
    [](const auto& info) { return "Button" + std::to_string(info.param.button); });

// buttons[0] switched to a clock time takes position 1's default hour 6. Button 5's 45 is in
// seconds, and button 7 switched to a duration takes its position default of 600 seconds, shown as
// "10 min". Button 8's time is used without a type, button 9's 7200 seconds reads "2 hr", and
// untouched button 4 keeps 120.
TEST(HybridButtons, EachButtonReadsItsOwnParametersAndFallsBackToItsPosition) {
    const auto configuration = parsed(WidgetKind::Hybrid, R"({
        "button1Type": 2,
        "button5Duration": 45,
        "button7Type": 1,
        "button8TargetTime": {"hour": 7, "minute": 5},
        "button9Type": 1, "button9Duration": 7200})");
    const std::vector<WidgetButtonInfo> buttons = resolvedButtons(configuration);
    const ShortcutStrings english;
    // A type switched to a clock time uses the position's default hour, a duration type the
    // position's default duration (in seconds: the hybrid widget has no unit).
    EXPECT_EQ(buttons[0].url(), "ovrintalvano://settargettime/6:0");
    EXPECT_EQ(buttons[0].title(english), "6:00 AM");
    EXPECT_EQ(buttons[4].url(), "ovrintalvano://setseconds/45");
    EXPECT_EQ(buttons[6].url(), "ovrintalvano://setseconds/600");
    EXPECT_EQ(buttons[6].title(english), "10 min");
    EXPECT_EQ(buttons[7].url(), "ovrintalvano://settargettime/7:5");
    EXPECT_EQ(buttons[7].title(english), "7:05 AM");
    EXPECT_EQ(buttons[8].title(english), "2 hr");
    EXPECT_EQ(buttons[3].url(), "ovrintalvano://setseconds/120");
}

struct RefusedRow {
    const char* name;
    WidgetKind kind;
    const char* configuration;
    // Only a substring is compared, so the rest of the message wording can change.
    const char* reason;  // part of the one-line message
};

class RefusedConfiguration : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedConfiguration, IsRefusedWithItsReason) {
    const RefusedRow& row = GetParam();
    const Parsed<WidgetConfiguration> configuration =
        configurationFromJson(row.kind, json(row.configuration));
    EXPECT_FALSE(configuration);
    EXPECT_TRUE(configuration.error.contains(QLatin1String(row.reason)))
        << configuration.error.toStdString();
    // The message must be one line, which is what lets the command print each refusal as a single
    // stderr line.
    EXPECT_FALSE(configuration.error.contains(QLatin1Char('\n')));
}

// Links carry seconds up to 2147483647. 35791395 minutes is 2147483700 seconds and 596524 hours is
// 2147486400, both just past the limit. Keys outside the kind's parameters are refused, including
// button10 and a single-widget parameter on the hybrid.
INSTANTIATE_TEST_SUITE_P(
    BadValues, RefusedConfiguration,
    ::testing::Values(
        RefusedRow{"UnknownButtonType", WidgetKind::Single, R"({"buttonType": 3})",
                   "buttonType must be one of"},
        RefusedRow{"NegativeButtonType", WidgetKind::Hybrid, R"({"button4Type": -1})",
                   "button4Type must be one of"},
        RefusedRow{"UnknownUnit", WidgetKind::Single, R"({"timeUnit": 4})",
                   "timeUnit must be one of"},
        RefusedRow{"UnknownColour", WidgetKind::Single, R"({"color": 7})", "color must be one of"},
        RefusedRow{"NegativeDuration", WidgetKind::Single, R"({"duration": -30})", "out of range"},
        RefusedRow{"FractionalDuration", WidgetKind::Hybrid, R"({"button2Duration": 1.5})",
                   "whole number"},
        RefusedRow{"DurationAsText", WidgetKind::Single, R"({"duration": "90"})", "whole number"},
        RefusedRow{"SecondsBeyondTheLinkRange", WidgetKind::Hybrid,
                   R"({"button1Duration": 2147483648})", "out of range"},
        RefusedRow{"MinutesBeyondTheLinkRange", WidgetKind::Single,
                   R"({"duration": 35791395, "timeUnit": 2})", "out of range"},
        RefusedRow{"HoursBeyondTheLinkRange", WidgetKind::Single,
                   R"({"duration": 596524, "timeUnit": 3})", "out of range"},
        RefusedRow{"Hour24", WidgetKind::Single, R"({"targetTime": {"hour": 24, "minute": 0}})",
                   "hour must be"},
        RefusedRow{"Minute60", WidgetKind::Hybrid,
                   R"({"button7TargetTime": {"hour": 7, "minute": 60}})", "minute must be"},
        RefusedRow{"SecondsInATime", WidgetKind::Single,
                   R"({"targetTime": {"hour": 7, "second": 5}})", "unknown component"},
        RefusedRow{"TimeAsText", WidgetKind::Single, R"({"targetTime": "9:05"})",
                   "must be an object"},
        RefusedRow{"MisspeltParameter", WidgetKind::Single, R"({"colour": 2})",
                   "unknown parameter \"colour\""},
        RefusedRow{"TenthButton", WidgetKind::Hybrid, R"({"button10Type": 1})",
                   "unknown parameter"},
        RefusedRow{"SingleParameterOnHybrid", WidgetKind::Hybrid, R"({"color": 1})",
                   "unknown parameter"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first and third texts sit exactly at the accepted limits: 35791394 × 60 = 2147483640 and
// 2147483647 seconds. An empty targetTime is accepted too. Each must parse, serialise and parse
// back to an equal configuration.
TEST(ConfigurationJson, AcceptsTheLimitsAndKeepsEveryParameterThroughARoundTrip) {
    for (const auto& [kind, text] : std::vector<std::pair<WidgetKind, const char*>>{
             {WidgetKind::Single,
              R"({"duration": 35791394, "timeUnit": 2, "color": 6, "buttonType": 1,
                                      "targetTime": {"hour": 23, "minute": 59}})"},
             {WidgetKind::Single, R"({"targetTime": {}})"},
             {WidgetKind::Hybrid,
              R"({"button1Duration": 2147483647, "button9Type": 2, "button5Duration": 0,
                                      "button3TargetTime": {"hour": 0}})"}}) {
        const WidgetConfiguration configuration = parsed(kind, text);
        const Parsed<WidgetConfiguration> again =
            configurationFromJson(kind, configurationToJson(configuration));
        ASSERT_TRUE(again) << again.error.toStdString();
        EXPECT_EQ(*again.value, configuration) << text;
    }
}

// An explicit null is read the same as an absent key, so the result equals a new configuration.
TEST(ConfigurationJson, NullParametersAreUnset) {
    EXPECT_EQ(
        parsed(WidgetKind::Single, R"({"duration": null, "targetTime": null, "color": null})"),
        newConfiguration(WidgetKind::Single));
}

// A region is dropped when choosing a table, so de-AT uses the de folder, and a language with no
// table falls back to en.
TEST(ShortcutStrings, TitlesFollowTheLanguageOfTheStringTables) {
    const struct {
        const char* language;
        const char* folder;
        const char* ninetyMinutes;
        const char* ninetySeconds;
    } rows[] = {
        {"en-US", "en", "90 min", "90 sec"},
        {"de-AT", "de", "90 Min.", "90 Sek."},
        {"fr", "fr", "90 min", "90 s"},
        {"tlh", "en", "90 min", "90 sec"},  // no table: English
    };
    for (const auto& row : rows) {
        const ShortcutStrings strings = ShortcutStrings::forLanguage(QLatin1String(row.language));
        EXPECT_EQ(strings.code(), QLatin1String(row.folder)) << row.language;
        EXPECT_EQ(durationTitle(5400, strings), QString::fromUtf8(row.ninetyMinutes))
            << row.language;
        EXPECT_EQ(durationTitle(90, strings), QString::fromUtf8(row.ninetySeconds)) << row.language;
    }
}

// Empty variables count as unset and LANGUAGE comes first, using the first entry of its colon
// list. After it come LC_ALL, LC_MESSAGES and LANG, in that order. Underscores become hyphens, the
// encoding is dropped, and "C" yields "en". The saved values are restored at the end.
TEST(ShortcutStrings, SystemLanguageComesFromLanguageThenTheLocaleVariables) {
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"),
                                qgetenv("LANG")};
    qputenv("LANGUAGE", "");
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "de_CH.UTF-8");
    qputenv("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(ShortcutStrings::systemFirstLanguage(), "de-CH");
    EXPECT_EQ(ShortcutStrings::forSystemLanguage().code(), "de");
    qputenv("LANGUAGE", "fr_CA:de");
    EXPECT_EQ(ShortcutStrings::systemFirstLanguage(), "fr-CA");
    qputenv("LANGUAGE", "");
    qputenv("LC_MESSAGES", "C");
    EXPECT_EQ(ShortcutStrings::systemFirstLanguage(), "en");
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 4; ++i) qputenv(names[i], saved[i]);
}

// The arguments are key, fallback template and argument. An argument that itself contains the
// placeholder is inserted literally and not expanded again.
TEST(ShortcutStrings, ArgumentIsSubstitutedNotReadAsATemplate) {
    EXPECT_EQ(ShortcutStrings().fill(QStringLiteral("SimpleTimerButtonSecondsTemplate"),
                                     QStringLiteral("%@ sec"), QStringLiteral("%@")),
              "%@ sec");
}

// A fixed instant keeps the dates comparable. The placeholder carries a default configuration, a
// snapshot keeps the given one, and the hybrid timeline holds one entry dated now that reloads
// only at its end.
TEST(ShortcutProviders, EveryEntryIsDatedNowAndTheTimelineWaitsForTheNextConfiguration) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    FTSingleShortcutConfigurationIntent configured;
    configured.duration = 90;
    configured.timeUnit = FTDurationUnitMinutes;

    const SingleShortcutEntry placeholder = SingleShortcutProvider::placeholder(now);
    EXPECT_EQ(placeholder.date, now);
    EXPECT_EQ(placeholder.configuration, FTSingleShortcutConfigurationIntent{});
    EXPECT_EQ(SingleShortcutProvider::snapshot(configured, now).configuration, configured);
    const auto timeline =
        HybridShortcutProvider::timeline(FTHybridShortcutConfigurationIntent{}, now);
    ASSERT_EQ(timeline.entries.size(), 1u);
    EXPECT_EQ(timeline.entries.front().date, now);
    EXPECT_EQ(timeline.policy, TimelineReloadPolicy::AtEnd);
}

// Order matters here: index 0 must be the hybrid with only the medium family, and index 1 the
// single widget with small and circular. The German description checks that declarations take
// their text from the strings passed in.
TEST(ShortcurtsWidgets, DeclaresHybridThenSingleWithTheirFamilies) {
    const std::vector<WidgetDeclaration> widgets = ShortcurtsWidgets();
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(kindName(widgets[0].kind), "HybridShortcutWidget");
    EXPECT_EQ(widgets[0].displayName(ShortcutStrings()), "Shortcuts");
    EXPECT_EQ(widgets[0].supportedFamilies, std::vector<WidgetFamily>{WidgetFamily::SystemMedium});
    EXPECT_EQ(kindName(widgets[1].kind), "SingleShortcutWidget");
    EXPECT_EQ(widgets[1].description(ShortcutStrings::forLanguage(QStringLiteral("de"))),
              "Ein Timer nach Dauer oder Zielzeit");
    EXPECT_EQ(
        widgets[1].supportedFamilies,
        (std::vector<WidgetFamily>{WidgetFamily::SystemSmall, WidgetFamily::AccessoryCircular}));
}

}  // namespace
}  // namespace quendle
