#include "LinkHandler.h"

#include <QByteArray>
#include <QStringList>
#include <limits>

namespace tarnwick {

namespace {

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
    if (colon <= 0) return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isSchemeCharacter(link.at(i), i == 0)) return std::nullopt;

    LinkParts parts;
    parts.scheme = link.left(colon);
    qsizetype position = colon + 1;
    if (link.mid(position, 2) == QLatin1String("//")) {
        position += 2;
        const qsizetype authorityEnd = indexOfAny(link, position, QStringLiteral("/?#"));
        QString authority = link.mid(position, authorityEnd - position);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) authority = authority.mid(at + 1);
        const qsizetype portColon = authority.lastIndexOf(u':');
        if (portColon >= 0 && !authority.contains(u']')) authority = authority.left(portColon);
        parts.host = authority;
        position = authorityEnd;
    }
    const qsizetype pathEnd = indexOfAny(link, position, QStringLiteral("?#"));
    parts.path = QString::fromUtf8(QByteArray::fromPercentEncoding(link.mid(position, pathEnd - position).toUtf8()));
    return parts;
}

int32_t leadingInteger32(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Accumulated as a negative number so that the 64-bit minimum is representable.
    int64_t value = 0;
    bool saturated = false;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') break;
        const int digit = c - u'0';
        if (saturated) continue;
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    int64_t result;
    if (saturated)
        result = negative ? kMin : std::numeric_limits<int64_t>::max();
    else if (negative)
        result = value;
    else
        result = value == kMin ? std::numeric_limits<int64_t>::max() : -value;
    // The low 32 bits, as a 32-bit integer conversion of the platform does.
    return int32_t(uint32_t(uint64_t(result)));
}

LinkAction actionForLink(const QString& link) {
    LinkAction action;
    const auto parts = splitLink(link);
    if (!parts || parts->scheme != QLatin1String(kLinkScheme)) return action;

    const QString& host = parts->host;
    const QString& path = parts->path;
    if (host == QLatin1String("setseconds") || host == QLatin1String("setminutes")) {
        if (path.size() <= 1) return action;
        const int32_t n = leadingInteger32(path.mid(1));
        action.accepted = true;
        action.kind = LinkAction::Kind::DurationSeconds;
        // Signed 32-bit arithmetic that wraps as the platform's does.
        action.seconds = host == QLatin1String("setminutes") ? int32_t(uint32_t(n) * 60u) : n;
        return action;
    }
    action.accepted = true;
    if (host == QLatin1String("settargettime") && path.size() > 1) {
        const QStringList pieces = path.mid(1).split(u':');
        if (pieces.size() != 2) return action;
        const int32_t hour = leadingInteger32(pieces.at(0));
        const int32_t minute = leadingInteger32(pieces.at(1));
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return action;
        action.kind = LinkAction::Kind::EndingTime;
        action.hour = hour;
        action.minute = minute;
    }
    return action;
}

LinkHandler::LinkHandler(RunLoop& mainLoop, std::weak_ptr<LinkTarget> target)
    : mainLoop_(mainLoop), target_(std::move(target)) {}

bool LinkHandler::openURL(const QString& link) {
    const LinkAction action = actionForLink(link);
    perform(action, false);
    return action.accepted;
}

void LinkHandler::startQuickTimerForDuration(int32_t seconds, bool fullscreen) {
    perform(LinkAction{LinkAction::Kind::DurationSeconds, seconds, 0, 0, true}, fullscreen);
}

void LinkHandler::startQuickTimerWithEndingTime(int hour, int minute, bool fullscreen) {
    perform(LinkAction{LinkAction::Kind::EndingTime, 0, hour, minute, true}, fullscreen);
}

void LinkHandler::perform(const LinkAction& action, bool fullscreen) {
    if (action.kind == LinkAction::Kind::None) return;
    auto target = target_.lock();
    if (!target) return;
    target->selectQuickTimerTab();
    target->popQuickTimerToRoot();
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
