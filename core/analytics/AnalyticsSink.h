#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

namespace tarnwick {

// A running performance trace. Thread: any.
class PerformanceTrace {
public:
    virtual ~PerformanceTrace() = default;
    virtual void incrementMetric(const QString& name, int64_t by) = 0;
    virtual void stop() = 0;
};

// Where analytics events, user properties, crash-report values and performance traces go.
// None of it influences behaviour. Thread: any.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;
    virtual void setUserProperty(const QString& name, const QString& value) = 0;
    virtual void setCrashValue(const QString& key, const QVariant& value) = 0;
    virtual std::shared_ptr<PerformanceTrace> startTrace(const QString& name) = 0;
};

}  // namespace tarnwick
