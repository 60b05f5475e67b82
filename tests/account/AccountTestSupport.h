#pragma once

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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
inline HttpAnswer httpRequest(const QByteArray& method, const QUrl& url, const QByteArray& body = {}) {
    accountTestApplication();
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    eventually([reply] { return reply->isFinished(); });
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

}  // namespace tarnwick::testing
