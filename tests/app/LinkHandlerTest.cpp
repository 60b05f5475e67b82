/*
 * Tests how links are read and acted on. splitLink splits a link into scheme, host and decoded
 * path, leadingInteger32 reads a leading signed 32-bit number, and actionForLink maps a link to a
 * LinkAction. LinkHandler turns accepted actions into calls on a LinkTarget on a VirtualRunLoop.
 * The tables keep links that are accepted but do nothing apart from refused ones, because openURL
 * reports whether a link was taken even when nothing happens. The handler's timing matches the
 * intent dispatcher's: tab and root calls at once, the start half a second later.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>
#include <optional>

#include "app/LinkHandler.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;

namespace {

using Kind = LinkAction::Kind;

TEST(LinkParsing, SplitsSchemeHostAndDecodedPath) {
    struct Row {
        const char* link;
        const char* scheme;
        const char* host;
        const char* path;
    };
    // Query and fragment are dropped and %3A is decoded to ':'. User info and port are removed
    // from the host, and case is kept. Without '//' the host is empty and the rest is the path.
    const Row rows[] = {
        {"ovrintalvano://setminutes/5", "ovrintalvano", "setminutes", "/5"},
        {"ovrintalvano://setseconds", "ovrintalvano", "setseconds", ""},
        {"ovrintalvano://setseconds/", "ovrintalvano", "setseconds", "/"},
        {"ovrintalvano://settargettime/7%3A05?x=1#frag", "ovrintalvano", "settargettime", "/7:05"},
        {"ovrintalvano://user@setseconds:99/12", "ovrintalvano", "setseconds", "/12"},
        {"OvrinTalvano://SetSeconds/1", "OvrinTalvano", "SetSeconds", "/1"},
        {"ovrintalvano:setseconds/5", "ovrintalvano", "", "setseconds/5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        const auto parts = splitLink(row.link);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(*parts, (LinkParts{row.scheme, row.host, row.path}));
    }
    // Empty text, text with no scheme, an empty scheme, a scheme starting with a digit and a
    // scheme containing a space all yield no parts.
    for (const char* notALink : {"", "setseconds/5", "://x", "9x://setseconds/5", "a b://c"}) {
        SCOPED_TRACE(notALink);
        EXPECT_FALSE(splitLink(notALink).has_value());
    }
}

TEST(LinkParsing, LeadingIntegerReadsAsThePlatformDoes) {
    struct Row {
        const char* text;
        std::optional<int32_t> value;
    };
    // Leading whitespace and one sign are skipped, and digits stop at the first non-digit; text
    // with no digits yields 0. Leading zeros do not count toward the range, as
    // 0000000000002147483647 shows.
    const Row rows[] = {
        {"90", 90},
        {"90abc", 90},
        {"abc", 0},
        {"", 0},
        {"  42", 42},
        {"\t\n7", 7},
        {"+15", 15},
        {"-15", -15},
        {"--15", 0},
        {"- 15", 0},
        {"007", 7},
        {"1.9", 1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"0000000000002147483647", 2147483647},
        // Beyond the signed 32-bit range the value is malformed, never taken modulo 2^32.
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967296", std::nullopt},
        {"4294967298", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-99999999999999999999", std::nullopt},
        {"18446744073709551617x", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(leadingInteger32(row.text), row.value);
    }
}

TEST(LinkParsing, ActionsOfTheThreeHostsAndInvalidLinks) {
    struct Row {
        const char* link;
        Kind kind;
        int32_t seconds;
        int hour;
        int minute;
        bool accepted;
        const char* problem;  // for kind None: what the problem names
    };
    // setminutes multiplies by 60: 35791394 minutes is 2147483640 seconds and fits, but 35791395 ×
    // 60 = 2147483700 exceeds 2147483647 and is reported as outside. %2045 decodes to " 45", whose
    // space is skipped. accepted is what openURL answers: it is false only for another scheme and
    // for setseconds or setminutes without a value.
    const Row rows[] = {
        {"ovrintalvano://setminutes/5", Kind::DurationSeconds, 300, 0, 0, true, ""},
        {"ovrintalvano://setseconds/300", Kind::DurationSeconds, 300, 0, 0, true, ""},
        {"ovrintalvano://setseconds/90abc", Kind::DurationSeconds, 90, 0, 0, true, ""},
        // A value without digits is 0: accepted, and the timer is left stopped.
        {"ovrintalvano://setseconds/abc", Kind::DurationSeconds, 0, 0, 0, true, ""},
        {"ovrintalvano://setseconds/-1", Kind::DurationSeconds, -1, 0, 0, true, ""},
        {"ovrintalvano://setseconds/%2045", Kind::DurationSeconds, 45, 0, 0, true, ""},
        {"ovrintalvano://setseconds/12?fullscreen=1", Kind::DurationSeconds, 12, 0, 0, true, ""},
        {"ovrintalvano://setseconds/2147483647", Kind::DurationSeconds, 2147483647, 0, 0, true, ""},
        {"ovrintalvano://setminutes/35791394", Kind::DurationSeconds, 2147483640, 0, 0, true, ""},
        {"ovrintalvano://setminutes/-2", Kind::DurationSeconds, -120, 0, 0, true, ""},
        // Values beyond the signed 32-bit range, in the link or as seconds of its minutes, are
        // malformed: accepted, nothing starts (2^32 + 2 once started 2 seconds).
        {"ovrintalvano://setseconds/4294967298", Kind::None, 0, 0, 0, true,
         "outside -2147483648…2147483647"},
        {"ovrintalvano://setseconds/-2147483649", Kind::None, 0, 0, 0, true, "outside"},
        {"ovrintalvano://setminutes/35791395", Kind::None, 0, 0, 0, true,
         "35791395 minutes is outside"},
        {"ovrintalvano://setminutes/71582789", Kind::None, 0, 0, 0, true, "outside"},
        {"ovrintalvano://setminutes/-35791395", Kind::None, 0, 0, 0, true, "outside"},
        // No value: refused.
        {"ovrintalvano://setseconds/", Kind::None, 0, 0, 0, false, "no value after setseconds/"},
        {"ovrintalvano://setseconds", Kind::None, 0, 0, 0, false, "no value"},
        {"ovrintalvano://setminutes/", Kind::None, 0, 0, 0, false, "no value after setminutes/"},
        // Another scheme, or the scheme in other case: refused.
        {"https://setseconds/5", Kind::None, 0, 0, 0, false, "not an ovrintalvano: link"},
        {"OVRINTALVANO://setseconds/5", Kind::None, 0, 0, 0, false, "not an ovrintalvano: link"},
        {"not a link", Kind::None, 0, 0, 0, false, "not an ovrintalvano: link"},
        // Hosts are compared exactly; an unknown host is accepted and does nothing.
        {"ovrintalvano://SetSeconds/5", Kind::None, 0, 0, 0, true, "unknown host \"SetSeconds\""},
        {"ovrintalvano://open", Kind::None, 0, 0, 0, true, "unknown host"},
        {"ovrintalvano://", Kind::None, 0, 0, 0, true, "unknown host"},
        // Ending times.
        {"ovrintalvano://settargettime/7:05", Kind::EndingTime, 0, 7, 5, true, ""},
        {"ovrintalvano://settargettime/0:0", Kind::EndingTime, 0, 0, 0, true, ""},
        {"ovrintalvano://settargettime/23:59", Kind::EndingTime, 0, 23, 59, true, ""},
        {"ovrintalvano://settargettime/07:05pm", Kind::EndingTime, 0, 7, 5, true, ""},
        // Malformed ending times: accepted, nothing happens.
        {"ovrintalvano://settargettime/24:00", Kind::None, 0, 0, 0, true, "hour must be 0–23"},
        {"ovrintalvano://settargettime/-1:30", Kind::None, 0, 0, 0, true, "hour must be 0–23"},
        {"ovrintalvano://settargettime/4294967303:05", Kind::None, 0, 0, 0, true,
         "hour must be 0–23"},
        {"ovrintalvano://settargettime/7:60", Kind::None, 0, 0, 0, true, "minute must be 0–59"},
        {"ovrintalvano://settargettime/7:4294967301", Kind::None, 0, 0, 0, true,
         "minute must be 0–59"},
        {"ovrintalvano://settargettime/7", Kind::None, 0, 0, 0, true, "H:M"},
        {"ovrintalvano://settargettime/7:05:00", Kind::None, 0, 0, 0, true, "H:M"},
        {"ovrintalvano://settargettime/", Kind::None, 0, 0, 0, true,
         "no value after settargettime/"},
        {"ovrintalvano://settargettime", Kind::None, 0, 0, 0, true, "no value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        const LinkAction action = actionForLink(row.link);
        EXPECT_EQ(action.kind, row.kind);
        EXPECT_EQ(action.seconds, row.seconds);
        EXPECT_EQ(action.hour, row.hour);
        EXPECT_EQ(action.minute, row.minute);
        EXPECT_EQ(action.accepted, row.accepted);
        // problem must be empty for every action that does something, and must contain the row's
        // fragment otherwise.
        if (row.kind == Kind::None)
            EXPECT_TRUE(action.problem.contains(QString::fromUtf8(row.problem)))
                << action.problem.toStdString();
        else
            EXPECT_TRUE(action.problem.isEmpty()) << action.problem.toStdString();
    }
}

// Records what the handler asks of the shell, with the virtual time of each call.
class RecordingTarget final : public LinkTarget {
public:
    explicit RecordingTarget(VirtualRunLoop& loop) : loop_(loop) {}
    void selectQuickTimerTab() override { record("tab 0"); }
    void popQuickTimerToRoot() override { record("root"); }
    void resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) override {
        record(QStringLiteral("duration %1%2").arg(seconds).arg(fullscreen ? " fullscreen" : ""));
    }
    void resetAndStartTimerByEndingTime(int hour, int minute, int second, bool fullscreen) override {
        record(QStringLiteral("ending %1:%2:%3%4").arg(hour).arg(minute).arg(second).arg(fullscreen ? " fullscreen" : ""));
    }
    QStringList calls;

private:
    void record(const QString& call) { calls.append(QStringLiteral("%1 @%2").arg(call).arg(loop_.now())); }
    VirtualRunLoop& loop_;
};

class LinkHandling : public ::testing::Test {
protected:
    VirtualRunLoop loop{100.0};
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>(loop);
    // Built after loop and target, which it is given; the target is passed as a shared_ptr.
    LinkHandler handler{loop, target};
};

TEST_F(LinkHandling, TabAndRootAtOnceThenTheStartAfterHalfASecond) {
    // openURL answers true, and the tab and root calls are already recorded at 100.
    EXPECT_TRUE(handler.openURL("ovrintalvano://setminutes/5"));
    EXPECT_EQ(target->calls, (QStringList{"tab 0 @100", "root @100"}));
    loop.advanceBy(0.49);
    EXPECT_EQ(target->calls.size(), 2);
    loop.advanceBy(0.01);
    EXPECT_EQ(target->calls, (QStringList{"tab 0 @100", "root @100", "duration 300 @100.5"}));
}

TEST_F(LinkHandling, EndingTimeLinkStartsWithZeroSeconds) {
    EXPECT_TRUE(handler.openURL("ovrintalvano://settargettime/7:05"));
    // An ending-time link passes 0 seconds to the target.
    loop.runUntilIdle();
    EXPECT_EQ(target->calls, (QStringList{"tab 0 @100", "root @100", "ending 7:5:0 @100.5"}));
}

TEST_F(LinkHandling, InvalidLinksChangeNothing) {
    struct Row {
        const char* link;
        bool answer;
    };
    // Refused links and links that are accepted but ignored alike leave the target untouched; only
    // the answer differs.
    const Row rows[] = {
        {"ovrintalvano://setseconds/", false},
        {"ovrintalvano://setseconds", false},
        {"mailto://setseconds/5", false},
        {"ovrintalvano://settargettime/24:00", true},
        {"ovrintalvano://settargettime/7", true},
        {"ovrintalvano://somethingelse/5", true},
        {"ovrintalvano://setseconds/4294967298", true},
        {"ovrintalvano://setminutes/71582789", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(handler.openURL(row.link), row.answer);
    }
    loop.runUntilIdle();
    EXPECT_TRUE(target->calls.isEmpty()) << target->calls.join(", ").toStdString();
}

TEST_F(LinkHandling, EachLinkGetsItsOwnDelayAndOrder) {
    // The second link at 100.3 starts at 100.8, half a second after its own link, not after the
    // first.
    handler.openURL("ovrintalvano://setseconds/10");
    loop.advanceBy(0.3);
    handler.openURL("ovrintalvano://setseconds/20");
    loop.runUntilIdle();
    EXPECT_EQ(target->calls, (QStringList{"tab 0 @100", "root @100", "tab 0 @100.3", "root @100.3",
                                          "duration 10 @100.5", "duration 20 @100.8"}));
}

TEST_F(LinkHandling, IntentsCarryTheirFullScreenFlag) {
    // Both are scheduled at 100 and start at 100.5 in call order; only the first carries the
    // full-screen flag.
    handler.startQuickTimerForDuration(45, true);
    handler.startQuickTimerWithEndingTime(6, 30, false);
    loop.runUntilIdle();
    EXPECT_EQ(target->calls, (QStringList{"tab 0 @100", "root @100", "tab 0 @100", "root @100",
                                          "duration 45 fullscreen @100.5", "ending 6:30:0 @100.5"}));
}

TEST_F(LinkHandling, ATargetGoneBeforeTheDelayIsNotCalled) {
    handler.openURL("ovrintalvano://setseconds/10");
    // calls is copied first because the record is destroyed with the target.
    auto calls = target->calls;
    target.reset();
    loop.runUntilIdle();  // must not touch the destroyed target
    EXPECT_EQ(calls.size(), 2);
}

}  // namespace
