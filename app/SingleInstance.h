#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tarnwick {

// The application's name and object on the session bus.
inline constexpr const char* kApplicationBusName = "me.ovrin.Talvano";
inline constexpr const char* kApplicationObjectPath = "/me/ovrin/Talvano";
inline constexpr const char* kQuickTimerInterface = "me.ovrin.Talvano.QuickTimer";
// The error an instance without a window answers a request to show it with.
inline constexpr const char* kActivationRefusedError = "me.ovrin.Talvano.Error.NoWindow";

// How long each D-Bus call made at start waits for its answer (milliseconds).
inline constexpr int kStartCallTimeoutMs = 2000;

// What the running instance is asked over the bus. Its signals are sent on the main thread,
// from the bus's dispatch.
class ApplicationBusObject final : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit ApplicationBusObject(QObject* parent = nullptr);

    // From now on a request to show the window is answered with kActivationRefusedError and
    // `reason` (one line for the user: what runs and how to stop it) instead of
    // activateRequested(). For an instance that has no window.
    void refuseActivation(const QString& reason) { activationRefusal_ = reason; }
    // A request to show the window, from the bus: activateRequested(), or the refusal.
    void activate();

Q_SIGNALS:
    // Show the window (org.freedesktop.Application.Activate).
    void activateRequested();
    // Open these links (org.freedesktop.Application.Open).
    void openRequested(const QStringList& links);
    // The desktop's form of the two quick-timer intents.
    void startQuickTimerForDurationRequested(int seconds, bool fullscreen);
    void startQuickTimerWithEndingTimeRequested(int hour, int minute, bool fullscreen);

private:
    QString activationRefusal_;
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
        Standalone,  // no session bus, or one that does not answer: run alone without forwarding
        Failed,      // another instance owns the name but did not answer
        Refused,     // another instance owns the name and refused the request (it has no window)
    };

    // Claims the name on the session bus, serving `object` at the object path when it does.
    // Otherwise forwards `links` (Open) or, when empty, Activate; if the owner is gone by
    // then, claims the name again once. Every call waits at most `timeoutMs` for its answer.
    // `message` gets one line to log for Standalone, Failed and Refused (the owner's reason).
    // Standalone without asking the bus when setAsideSilentSessionBus() set it aside.
    static Role claimOrForward(ApplicationBusObject* object, const QStringList& links, QString* message,
                               int timeoutMs = kStartCallTimeoutMs);
    // The same on a given connection (for tests).
    static Role claimOrForward(QDBusConnection connection, ApplicationBusObject* object, const QStringList& links,
                               QString* message, int timeoutMs = kStartCallTimeoutMs);

    enum class Forwarding { Taken, Refused, NoAnswer };
    // Forwards to the owner only; `message` is set unless the owner took the request.
    static Forwarding forward(QDBusConnection connection, const QStringList& links, QString* message,
                              int timeoutMs);
};

}  // namespace tarnwick
