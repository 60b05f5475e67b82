#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

#include "core/analytics/AnalyticsSink.h"

namespace tarnwick::testing {

// Records everything the analytics facade passes on, in the order it came: events with their
// parameters, user properties, crash-report values and the traces started. The readers return
// copies. Thread: any.
class RecordingAnalyticsSink final : public AnalyticsSink {
public:
    struct Event {
        QString name;
        QVariantMap parameters;
        bool operator==(const Event&) const = default;
        friend void PrintTo(const Event& event, std::ostream* out) {
            *out << event.name.toStdString() << " "
                 << QJsonDocument(QJsonObject::fromVariantMap(event.parameters)).toJson(QJsonDocument::Compact).toStdString();
        }
    };
    // A trace's metrics as incremented, and whether it was stopped. Thread: the one that drives it.
    struct Trace final : PerformanceTrace {
        void incrementMetric(const QString& name, int64_t by) override { metrics[name] += by; }
        void stop() override { stopped = true; }
        QHash<QString, int64_t> metrics;
        bool stopped = false;
    };

    // Called with every event after it is recorded, on the thread that logged it (to write
    // events into a log shared with other doubles). Set before anything is logged.
    std::function<void(const Event&)> onEvent;

    void logEvent(const QString& name, const QVariantMap& parameters) override {
        const Event event{name, parameters};
        {
            std::lock_guard lock(mutex_);
            events_.append(event);
        }
        if (onEvent) onEvent(event);
    }
    void setUserProperty(const QString& name, const QString& value) override {
        std::lock_guard lock(mutex_);
        userProperties_.append({name, value});
    }
    void setCrashValue(const QString& key, const QVariant& value) override {
        std::lock_guard lock(mutex_);
        crashValues_.insert(key, value);
    }
    std::shared_ptr<PerformanceTrace> startTrace(const QString& name) override {
        std::lock_guard lock(mutex_);
        traceNames_.append(name);
        traces_.append(std::make_shared<Trace>());
        return traces_.last();
    }

    QList<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    QStringList eventNames() const {
        std::lock_guard lock(mutex_);
        QStringList names;
        for (const Event& event : events_) names.append(event.name);
        return names;
    }
    // Every event as its name, followed by `before` + its "label" parameter + `after` when it
    // has one: "timer_reset(< 0)" by default.
    QStringList labelledEvents(const QString& before = QStringLiteral("("), const QString& after = QStringLiteral(")")) const {
        std::lock_guard lock(mutex_);
        QStringList texts;
        for (const Event& event : events_) {
            const auto label = event.parameters.constFind(QStringLiteral("label"));
            texts.append(label == event.parameters.constEnd() ? event.name : event.name + before + label->toString() + after);
        }
        return texts;
    }
    // Every user property set, in order, repeats included.
    QList<std::pair<QString, QString>> userProperties() const {
        std::lock_guard lock(mutex_);
        return userProperties_;
    }
    // Each user property's last value.
    QMap<QString, QString> lastUserProperties() const {
        std::lock_guard lock(mutex_);
        QMap<QString, QString> last;
        for (const auto& [name, value] : userProperties_) last.insert(name, value);
        return last;
    }
    QVariantMap crashValues() const {
        std::lock_guard lock(mutex_);
        return crashValues_;
    }
    QStringList traceNames() const {
        std::lock_guard lock(mutex_);
        return traceNames_;
    }
    QList<std::shared_ptr<Trace>> traces() const {
        std::lock_guard lock(mutex_);
        return traces_;
    }
    // Forgets the events so far (properties, crash values and traces stay).
    void clearEvents() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    QList<Event> events_;
    QList<std::pair<QString, QString>> userProperties_;
    QVariantMap crashValues_;
    QStringList traceNames_;
    QList<std::shared_ptr<Trace>> traces_;
};

}  // namespace tarnwick::testing
