/*
 * Turns a link of the application's scheme, or a desktop intent, into a quick-timer action and
 * carries it out. splitLink cuts the link into scheme, host and percent-decoded path.
 * actionForLink reads the host and checks each number with leadingInteger32, returning a
 * DurationSeconds or EndingTime action, or a refusal with a reason. perform selects the quick
 * timer's tab and pops it to the root at once. It then posts the start to the main loop for later,
 * reaching the target only through a weak pointer.
 */
#include "app/LinkHandler.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace tarnwick {

namespace {

// Only ASCII counts, so a non-ASCII letter fails at once. The first character must be a letter;
// later ones may also be digits, '+', '-' or '.'.
bool isSchemeCharacter(QChar c, bool first) {
    if (c.unicode() > 0x7f) return false;
    if (c.isLetter()) return true;
    return !first && (c.isDigit() || c == u'+' || c == u'-' || c == u'.');
}

// Where the first of the characters in `stops` occurs at or after `from`; the length when none.
qsizetype indexOfAny(const QString& text, qsizetype from, const QString& stops) {
    for (qsizetype i = from; i < text.size(); ++i)
        if (stops.contains(text.at(i))) return i;
    return text.size();
}

}  // namespace

std::optional<LinkParts> splitLink(const QString& link) {
    const qsizetype colon = link.indexOf(u':');
    // Both -1 (no colon) and 0 (an empty scheme) mean the link has no scheme.
    if (colon <= 0) return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isSchemeCharacter(link.at(i), i == 0)) return std::nullopt;

    LinkParts parts;
    parts.scheme = link.left(colon);
    qsizetype position = colon + 1;
    // Only a "//" after the colon opens an authority; "x:setseconds/5" has an empty host and the
    // path "setseconds/5".
    if (link.mid(position, 2) == QLatin1String("//")) {
        position += 2;
        const qsizetype authorityEnd = indexOfAny(link, position, QStringLiteral("/?#"));
        QString authority = link.mid(position, authorityEnd - position);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) authority = authority.mid(at + 1);
        const qsizetype portColon = authority.lastIndexOf(u':');
        // An authority holding ']' keeps all its colons, so a bracketed address is not cut at one
        // of its own colons; its port then stays in the host.
        if (portColon >= 0 && !authority.contains(u']')) authority = authority.left(portColon);
        parts.host = authority;
        position = authorityEnd;
    }
    const qsizetype pathEnd = indexOfAny(link, position, QStringLiteral("?#"));
    // Decoding comes after the cut, so an encoded "%3F" in the path becomes '?' without ending the
    // path.
    parts.path = QString::fromUtf8(QByteArray::fromPercentEncoding(link.mid(position, pathEnd - position).toUtf8()));
    return parts;
}

std::optional<int32_t> leadingInteger32(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Accumulated as a magnitude; past the 32-bit range it stops growing, so any number of
    // digits is safe.
    constexpr int64_t kTooLarge = int64_t(std::numeric_limits<int32_t>::max()) + 2;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') break;
        // The magnitude never exceeds kTooLarge before the multiplication, so the product stays
        // far inside 64 bits.
        magnitude = std::min(magnitude * 10 + (c - u'0'), kTooLarge);
    }
    // kTooLarge is one past the magnitude of INT32_MIN: 2147483648 still negates to a valid value,
    // while a clamped magnitude is out of range for either sign. "  -2147483648x" gives INT32_MIN;
    // "99999999999" clamps to 2147483649 and gives none.
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

namespace {

// A refusal leaves kind at None, so perform starts nothing; `accepted` alone tells the caller
// whether the link counted as handled.
LinkAction refused(bool accepted, const QString& problem) {
    LinkAction action;
    action.accepted = accepted;
    action.problem = problem;
    return action;
}

QString outOfRange(const QString& value) {
    return QStringLiteral("the value %1 is outside %2…%3")
        .arg(value.trimmed().left(40))
        .arg(std::numeric_limits<int32_t>::min())
        .arg(std::numeric_limits<int32_t>::max());
}

}  // namespace

LinkAction actionForLink(const QString& link) {
    const auto parts = splitLink(link);
    if (!parts || parts->scheme != QLatin1String(kLinkScheme))
        return refused(false, QStringLiteral("not an %1: link").arg(QLatin1String(kLinkScheme)));

    const QString& host = parts->host;
    const QString& path = parts->path;
    if (host == QLatin1String("setseconds") || host == QLatin1String("setminutes")) {
        // A path of "" or "/" carries no value; within this scheme, this is the only refusal
        // answered with false.
        if (path.size() <= 1) return refused(false, QStringLiteral("no value after %1/").arg(host));
        const QString value = path.mid(1);
        // Reading stops at the first non-digit: "setseconds/12abc" starts 12 seconds, and
        // "setseconds/abc" starts 0.
        const auto n = leadingInteger32(value);
        if (!n) return refused(true, outOfRange(value));
        const bool minutes = host == QLatin1String("setminutes");
        // The product is taken in 64 bits. "setminutes/35791394" is 2147483640 seconds and passes;
        // "setminutes/35791395" is 2147483700 and is refused.
        const int64_t seconds = minutes ? int64_t(*n) * 60 : *n;
        if (seconds < std::numeric_limits<int32_t>::min() ||
            seconds > std::numeric_limits<int32_t>::max())
            return refused(true, QStringLiteral("%1 minutes is outside %2…%3 seconds")
                                     .arg(*n)
                                     .arg(std::numeric_limits<int32_t>::min())
                                     .arg(std::numeric_limits<int32_t>::max()));
        LinkAction action;
        action.accepted = true;
        action.kind = LinkAction::Kind::DurationSeconds;
        action.seconds = int32_t(seconds);
        return action;
    }
    if (host != QLatin1String("settargettime"))
        return refused(
            true, QStringLiteral(
                      "unknown host \"%1\" (setseconds, setminutes and settargettime are known)")
                      .arg(host.left(40)));
    if (path.size() <= 1)
        return refused(true, QStringLiteral("no value after settargettime/ (a time H:M)"));
    // Exactly one ':' is required, and each side is read like a duration: "07:5x" gives 7:05 and
    // "/:" gives 0:00.
    const QStringList pieces = path.mid(1).split(u':');
    if (pieces.size() != 2) return refused(true, QStringLiteral("the time must be H:M"));
    const auto hour = leadingInteger32(pieces.at(0));
    if (!hour || *hour < 0 || *hour > 23) return refused(true, QStringLiteral("hour must be 0–23"));
    const auto minute = leadingInteger32(pieces.at(1));
    if (!minute || *minute < 0 || *minute > 59)
        return refused(true, QStringLiteral("minute must be 0–59"));
    LinkAction action;
    action.accepted = true;
    action.kind = LinkAction::Kind::EndingTime;
    action.hour = *hour;
    action.minute = *minute;
    return action;
}

LinkHandler::LinkHandler(RunLoop& mainLoop, std::weak_ptr<LinkTarget> target)
    : mainLoop_(mainLoop), target_(std::move(target)) {}

// The answer depends only on the link: it is true even when no target is left to act on it.
bool LinkHandler::openURL(const QString& link) {
    const LinkAction action = actionForLink(link);
    perform(action, false);
    return action.accepted;
}

// Intents do not pass through actionForLink, so their values go to perform exactly as given.
void LinkHandler::startQuickTimerForDuration(int32_t seconds, bool fullscreen) {
    LinkAction action;
    action.kind = LinkAction::Kind::DurationSeconds;
    action.seconds = seconds;
    action.accepted = true;
    perform(action, fullscreen);
}

void LinkHandler::startQuickTimerWithEndingTime(int hour, int minute, bool fullscreen) {
    LinkAction action;
    action.kind = LinkAction::Kind::EndingTime;
    action.hour = hour;
    action.minute = minute;
    action.accepted = true;
    perform(action, fullscreen);
}

void LinkHandler::perform(const LinkAction& action, bool fullscreen) {
    // Refusals stop here, before the tab is touched.
    if (action.kind == LinkAction::Kind::None) return;
    auto target = target_.lock();
    if (!target) return;
    target->selectQuickTimerTab();
    target->popQuickTimerToRoot();
    // Only the start waits kEntryDelaySeconds. The lambda holds the weak pointer and a copy of the
    // action, so it keeps neither the target nor this handler alive.
    mainLoop_.postAfter(kEntryDelaySeconds, [weak = target_, action, fullscreen] {
        auto target = weak.lock();
        if (!target) return;
        if (action.kind == LinkAction::Kind::DurationSeconds)
            target->resetAndStartTimerByDurationSeconds(action.seconds, fullscreen);
        else
            target->resetAndStartTimerByEndingTime(action.hour, action.minute, 0, fullscreen);
    });
}

}  // namespace tarnwick
