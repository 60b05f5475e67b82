#pragma once

#include <QDateTime>

namespace tarnwick {

// Seconds between the Unix epoch and the reference date 2001-01-01 00:00:00 UTC.
inline constexpr double kReferenceDateOffsetFromUnixEpoch = 978307200.0;

// The passage of time as the engine sees it. Thread: any.
class Clock {
public:
    virtual ~Clock() = default;
    // Now, in seconds since the reference date 2001-01-01 00:00:00 UTC.
    virtual double now() const = 0;

    // Now as a date-time in the local time zone.
    QDateTime localNow() const { return dateFromReferenceSeconds(now()); }

    static QDateTime dateFromReferenceSeconds(double seconds) {
        return QDateTime::fromMSecsSinceEpoch(
            qint64((seconds + kReferenceDateOffsetFromUnixEpoch) * 1000.0 + (seconds >= 0 ? 0.5 : -0.5)));
    }
    static double referenceSecondsFromDate(const QDateTime& date) {
        return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffsetFromUnixEpoch;
    }
};

// The machine's wall clock.
class SystemClock final : public Clock {
public:
    double now() const override {
        return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffsetFromUnixEpoch;
    }
};

}  // namespace tarnwick
