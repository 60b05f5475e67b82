/*
 * Puts the application on the session bus and decides at start whether this process serves it or
 * hands its request to an instance already running. ApplicationBusObject carries three adaptors,
 * and each one relays its bus calls into activate(), openRequested or startIntent(). Refusals go
 * back to a bus caller as D-Bus error replies, and forward() on the calling side turns those back
 * into a message. claimOrForward() exports the object, asks for the name without queueing, and
 * when another process owns the name sends it Activate, Open or an intent call built by
 * intentCall(). If the owner gave no answer, it tries to claim the name once more.
 */
#include "app/SingleInstance.h"

#include <QDBusMessage>

#include "platform/linux/DBusSupport.h"

namespace tarnwick {

// QDBusAbstractAdaptor's constructor makes each adaptor a child of this object, so all three live
// and die with it. registerObject with ExportAdaptors in claimOrForward() is what exposes their
// interfaces at the object path.
ApplicationBusObject::ApplicationBusObject(QObject* parent) : QObject(parent) {
    new FreedesktopApplicationAdaptor(this);
    new QuickTimerIntentAdaptor(this);
    new IntentsAdaptor(this);
}

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(ApplicationBusObject* object)
    : QDBusAbstractAdaptor(object), object_(object) {}

void ApplicationBusObject::activate() {
    // Without a refusal set, or when called directly rather than while handling a bus call, the
    // window is asked for through the signal. Only a bus caller gets the error reply, which
    // forward() in the calling process maps to Refused.
    if (activationRefusal_.isEmpty() || !calledFromDBus()) {
        Q_EMIT activateRequested();
        return;
    }
    sendErrorReply(QString::fromLatin1(kActivationRefusedError), activationRefusal_);
}

QString ApplicationBusObject::refuse(const char* errorName, const QString& message) {
    // sendErrorReply needs the context of the bus call being handled, so a direct caller only gets
    // the text back.
    if (calledFromDBus()) sendErrorReply(QString::fromLatin1(errorName), message);
    return message;
}

QString ApplicationBusObject::startIntent(const Intent& intent) {
    // Validation runs before the handler, so a handler only ever sees intents that
    // validateIntent() accepted.
    if (const auto error = validateIntent(intent)) return refuse(kInvalidArgumentError, error->message);
    // With no handler set, every valid intent is refused with this fixed text. A handler answers
    // the empty string to mean the intent was carried out.
    const QString refusal = intentHandler_ ? intentHandler_(intent)
                                           : QStringLiteral("This Tarnwick takes no intents.");
    if (!refusal.isEmpty()) return refuse(kIntentRefusedError, refusal);
    return {};
}

// The platform data is ignored; the call goes through activate(), so an instance that refuses
// activation answers with the error.
void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) { object_->activate(); }

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    // No refusal is checked here, unlike Activate. Whoever receives openRequested decides what
    // each link does.
    Q_EMIT object_->openRequested(uris);
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    // The application declares no actions; showing the window is the closest answer.
    object_->activate();
}

QuickTimerIntentAdaptor::QuickTimerIntentAdaptor(ApplicationBusObject* object)
    : QDBusAbstractAdaptor(object), object_(object) {}

void QuickTimerIntentAdaptor::StartForDuration(int seconds, bool fullscreen) {
    // These older method names build the same intents as IntentsAdaptor's first two methods. The
    // returned refusal text is dropped because startIntent() has already sent any error reply to
    // the bus caller.
    object_->startIntent(Intent::quickTimerForDuration(seconds, fullscreen));
}

void QuickTimerIntentAdaptor::StartWithEndingTime(int hour, int minute, bool fullscreen) {
    object_->startIntent(Intent::quickTimerWithEndingTime(hour, minute, fullscreen));
}

IntentsAdaptor::IntentsAdaptor(ApplicationBusObject* object) : QDBusAbstractAdaptor(object), object_(object) {}

void IntentsAdaptor::StartQuickTimerForDuration(int seconds, bool fullscreen) {
    object_->startIntent(Intent::quickTimerForDuration(seconds, fullscreen));
}

void IntentsAdaptor::StartQuickTimerWithEndingTime(int hour, int minute, bool fullscreen) {
    object_->startIntent(Intent::quickTimerWithEndingTime(hour, minute, fullscreen));
}

void IntentsAdaptor::StartAdvancedTimer(const QString& name, bool fullscreen) {
    object_->startIntent(Intent::advancedTimer(name, fullscreen));
}

void IntentsAdaptor::StartTimerChain(const QString& name, bool fullscreen) {
    object_->startIntent(Intent::timerChain(name, fullscreen));
}

namespace {

// Owned covers both becoming the primary owner and already being it. Taken is any other numeric
// answer. NoAnswer is an error reply, a timeout, or a reply that has no arguments.
enum class NameRequest { Owned, Taken, NoAnswer };

// RequestName without queueing, waiting at most `timeoutMs`: QDBusConnection::registerService()
// would wait as long as the bus library likes.
NameRequest requestName(QDBusConnection& connection, int timeoutMs, QString* error) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // In the D-Bus specification, flag 4 is DO_NOT_QUEUE: when the name is held, the bus answers
    // at once instead of putting this process in line for it.
    constexpr uint kDoNotQueue = 4;
    call << QString::fromLatin1(kApplicationBusName) << kDoNotQueue;
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // The error's human-readable message is preferred, and its D-Bus error name is used when
        // the message is empty.
        if (error) *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return NameRequest::NoAnswer;
    }
    // In the D-Bus specification, RequestName answers 1 for the primary owner and 4 for an
    // existing owner. The other answers (2 in queue, 3 exists) fall through to Taken.
    constexpr uint kPrimaryOwner = 1;
    constexpr uint kAlreadyOwner = 4;
    const uint answer = reply.arguments().constFirst().toUInt();
    return answer == kPrimaryOwner || answer == kAlreadyOwner ? NameRequest::Owned : NameRequest::Taken;
}

}  // namespace

QDBusMessage SingleInstance::intentCall(const Intent& intent) {
    // Each intent kind maps to one method of the Intents interface, with its arguments in the
    // order the matching IntentsAdaptor slot declares them.
    const auto call = [](const char* method) {
        return QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath, kIntentsInterface,
                                              QString::fromLatin1(method));
    };
    QDBusMessage message;
    switch (intent.kind) {
        case Intent::Kind::QuickTimerForDuration:
            message = call("StartQuickTimerForDuration");
            // The cast makes the argument a plain int, the type the receiving slot's first
            // parameter has, whatever the field's own type.
            message << int(intent.seconds) << intent.fullscreen;
            break;
        case Intent::Kind::QuickTimerWithEndingTime:
            message = call("StartQuickTimerWithEndingTime");
            message << intent.hour << intent.minute << intent.fullscreen;
            break;
        case Intent::Kind::AdvancedTimer:
            message = call("StartAdvancedTimer");
            message << intent.name << intent.fullscreen;
            break;
        case Intent::Kind::TimerChain:
            message = call("StartTimerChain");
            message << intent.name << intent.fullscreen;
            break;
    }
    return message;
}

SingleInstance::Forwarding SingleInstance::forward(QDBusConnection connection, const QStringList& links,
                                                   QString* message, int timeoutMs, const Intent* intent) {
    QDBusMessage call;
    // The call is chosen by priority: an intent wins over links, and links win over a plain
    // Activate.
    if (intent) {
        call = intentCall(*intent);
    } else if (links.isEmpty()) {
        call = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                              QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
        // Activate takes a platform-data dictionary, so an empty one is sent to match the method's
        // signature.
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(kApplicationBusName, kApplicationObjectPath,
                                              QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        call << links << QVariantMap();
    }
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return Forwarding::Taken;
    // Only these three error names count as a deliberate refusal, and the owner's own text is
    // passed on. Anything else, such as a timeout or an unknown method, is treated as no answer.
    if (reply.errorName() == QLatin1String(kActivationRefusedError) ||
        reply.errorName() == QLatin1String(kInvalidArgumentError) ||
        reply.errorName() == QLatin1String(kIntentRefusedError)) {
        if (message) *message = reply.errorMessage();
        return Forwarding::Refused;
    }
    if (message)
        *message = QStringLiteral("The running Tarnwick did not answer (%1); nothing was handed to it.")
                       .arg(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
    return Forwarding::NoAnswer;
}

SingleInstance::Role SingleInstance::claimOrForward(ApplicationBusObject* object, const QStringList& links,
                                                    QString* message, int timeoutMs, const Intent* intent) {
    // The session bus connection is only fetched when silentSessionBusReason() gives no reason;
    // otherwise the process runs alone at once.
    if (const QString silent = silentSessionBusReason(); !silent.isEmpty()) {
        if (message) *message = QStringLiteral("No session bus (%1): running on its own; links are not forwarded.").arg(silent);
        return Role::Standalone;
    }
    return claimOrForward(QDBusConnection::sessionBus(), object, links, message, timeoutMs, intent);
}

SingleInstance::Role SingleInstance::claimOrForward(QDBusConnection connection, ApplicationBusObject* object,
                                                    const QStringList& links, QString* message, int timeoutMs,
                                                    const Intent* intent) {
    // Without a connection there is no one to claim from or forward to, so the process runs alone.
    // The bus's last error is reported, or "not connected" when it has none.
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
    // There are at most two rounds. In round one, a Taken name leads to a forward, and any answer
    // from the owner ends the loop. If the owner gave no answer it may have just exited, so round
    // two requests the name again and forwards once more if it is still taken. Without a served
    // object nothing is claimed: one forward is tried, then Failed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (served) {
            QString error;
            switch (requestName(connection, timeoutMs, &error)) {
            case NameRequest::Owned:
                return Role::Primary;
            case NameRequest::Taken:
                break;
            case NameRequest::NoAnswer:
                // The object exported before the claim is taken down, because this process will
                // run alone without the name.
                connection.unregisterObject(kApplicationObjectPath);
                if (message)
                    *message = QStringLiteral("No answer from the session bus (%1): running on its own; links are not "
                                              "forwarded.")
                                   .arg(error);
                return Role::Standalone;
            }
        }
        QString forwardError;
        const Forwarding forwarding = forward(connection, links, &forwardError, timeoutMs, intent);
        if (forwarding != Forwarding::NoAnswer) {
            // The request was handled (or refused) by the owner, so this process does not serve,
            // and its exported object is removed.
            if (served) connection.unregisterObject(kApplicationObjectPath);
            if (message && forwarding == Forwarding::Refused) *message = forwardError;
            return forwarding == Forwarding::Taken ? Role::Forwarded : Role::Refused;
        }
        // The message keeps the latest forward error, so a final Failed reports what the last
        // round saw.
        if (message) *message = forwardError;
        if (!served) break;
    }
    // Both rounds went unanswered while the name stayed taken: nothing remains exported and the
    // start fails.
    if (served) connection.unregisterObject(kApplicationObjectPath);
    return Role::Failed;
}

}  // namespace tarnwick
