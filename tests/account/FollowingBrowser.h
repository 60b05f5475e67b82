/*
 * Test browser that records each URL passed to open() and, while `follows` is set, loads it
 * through a QNetworkAccessManager. Each finished reply either starts another load or records the
 * final status. A 3xx reply with a Location leads to a GET. A 200 page holding a self-posting form
 * leads to a POST of its hidden fields. Any other reply sets finishedStatus. Every step runs later
 * on the event loop, so finishedStatus stays -1 until the chain ends, and tests must wait for it.
 * The hop counter allows at most ten further loads after the first.
 */
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>
#include <vector>

#include "account/BrowserOpener.h"

namespace tarnwick::testing {

// A browser for tests: records what it is asked to open and, unless told not to, loads it
// over HTTP as a browser would: it follows redirects, and submits a page's form that posts
// by itself (a provider's form_post). `finishedStatus` is the status of the page it ended on.
class FollowingBrowser final : public BrowserOpener {
  public:
    // When false, open() only records the URL and sends nothing, like a browser that never comes
    // back.
    bool follows = true;
    std::vector<QUrl> opened;
    // Stays -1 until a chain of loads ends. A reply with no HTTP status, such as a refused
    // connection, records 0, because the missing attribute converts to 0.
    int finishedStatus = -1;

    // Returns true even when nothing is loaded, so the caller always sees the open succeed.
    bool open(const QUrl& url) override {
        opened.push_back(url);
        if (follows) load("GET", url, {}, 0);
        return true;
    }

  private:
    // Undoes the three escapes the test authorization server writes. The &amp; replacement runs
    // last, so "&amp;lt;" becomes "&lt;" and not "<".
    static QString decodeEntities(QString text) {
        return text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }

    void load(const QByteArray& method, const QUrl& url, const QByteArray& form, int hops) {
        QNetworkRequest request(url);
        // The manual policy stops Qt from following 3xx answers itself, so the handler sees each
        // redirect and counts it as a hop.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // Only the form POST carries a body. GETs pass an empty form and get no content type.
        if (!form.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
        // sendCustomRequest takes the verb as bytes, so a single path serves both GET and POST.
        QNetworkReply* reply = network_.sendCustomRequest(request, method, form);
        // The reply is the context object, so the connection dies with the reply. The lambda
        // captures `this`, so the browser must outlive any load still running.
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, hops] {
            // Deletion is deferred to the event loop, so the reply can still be read below.
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString page = QString::fromUtf8(reply->readAll());
            const QUrl location =
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (status >= 300 && status < 400 && location.isValid() && hops < 10)
                return load("GET", url.resolved(location), {}, hops + 1);
            // Both patterns match only the exact markup, with that attribute order and quoting.
            // They are static, so they compile once.
            static const QRegularExpression formTag(
                QStringLiteral("<form method=\"post\" action=\"([^\"]*)\">"));
            static const QRegularExpression input(
                QStringLiteral("<input type=\"hidden\" name=\"([^\"]*)\" value=\"([^\"]*)\">"));
            // Only a 200 page is submitted, and the first form tag in it gives the action.
            if (const auto match = formTag.match(page);
                status == 200 && match.hasMatch() && hops < 10) {
                QUrlQuery fields;
                // Every hidden input in the page becomes a field, in page order. Values are
                // entity-decoded and then percent-encoded, so an & or = inside JSON cannot split
                // the body.
                for (auto it = input.globalMatch(page); it.hasNext();) {
                    const auto field = it.next();
                    fields.addQueryItem(field.captured(1),
                                        QString::fromLatin1(QUrl::toPercentEncoding(
                                            decodeEntities(field.captured(2)))));
                }
                // The action is entity-decoded before it is resolved against the page's URL.
                return load("POST", url.resolved(QUrl(decodeEntities(match.captured(1)))),
                            fields.toString(QUrl::FullyEncoded).toLatin1(), hops + 1);
            }
            // Reached for every page that ends the chain, including a 3xx without a valid Location
            // or one at the hop limit.
            finishedStatus = status;
        });
    }

    QNetworkAccessManager network_;
};

}  // namespace tarnwick::testing
