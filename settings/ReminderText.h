#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <utility>

namespace tarnwick {

// Substitutes named placeholders ("%1$@", "%2$@" …) in text that may come from the user, in
// one pass: every occurrence of a placeholder is replaced, inserted text is never scanned
// again, and every other "%" stays as typed. Never treat user text as a format.
QString fillPlaceholders(const QString& text, std::initializer_list<std::pair<QStringView, QString>> values);

// The clock-face emoji nearest to a time of day on a 12-hour face, to the half hour:
// "🕛" 12:00, "🕧" 12:30, "🕐" 1:00 … "🕦" 11:30; from 11:45 on it is "🕛" again.
QString clockFaceEmoji(const QTime& time);

// The spoken clock time: hour on a 12-hour face without leading zero, then ":" and two-digit
// minutes, no day period ("3:05" for 15:05, "12:30" for 00:30).
QString reminderClockString(const QTime& time);

}  // namespace tarnwick
