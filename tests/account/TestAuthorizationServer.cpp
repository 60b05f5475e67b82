/*
 * Implements the test authorization server. The constructor registers three cpp-httplib handlers,
 * binds to a free loopback port, and runs the server on its own thread until the destructor stops
 * and joins it. The Google authorize handler stores a Grant under a new code. The token handler
 * consumes that grant once, when the verifier's S256 matches. The Apple handler answers a page
 * whose form posts its fields by itself. Handlers run on the server's threads, so the grants, the
 * code counter and the person from setPerson are touched only under `mutex_`.
 */
#include "tests/account/TestAuthorizationServer.h"

#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tarnwick::testing {

namespace {

// Escapes only the characters that could end a double-quoted attribute or start markup or an
// entity. For example, {"a":1} becomes {&quot;a&quot;:1}. Single quotes and > pass unchanged.
std::string htmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The PKCE S256 transform: unpadded base64url of the SHA-256. It is always 43 characters, whatever
// the verifier's length.
std::string s256(const std::string& verifier) {
    return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

}  // namespace

TestAuthorizationServer::TestAuthorizationServer(
    const cloud::testing::TestIdentityProvider& identities, std::string googleClientId,
    std::string appleClientId)
    : identities_(identities),
      googleClientId_(std::move(googleClientId)),
      appleClientId_(std::move(appleClientId)),
      http_(std::make_unique<httplib::Server>()) {
    http_->Get("/google/authorize", [this](const httplib::Request& request,
                                           httplib::Response& response) {
        const std::string redirectUri = request.get_param_value("redirect_uri");
        // Any failed check answers 400 without a redirect. A challenge must have the 43 characters
        // of an S256 value. rfind at position 0 tests that the redirect URI starts with the
        // loopback prefix.
        if (request.get_param_value("client_id") != googleClientId_ ||
            request.get_param_value("response_type") != "code" ||
            request.get_param_value("code_challenge_method") != "S256" ||
            request.get_param_value("code_challenge").size() != 43 || !request.has_param("state") ||
            redirectUri.rfind("http://127.0.0.1:", 0) != 0) {
            response.status = 400;
            response.set_content("invalid_request", "text/plain");
            return;
        }
        // The lock is taken only after validation, which reads nothing but the constant client ID.
        std::lock_guard lock(mutex_);
        // Codes run 4/code-1, 4/code-2, and so on, unique for the server's lifetime.
        const std::string code = "4/code-" + std::to_string(nextCode_++);
        // The Grant snapshots the current person, so a setPerson call between authorize and token
        // does not change the issued ID token.
        grants_[code] = {request.get_param_value("code_challenge"), redirectUri,
                         request.get_param_value("nonce"), subject_, name_};
        // The state is returned as sent and query-encoded, together with the new code, in a 302 to
        // the redirect URI.
        response.set_redirect(
            redirectUri +
                "?state=" + httplib::detail::encode_query_param(request.get_param_value("state")) +
                "&code=" + httplib::detail::encode_query_param(code) + "&scope=openid",
            302);
    });

    http_->Post("/google/token", [this](const httplib::Request& request,
                                        httplib::Response& response) {
        std::lock_guard lock(mutex_);
        const auto grant = grants_.find(request.get_param_value("code"));
        // Every check must hold: a known code, the grant type, the client, the same redirect URI
        // as at authorize, and a verifier whose S256 equals the stored challenge. Short-circuit
        // evaluation keeps the grant reads behind the find check.
        const bool ok = grant != grants_.end() &&
                        request.get_param_value("grant_type") == "authorization_code" &&
                        request.get_param_value("client_id") == googleClientId_ &&
                        request.get_param_value("redirect_uri") == grant->second.redirectUri &&
                        s256(request.get_param_value("code_verifier")) == grant->second.challenge;
        if (!ok) {
            // A refused exchange leaves the grant in place, so a later correct exchange with the
            // same code still succeeds.
            ++exchangesRefused_;
            response.status = 400;
            response.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        // The grant is copied before the erase invalidates the iterator. The erase makes each code
        // single-use, so a second exchange is refused.
        const Grant used = grant->second;
        grants_.erase(grant);
        ++codesExchanged_;
        response.set_content(nlohmann::json{{"access_token", "ya29.test-access"},
                                            {"token_type", "Bearer"},
                                            {"expires_in", 3599},
                                            {"id_token", idToken(googleClientId_, used.subject,
                                                                 used.name, used.nonce)}}
                                 .dump(),
                             "application/json");
    });

    http_->Get("/apple/authorize", [this](const httplib::Request& request,
                                          httplib::Response& response) {
        // The Apple path checks the client, form_post and the presence of a nonce. It checks no
        // PKCE and requires no state.
        if (request.get_param_value("client_id") != appleClientId_ ||
            request.get_param_value("response_mode") != "form_post" ||
            !request.has_param("nonce")) {
            response.status = 400;
            response.set_content("invalid_request", "text/plain");
            return;
        }
        std::lock_guard lock(mutex_);
        // The name splits at its first space. "Alice Example" gives "Alice" and "Example"; "Mary
        // Ann Lee" gives "Mary" and "Ann Lee"; a name without a space gives an empty last name.
        const std::string first = name_.substr(0, name_.find(' '));
        const std::string last =
            name_.find(' ') == std::string::npos ? "" : name_.substr(name_.find(' ') + 1);
        const nlohmann::json user{{"name", {{"firstName", first}, {"lastName", last}}},
                                  {"email", subject_ + "@example.org"}};
        const std::string fields[][2] = {
            {"state", request.get_param_value("state")},
            {"code", "c-apple"},
            {"id_token", idToken(appleClientId_, subject_, "", request.get_param_value("nonce"))},
            {"user", user.dump()},
        };
        // The redirect URI and the field values are escaped into attributes; the field names are
        // fixed and written raw.
        std::string page = "<!doctype html><form method=\"post\" action=\"" +
                           htmlAttribute(request.get_param_value("redirect_uri")) + "\">";
        for (const auto& field : fields)
            page += "<input type=\"hidden\" name=\"" + field[0] + "\" value=\"" +
                    htmlAttribute(field[1]) + "\">";
        page += "</form>";
        response.set_content(page, "text/html");
    });

    // Binding before the thread starts means the port is known, and connections can queue, before
    // the constructor returns. A bind failure throws.
    const int port = http_->bind_to_any_port("127.0.0.1");
    if (port < 0) throw std::runtime_error("the test authorization server cannot listen");
    base_ = "http://127.0.0.1:" + std::to_string(port);
    // listen_after_bind blocks until stop(), so it runs on its own thread.
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

TestAuthorizationServer::~TestAuthorizationServer() {
    // stop() makes listen_after_bind return, which lets the join finish.
    http_->stop();
    thread_.join();
}

void TestAuthorizationServer::setPerson(const std::string& subject, const std::string& name) {
    std::lock_guard lock(mutex_);
    subject_ = subject;
    name_ = name;
}

std::string TestAuthorizationServer::idToken(const std::string& audience,
                                             const std::string& subject, const std::string& name,
                                             const std::string& nonce) const {
    // Claims are issued for the current time. The nonce and name are added only when they are
    // non-empty.
    auto claims = identities_.claims(subject, audience, std::time(nullptr));
    if (!nonce.empty()) claims["nonce"] = nonce;
    if (!name.empty()) claims["name"] = name;
    return identities_.sign(claims);
}

}  // namespace tarnwick::testing
