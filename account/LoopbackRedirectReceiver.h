#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

#include "account/AccountResult.h"
#include "core/RunLoop.h"

class QTcpServer;
class QTcpSocket;

namespace tarnwick {

// The receiving end of a browser redirect to this program for native apps' OAuth (RFC 8252):
// listens on 127.0.0.1 only, on a port the system picks, for one GET of the expected path
// whose "state" parameter is the expected state. That request ends the wait: the browser gets
// a page saying it can be closed, the listening socket is closed and the completion receives
// the request's query parameters.
//
// A request for another path is answered 404 and a request with another state (or none) is
// refused with 400; neither ends the wait, so a stray request of the browser or a forged one
// from another local process neither completes nor cancels the sign-in. A request that
// carries the right state and an "error" parameter (the user declined at the provider) ends
// the wait with that error. Requests are read up to 16 KiB; a connection that sends more, or
// is not a GET, is refused.
//
// Thread: the main thread. The completion is called at most once: with the parameters, an
// error, or the timeout's error; never after cancel() or destruction.
class LoopbackRedirectReceiver : public QObject {
  public:
    explicit LoopbackRedirectReceiver(RunLoop& runLoop, QObject* parent = nullptr);
    ~LoopbackRedirectReceiver() override;

    // Starts listening; an error when no port could be bound.
    AccountStatus listen();
    quint16 port() const;
    // "http://127.0.0.1:<port><path>"
    QUrl redirectUri(const QString& path) const;

    // Waits up to `timeoutSeconds` (on the run loop) for the redirect to `path` with `state`.
    void expect(const QString& path, const QString& state, double timeoutSeconds,
                std::function<void(AccountResult<QUrlQuery>)> completion);
    // Stops listening; the completion is not called.
    void cancel();

  private:
    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void finish(AccountResult<QUrlQuery> result);

    RunLoop& runLoop_;
    QTcpServer* server_;
    QList<QPointer<QTcpSocket>> connections_;  // not parented: they may outlive this object
    QString path_;
    QString state_;
    std::function<void(AccountResult<QUrlQuery>)> completion_;
};

}  // namespace tarnwick
