#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/RunLoop.h"

namespace tarnwick {

// The application's own link scheme (compared exactly, case-sensitive).
inline constexpr const char* kLinkScheme = "ovrintalvano";

// A link split into its parts as the handler reads them: the scheme, the host (the authority
// without user information and port) and the path (what follows the host up to a query or a
// fragment, percent-decoded; "" or beginning with "/"). Queries and fragments are dropped.
struct LinkParts {
    QString scheme;
    QString host;
    QString path;

    bool operator==(const LinkParts&) const = default;
};

// None when `link` has no "scheme:" prefix.
std::optional<LinkParts> splitLink(const QString& link);

// The leading decimal integer of `text` as the platform reads it: leading white space
// skipped, an optional sign, digits up to the first non-digit, 0 when there are none. None
// when the value lies outside the signed 32-bit range: such a link is malformed (it is not
// taken modulo 2^32).
std::optional<int32_t> leadingInteger32(const QString& text);

// What a link asks of the quick timer.
struct LinkAction {
    enum class Kind {
        None,             // nothing starts
        DurationSeconds,  // resetAndStartTimerByDurationSeconds(seconds)
        EndingTime,       // resetAndStartTimerByEndingTime(hour, minute, 0)
    };
    Kind kind = Kind::None;
    int32_t seconds = 0;
    int hour = 0;
    int minute = 0;
    // What opening the link answers: false for another scheme and for a duration link
    // without a value; true otherwise, even when nothing starts.
    bool accepted = false;
    // Why nothing starts (kind None), for a person: "no value after setseconds/", "hour must
    // be 0–23" …; empty otherwise.
    QString problem;

    bool operator==(const LinkAction&) const = default;
};

// The hosts "setseconds" and "setminutes" take "/" + n (minutes multiplied by 60);
// "settargettime" takes "/" + h + ":" + m with h in 0–23 and m in 0–59. Any other host of the
// scheme is accepted and does nothing. A number outside the signed 32-bit range, or minutes
// whose seconds are, make the link malformed: accepted, and nothing starts.
LinkAction actionForLink(const QString& link);

// Where handled links and intents land: the application shell. Thread: the main thread.
class LinkTarget {
public:
    virtual ~LinkTarget() = default;
    virtual void selectQuickTimerTab() = 0;
    // Removes every screen pushed on the quick timer's navigation stack, without animation.
    virtual void popQuickTimerToRoot() = 0;
    virtual void resetAndStartTimerByDurationSeconds(int32_t seconds, bool fullscreen) = 0;
    virtual void resetAndStartTimerByEndingTime(int hour, int minute, int second, bool fullscreen) = 0;
};

// Opens links and quick-timer intents: selects the quick timer's tab, returns its stack to
// the root at once, and calls the entry point on the main loop after the entry delay, so that
// the tab switch has taken effect and a freshly started application has built its screens.
// A target gone by then is not called. Thread: the main thread (the loop's).
class LinkHandler {
public:
    static constexpr double kEntryDelaySeconds = 0.5;

    LinkHandler(RunLoop& mainLoop, std::weak_ptr<LinkTarget> target);

    // The answer of actionForLink(); the action, if any, is started.
    bool openURL(const QString& link);

    // The desktop's form of the two quick-timer intents (a D-Bus method each).
    void startQuickTimerForDuration(int32_t seconds, bool fullscreen);
    void startQuickTimerWithEndingTime(int hour, int minute, bool fullscreen);

private:
    void perform(const LinkAction& action, bool fullscreen);

    RunLoop& mainLoop_;
    std::weak_ptr<LinkTarget> target_;
};

}  // namespace tarnwick
