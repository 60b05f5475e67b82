#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/Eventually.h"

namespace tarnwick::testing {

// The process's one QCoreApplication, made on first use; it lives until the process ends.
inline QCoreApplication& accountTestApplication() {
    static int argc = 1;
    static char name[] = "account_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// What a plain HTTP request got back: the status (0 when no connection) and the body.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// Sends one request and waits for its answer, handling events meanwhile.
inline HttpAnswer httpRequest(const QByteArray& method, const QUrl& url,
                              const QByteArray& body = {}) {
    accountTestApplication();
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    eventually([reply] { return reply->isFinished(); });
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll()};
    delete reply;
    return answer;
}

// A session bus of the test's own on which nothing can be started: no service files, so a
// name nobody owns stays unowned (a desktop without a secret service). The test process's
// session bus becomes this one (libsecret reads the address once, at its first use).
// `address()` is empty when dbus-daemon is missing: the test should skip.
class BareSessionBus {
  public:
    BareSessionBus() {
        accountTestApplication();
        const QString config = directory_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return;
        QByteArray line;
        for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
            daemon_.waitForReadyRead(100);
            line += daemon_.readAllStandardOutput();
        }
        address_ = QString::fromUtf8(line).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~BareSessionBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("bare-session-bus"));
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
    }
    const QString& address() const { return address_; }
    bool hasOwner(const QString& name) const {
        auto bus = QDBusConnection::connectToBus(address_, QStringLiteral("bare-session-bus"));
        return bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    // A scratch directory that lives as long as the bus.
    QString scratchPath(const QString& name) const { return directory_.filePath(name); }

  private:
    QTemporaryDir directory_;
    QProcess daemon_;
    QString address_;
};

}  // namespace tarnwick::testing
