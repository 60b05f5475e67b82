/*
 * Builds the text pieces of custom reminders: single-pass placeholder substitution, a clock-face
 * symbol for a time of day, and a 12-hour clock string.
 */
#include "settings/ReminderText.h"

#include <array>

namespace tarnwick {

// Scans from left to right. At each "%" it tries the placeholders in list order and copies the
// matching value without rescanning it, so placeholder text inside a value stays literal. A "%"
// that starts no placeholder is copied as it is.
QString fillPlaceholders(const QString& text, std::initializer_list<std::pair<QStringView, QString>> values) {
    QString out;
    out.reserve(text.size() + 32);
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size()) {
        const qsizetype percent = view.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            out.append(view.mid(i));
            break;
        }
        out.append(view.mid(i, percent - i));
        i = percent;
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            if (view.mid(i).startsWith(placeholder)) {
                out.append(value);
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.append(QLatin1Char('%'));
            ++i;
        }
    }
    return out;
}

QString clockFaceEmoji(const QTime& time) {
    static const std::array<const char*, 24> kFaces = {
        "🕛", "🕧", "🕐", "🕜", "🕑", "🕝", "🕒", "🕞", "🕓", "🕟", "🕔", "🕠",
        "🕕", "🕡", "🕖", "🕢", "🕗", "🕣", "🕘", "🕤", "🕙", "🕥", "🕚", "🕦",
    };
    // Example: 14:40 gives 160 minutes, then (160 + 15) / 30 = 5, so the index is 5. 11:50 gives
    // 710 minutes, (710 + 15) / 30 = 24, which wraps to 0.
    const int minutes = time.minute() + (time.hour() % 12) * 60;
    // Half-hour steps, halves rounded up (minutes are never negative); 24 wraps to 12:00.
    const int index = ((minutes + 15) / 30) % 24;
    return QString::fromUtf8(kFaces[size_t(index)]);
}

QString reminderClockString(const QTime& time) {
    // Hours 0 and 12 both show as 12, and minutes are padded to two digits, so 13:05 gives "1:05".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2").arg(hour).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace tarnwick
