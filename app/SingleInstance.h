#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tarnwick {

// The application's name and object on the session bus.
inline constexpr const char* kApplicationBusName = "me.ovrin.Talvano";
inline constexpr const char* kApplicationObjectPath = "/me/ovrin/Talvano";
inline constexpr const char* kQuickTimerInterface = "me.ovrin.Talvano.QuickTimer";

// What the running instance is asked over the bus. Its signals are sent on the main thread,
// from the bus's dispatch.
class ApplicationBusObject final : public QObject {
    Q_OBJECT
public:
    explicit ApplicationBusObject(QObject* parent = nullptr);

Q_SIGNALS:
    // Show the window (org.freedesktop.Application.Activate).
    void activateRequested();
    // Open these links (org.freedesktop.Application.Open).
    void openRequested(const QStringList& links);
    // The desktop's form of the two quick-timer intents.
    void startQuickTimerForDurationRequested(int seconds, bool fullscreen);
    void startQuickTimerWithEndingTimeRequested(int hour, int minute, bool fullscreen);
};

// org.freedesktop.Application on the application object.
class FreedesktopApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit FreedesktopApplicationAdaptor(ApplicationBusObject* object);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    ApplicationBusObject* object_;
};

// me.ovrin.Talvano.QuickTimer: StartForDuration(i seconds, b fullscreen) and
// StartWithEndingTime(i hour, i minute, b fullscreen).
class QuickTimerIntentAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "me.ovrin.Talvano.QuickTimer")
public:
    explicit QuickTimerIntentAdaptor(ApplicationBusObject* object);

public Q_SLOTS:
    void StartForDuration(int seconds, bool fullscreen);
    void StartWithEndingTime(int hour, int minute, bool fullscreen);

private:
    ApplicationBusObject* object_;
};

// One Tarnwick per session: the first to start owns the application's bus name and serves
// the application object; a later start hands its links (or, with none, a request to show
// the window) to the owner and exits.
class SingleInstance {
public:
    enum class Role {
        Primary,     // owns the name; the bus object is served
        Forwarded,   // another instance owns the name and took the request
        Standalone,  // no session bus: run alone without forwarding
        Failed,      // another instance owns the name but did not answer
    };

    // Claims the name on the session bus, serving `object` at the object path when it does.
    // Otherwise forwards `links` (Open) or, when empty, Activate, waiting at most
    // `timeoutMs` for the answer; if the owner is gone by then, claims the name again once.
    // `message` gets one line to log for Standalone and Failed.
    static Role claimOrForward(ApplicationBusObject* object, const QStringList& links, QString* message,
                               int timeoutMs = 5000);
    // The same on a given connection (for tests).
    static Role claimOrForward(QDBusConnection connection, ApplicationBusObject* object, const QStringList& links,
                               QString* message, int timeoutMs = 5000);

    // Forwards to the owner only; false with `message` set when nobody answered.
    static bool forward(QDBusConnection connection, const QStringList& links, QString* message, int timeoutMs);
};

}  // namespace tarnwick
