#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarnwick {

ApplicationBusObject::ApplicationBusObject(QObject* parent) : QObject(parent) {
    new FreedesktopApplicationAdaptor(this);
    new QuickTimerIntentAdaptor(this);
}

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(ApplicationBusObject* object)
    : QDBusAbstractAdaptor(object), object_(object) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) { Q_EMIT object_->activateRequested(); }

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    Q_EMIT object_->openRequested(uris);
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    // The application declares no actions; showing the window is the closest answer.
    Q_EMIT object_->activateRequested();
}

QuickTimerIntentAdaptor::QuickTimerIntentAdaptor(ApplicationBusObject* object)
    : QDBusAbstractAdaptor(object), object_(object) {}

void QuickTimerIntentAdaptor::StartForDuration(int seconds, bool fullscreen) {
    Q_EMIT object_->startQuickTimerForDurationRequested(seconds, fullscreen);
}

void QuickTimerIntentAdaptor::StartWithEndingTime(int hour, int minute, bool fullscreen) {
    Q_EMIT object_->startQuickTimerWithEndingTimeRequested(hour, minute, fullscreen);
}

bool SingleInstance::forward(QDBusConnection connection, const QStringList& links, QString* message, int timeoutMs) {
    QDBusMessage call;
    if (links.isEmpty()) {
        call = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                              QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                              QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        call << links << QVariantMap();
    }
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (message)
        *message = QStringLiteral("The running Tarnwick did not answer (%1); nothing was handed to it.")
                       .arg(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    return false;
}

SingleInstance::Role SingleInstance::claimOrForward(ApplicationBusObject* object, const QStringList& links,
                                                    QString* message, int timeoutMs) {
    return claimOrForward(QDBusConnection::sessionBus(), object, links, message, timeoutMs);
}

SingleInstance::Role SingleInstance::claimOrForward(QDBusConnection connection, ApplicationBusObject* object,
                                                    const QStringList& links, QString* message, int timeoutMs) {
    if (!connection.isConnected()) {
        if (message)
            *message = QStringLiteral("No session bus (%1): running on its own; links are not forwarded.")
                           .arg(connection.lastError().message().isEmpty() ? QStringLiteral("not connected")
                                                                           : connection.lastError().message());
        return Role::Standalone;
    }
    // The object is served before the name is taken, so a call that arrives the moment the
    // name is ours finds it.
    const bool served = connection.registerObject(kApplicationObjectPath, object, QDBusConnection::ExportAdaptors);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (served && connection.registerService(kApplicationBusName)) return Role::Primary;
        QString forwardError;
        if (forward(connection, links, &forwardError, timeoutMs)) {
            if (served) connection.unregisterObject(kApplicationObjectPath);
            return Role::Forwarded;
        }
        if (message) *message = forwardError;
        if (!served) break;
    }
    if (served) connection.unregisterObject(kApplicationObjectPath);
    return Role::Failed;
}

}  // namespace tarnwick
