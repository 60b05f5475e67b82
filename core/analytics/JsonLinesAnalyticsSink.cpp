/*
 * Writes analytics as compact JSON, one object per line, to a file opened for appending. Events,
 * user properties, crash values and finished traces all pass through writeRecord. It copies the
 * record, adds a UTC "time" stamp and serializes it outside the lock. Then it writes and flushes
 * the whole line under the sink's mutex, so lines from different threads never interleave. A trace
 * times itself from its construction and produces a single record when it is first stopped.
 */
#include "core/analytics/JsonLinesAnalyticsSink.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarnwick {

namespace {

// A trace holds the sink only weakly, so an unfinished trace does not keep the sink or its file
// alive; stopping it after the sink is gone writes nothing.
class JsonLinesTrace final : public PerformanceTrace {
public:
    JsonLinesTrace(std::weak_ptr<JsonLinesAnalyticsSink> sink, QString name)
        : sink_(std::move(sink)), name_(std::move(name)), started_(QDateTime::currentDateTimeUtc()) {}

    void incrementMetric(const QString& name, int64_t by) override {
        std::lock_guard lock(mutex_);
        // A metric not yet present reads as 0: incrementing "x" by 3 stores 3, and a second
        // increment by 2 stores 5.
        metrics_[name] = metrics_.value(name).toLongLong() + by;
    }
    void stop() override {
        QVariantMap record;
        {
            std::lock_guard lock(mutex_);
            // Only the first stop builds and writes a record; any later call returns at once.
            if (stopped_) return;
            stopped_ = true;
            record = {{"trace", name_},
                      {"started", started_.toString(Qt::ISODateWithMs)},
                      {"duration_ms", started_.msecsTo(QDateTime::currentDateTimeUtc())},
                      {"metrics", metrics_}};
        }
        // The sink is called after the trace's own lock is released, so the trace mutex is never
        // held while the sink mutex is taken.
        if (auto sink = sink_.lock()) sink->writeRecord(record);
    }

private:
    std::weak_ptr<JsonLinesAnalyticsSink> sink_;
    const QString name_;
    const QDateTime started_;
    std::mutex mutex_;
    QVariantMap metrics_;
    bool stopped_ = false;
};

}  // namespace

std::shared_ptr<JsonLinesAnalyticsSink> JsonLinesAnalyticsSink::open(const QString& path, QString* error) {
    // Made with make_shared so the sink is owned by a shared pointer, which weak_from_this in
    // startTrace needs.
    auto sink = std::make_shared<JsonLinesAnalyticsSink>();
    sink->file_.setFileName(path);
    if (!sink->file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        // The error text is reported only when the caller passed a place for it; the result is
        // null either way.
        if (error) *error = sink->file_.errorString();
        return nullptr;
    }
    return sink;
}

void JsonLinesAnalyticsSink::writeRecord(const QVariantMap& record) {
    QVariantMap stamped = record;
    stamped.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(stamped)).toJson(QJsonDocument::Compact);
    line.append('\n');
    std::lock_guard lock(mutex_);
    file_.write(line);
    file_.flush();
}

void JsonLinesAnalyticsSink::logEvent(const QString& name, const QVariantMap& parameters) {
    writeRecord({{"event", name}, {"parameters", parameters}});
}

void JsonLinesAnalyticsSink::setUserProperty(const QString& name, const QString& value) {
    writeRecord({{"user_property", name}, {"value", value}});
}

void JsonLinesAnalyticsSink::setCrashValue(const QString& key, const QVariant& value) {
    writeRecord({{"crash_value", key}, {"value", value}});
}

std::shared_ptr<PerformanceTrace> JsonLinesAnalyticsSink::startTrace(const QString& name) {
    return std::make_shared<JsonLinesTrace>(weak_from_this(), name);
}

}  // namespace tarnwick
