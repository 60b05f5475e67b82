#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "app/IntentDispatcher.h"

namespace tarnwick {

// The application's name and object on the session bus.
inline constexpr const char* kApplicationBusName = "me.ovrin.Talvano";
inline constexpr const char* kApplicationObjectPath = "/me/ovrin/Talvano";
inline constexpr const char* kQuickTimerInterface = "me.ovrin.Talvano.QuickTimer";
// The start intents (resources/me.ovrin.Talvano.Intents.xml describes the interface).
inline constexpr const char* kIntentsInterface = "me.ovrin.Talvano.Intents";
// The error an instance without a window answers a request to show it with.
inline constexpr const char* kActivationRefusedError = "me.ovrin.Talvano.Error.NoWindow";
// The error an intent with a bad argument is answered with; the message names the argument.
inline constexpr const char* kInvalidArgumentError = "me.ovrin.Talvano.Error.InvalidArgument";
// The error an intent the running instance cannot carry out is answered with (the terminal
// mode runs only its quick timer).
inline constexpr const char* kIntentRefusedError = "me.ovrin.Talvano.Error.NotSupported";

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

    // Carries out an intent and answers the empty text, or answers why it cannot.
    using IntentHandler = std::function<QString(const Intent&)>;
    // Until a handler is set, every intent is refused.
    void setIntentHandler(IntentHandler handler) { intentHandler_ = std::move(handler); }
    // An intent from the bus: refused with kInvalidArgumentError when validateIntent() refuses
    // it, with kIntentRefusedError when the handler does; else the handler carries it out.
    // The refusal's text, or empty.
    QString startIntent(const Intent& intent);

Q_SIGNALS:
    // Show the window (org.freedesktop.Application.Activate).
    void activateRequested();
    // Open these links (org.freedesktop.Application.Open).
    void openRequested(const QStringList& links);

private:
    QString refuse(const char* errorName, const QString& message);

    QString activationRefusal_;
    IntentHandler intentHandler_;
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
// StartWithEndingTime(i hour, i minute, b fullscreen), the first two intents under their
// earlier names.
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

// me.ovrin.Talvano.Intents, the four start intents (the methods' argument names are part of
// the interface: the introspection data is made from them).
class IntentsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "me.ovrin.Talvano.Intents")
public:
    explicit IntentsAdaptor(ApplicationBusObject* object);

public Q_SLOTS:
    void StartQuickTimerForDuration(int seconds, bool fullscreen);
    void StartQuickTimerWithEndingTime(int hour, int minute, bool fullscreen);
    void StartAdvancedTimer(const QString& name, bool fullscreen);
    void StartTimerChain(const QString& name, bool fullscreen);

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
    // Otherwise forwards `intent` when given (its method of kIntentsInterface; a refusal
    // gives Refused with the owner's message), else `links` (Open) or, when empty, Activate; if the owner is gone by
    // then, claims the name again once. Every call waits at most `timeoutMs` for its answer.
    // `message` gets one line to log for Standalone, Failed and Refused (the owner's reason).
    // Standalone without asking the bus when setAsideSilentSessionBus() set it aside.
    static Role claimOrForward(ApplicationBusObject* object, const QStringList& links, QString* message,
                               int timeoutMs = kStartCallTimeoutMs, const Intent* intent = nullptr);
    // The same on a given connection (for tests).
    static Role claimOrForward(QDBusConnection connection, ApplicationBusObject* object, const QStringList& links,
                               QString* message, int timeoutMs = kStartCallTimeoutMs,
                               const Intent* intent = nullptr);

    enum class Forwarding { Taken, Refused, NoAnswer };
    // Forwards to the owner only; `message` is set unless the owner took the request.
    static Forwarding forward(QDBusConnection connection, const QStringList& links, QString* message,
                              int timeoutMs, const Intent* intent = nullptr);
    // The call of kIntentsInterface that carries `intent`.
    static QDBusMessage intentCall(const Intent& intent);
};

}  // namespace tarnwick
