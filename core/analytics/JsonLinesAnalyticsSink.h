#pragma once

#include <QFile>
#include <QString>
#include <mutex>

#include "core/analytics/AnalyticsSink.h"

namespace tarnwick {

// Appends every event, property, crash value and finished trace as one JSON object per line
// to a local file; nothing leaves the machine. Thread: any.
class JsonLinesAnalyticsSink final : public AnalyticsSink,
                                     public std::enable_shared_from_this<JsonLinesAnalyticsSink> {
public:
    // Null when the file cannot be opened for appending.
    static std::shared_ptr<JsonLinesAnalyticsSink> open(const QString& path, QString* error);

    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void setUserProperty(const QString& name, const QString& value) override;
    void setCrashValue(const QString& key, const QVariant& value) override;
    std::shared_ptr<PerformanceTrace> startTrace(const QString& name) override;

    void writeRecord(const QVariantMap& record);

private:
    std::mutex mutex_;
    QFile file_;
};

}  // namespace tarnwick
