/*
 * Serves the browser's sign-in redirect on a loopback port with a small hand-written HTTP/1.1
 * responder. listen binds the port; expect records the path, the state and the completion and arms
 * a timeout. Each connection is read until its header block is complete, then answered once with a
 * short HTML page. Only a GET for the expected path with the matching state ends the wait, through
 * finish, which closes the server and calls the completion at most once. Sockets are unparented
 * and kept as QPointers so a reply can finish sending after the receiver is gone.
 */
#include "account/LoopbackRedirectReceiver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarnwick {

namespace {

// Both the largest request accepted and the amount peeked at when looking for the end of the head.
constexpr qint64 kLongestRequestBytes = 16 * 1024;

// The text is HTML-escaped before it goes into the page, Content-Length is the byte count of the
// UTF-8 body, and the connection is closed after the reply.
void answer(QTcpSocket* socket, int status, const char* reason, const QString& text) {
    const QByteArray body =
        QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>Tarnwick</title><p>%1</p>")
            .arg(text.toHtmlEscaped())
            .toUtf8();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += body;
    socket->write(response);
    socket->disconnectFromHost();
}

}  // namespace

LoopbackRedirectReceiver::LoopbackRedirectReceiver(RunLoop& runLoop, QObject* parent)
    : QObject(parent), runLoop_(runLoop), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &LoopbackRedirectReceiver::onNewConnection);
}

LoopbackRedirectReceiver::~LoopbackRedirectReceiver() {
    // Connections still waiting for an answer get none; answered ones close once flushed.
    for (const auto& socket : connections_) {
        // Unanswered sockets are aborted and freed here; answered ones are left to delete
        // themselves on disconnect, once their reply has gone out.
        if (socket && !socket->property("answered").toBool()) {
            socket->abort();
            socket->deleteLater();
        }
    }
}

AccountStatus LoopbackRedirectReceiver::listen() {
    // A second listen keeps the same port, so a redirect address already handed out stays valid.
    if (server_->isListening()) return AccountDone{};
    // Port 0 lets the system pick a free port; port() and redirectUri() read it back.
    if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return accountError(
            QStringLiteral("cannot listen on 127.0.0.1 for the sign-in redirect: %1")
                .arg(server_->errorString()));
    return AccountDone{};
}

quint16 LoopbackRedirectReceiver::port() const {
    return server_->serverPort();
}

QUrl LoopbackRedirectReceiver::redirectUri(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackRedirectReceiver::expect(const QString& path, const QString& state,
                                      double timeoutSeconds,
                                      std::function<void(AccountResult<QUrlQuery>)> completion) {
    path_ = path;
    state_ = state;
    completion_ = std::move(completion);
    QPointer<LoopbackRedirectReceiver> self(this);
    // The timer checks completion_ when it fires, so it does nothing to a wait that has already
    // finished or been cancelled.
    runLoop_.postAfter(timeoutSeconds, [self] {
        if (self && self->completion_)
            self->finish(accountError(
                QStringLiteral("the sign-in was not completed in the browser in time")));
    });
}

void LoopbackRedirectReceiver::cancel() {
    // With the completion cleared, a request still read on an open connection is answered 404 and
    // reported nowhere.
    completion_ = nullptr;
    server_->close();
}

void LoopbackRedirectReceiver::onNewConnection() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // A connection outlives the receiver until its answer is flushed and it is closed.
        socket->setParent(nullptr);
        connections_.append(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The lambda has this as its context, so it stops firing once the receiver is destroyed.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void LoopbackRedirectReceiver::onReadable(QTcpSocket* socket) {
    // After the answer, further bytes on the connection are drained and ignored.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // More than 16 KiB waiting is refused with 431 before any parsing.
    if (socket->bytesAvailable() > kLongestRequestBytes) {
        socket->setProperty("answered", true);
        return answer(socket, 431, "Request Header Fields Too Large",
                      QStringLiteral("The request is too large."));
    }
    // Only the head is read; the request line is all that matters.
    QByteArray head = socket->peek(kLongestRequestBytes);
    if (!head.contains("\r\n\r\n")) return;
    socket->readAll();
    socket->setProperty("answered", true);

    // Example: "GET /callback?code=x&state=y HTTP/1.1" splits into method, target and version; any
    // other shape is answered 400.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET" || !requestLine[2].startsWith("HTTP/1."))
        return answer(socket, 400, "Bad Request",
                      QStringLiteral("This address only takes the sign-in redirect."));
    // StrictMode rejects a malformed target; an absolute URL, another path, or any request while
    // no wait is active is answered 404.
    const QUrl target(QString::fromLatin1(requestLine[1]), QUrl::StrictMode);
    if (!target.isValid() || !target.isRelative() || target.path() != path_ || !completion_)
        return answer(socket, 404, "Not Found", QStringLiteral("Not found."));
    const QUrlQuery query(target);
    // An empty expected state matches nothing, so a request without a state can never complete a
    // wait that has none.
    if (state_.isEmpty() ||
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state_)
        return answer(
            socket, 400, "Bad Request",
            QStringLiteral("This sign-in request is not the one Tarnwick is waiting for."));
    // The error value goes into the completion's message, cut to 64 characters; the browser page
    // only says that the sign-in was cancelled.
    if (query.hasQueryItem(QStringLiteral("error"))) {
        answer(socket, 200, "OK",
               QStringLiteral("The sign-in was cancelled. You can close this page."));
        return finish(accountError(
            QStringLiteral("the provider answered the sign-in with the error \"%1\"")
                .arg(query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(64))));
    }
    // The browser's reply is written before finish, so it is already queued on the socket when the
    // completion runs.
    answer(socket, 200, "OK",
           QStringLiteral("You are signed in to Tarnwick. You can close this page."));
    finish(query);
}

void LoopbackRedirectReceiver::finish(AccountResult<QUrlQuery> result) {
    // Closing the server stops new connections; std::exchange clears completion_ before the call,
    // so a completion that starts another wait or reaches finish again is not called twice.
    server_->close();
    if (auto completion = std::exchange(completion_, nullptr)) completion(std::move(result));
}

}  // namespace tarnwick
