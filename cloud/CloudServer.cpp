/*
 * Serves the backup API over cpp-httplib. The constructor configures an HTTP or HTTPS server and
 * installs the routes; bind() then claims the address, and run() serves until stop(). Sign-in
 * routes pass through a per-address rate limiter and hand their JSON to AuthService. Account and
 * data routes first turn the bearer token into a uid, and data routes also parse the raw URL path
 * and require that the uid owns it before storage is read or written. Handlers run on the pool's
 * worker threads and share the limiter, storage, AuthService and the log mutex.
 */
#include "cloud/CloudServer.h"

#include <httplib.h>

#include <iostream>
#include <mutex>

namespace tarnwick::cloud {

namespace {

using Json = nlohmann::json;

void sendJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// Errors go out as {"error": message}, with the status the Error carries.
void sendError(httplib::Response& response, const Error& error) {
    sendJson(response, error.status, {{"error", error.message}});
}

// Only the exact, case-sensitive "Bearer " prefix counts. Any other header yields an empty token,
// which authenticate answers with 401.
std::string bearerToken(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    static const std::string kPrefix = "Bearer ";
    return header.rfind(kPrefix, 0) == 0 ? header.substr(kPrefix.size()) : std::string();
}

Result<Json> jsonBody(const httplib::Request& request) {
    // Parsing without exceptions returns a discarded value on bad JSON. Arrays and scalars are
    // refused as well, so handlers can look up fields by name.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return malformed("the body is not a JSON object");
    return body;
}

// A missing or non-string field reads as "", so callers test for emptiness instead of presence.
std::string stringField(const Json& body, const char* name) {
    return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : "";
}

std::optional<std::string> optionalStringField(const Json& body, const char* name) {
    if (body.contains(name) && body[name].is_string()) return body[name].get<std::string>();
    return std::nullopt;
}

Result<Credential> credentialFrom(const Json& body) {
    Credential credential{stringField(body, "providerId"), stringField(body, "idToken"),
                          std::nullopt, stringField(body, "displayName")};
    if (credential.providerId.empty() || credential.idToken.empty())
        return malformed("a credential needs providerId and idToken");
    // rawNonce is optional, but if present it must be a string; null or a number is an error, not
    // dropped.
    if (body.contains("rawNonce")) {
        if (!body["rawNonce"].is_string()) return malformed("rawNonce is a string");
        credential.rawNonce = body["rawNonce"].get<std::string>();
    }
    // The limit counts bytes; the redirect route cuts names to the same 256 bytes.
    if (credential.displayName.size() > 256) return malformed("the display name is too long");
    return credential;
}

Json signedInJson(const SignedIn& signedIn) {
    return {{"sessionToken", signedIn.sessionToken},
            {"expiresAt", signedIn.expiresAt},
            {"user", userJson(signedIn.user)}};
}

// The path after "/v1/db/" exactly as the client spelled it, query left off.
std::string rawDatabasePath(const httplib::Request& request) {
    static const std::string kPrefix = "/v1/db/";
    // Cut at the first '?', then the prefix is stripped; a target without the prefix yields "%"
    // for the path parser to judge.
    std::string target = request.target.substr(0, request.target.find('?'));
    return target.rfind(kPrefix, 0) == 0 ? target.substr(kPrefix.size()) : std::string("%");
}

// Apple's form_post states the desktop's loopback port first: "<port>.<random>". A state in
// that form sends the browser back to the desktop program on this machine; any other state
// gets a page that shows the code.
std::optional<int> loopbackPortOf(const std::string& state) {
    // Example: "8123.Ab_9-x" gives 8123. One to five digits before the dot keep the number within
    // int before the range check. Ports below 1024, and any character after the dot other than
    // letters, digits, '-' and '_', give no port.
    const size_t dot = state.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 5) return std::nullopt;
    int port = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (state[i] < '0' || state[i] > '9') return std::nullopt;
        port = port * 10 + (state[i] - '0');
    }
    if (port < 1024 || port > 65535) return std::nullopt;
    for (size_t i = dot + 1; i < state.size(); ++i) {
        char c = state[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return std::nullopt;
    }
    return port;
}

// The address a rate limit counts: the peer, or behind a trusted proxy the address the proxy
// appended last to X-Forwarded-For (entries before it come from the client and prove nothing).
std::string clientKey(const httplib::Request& request, bool trustForwardedFor) {
    // Without the setting, or without the header, the peer address is used.
    if (!trustForwardedFor || !request.has_header("X-Forwarded-For")) return request.remote_addr;
    std::string forwarded = request.get_header_value("X-Forwarded-For");
    forwarded =
        forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
    forwarded.erase(0, forwarded.find_first_not_of(' '));
    forwarded.erase(forwarded.find_last_not_of(' ') + 1);
    return forwarded.empty() ? request.remote_addr : forwarded;
}

std::mutex logMutex;

// One line per request; paths of the data tree and every body stay out of the log.
void logRequest(const httplib::Request& request, const httplib::Response& response) {
    // Data paths collapse to a fixed marker. Other paths over 64 characters are cut, except
    // redirect paths, which are logged in full.
    std::string path = request.path.rfind("/v1/db/", 0) == 0 ? "/v1/db/…" : request.path;
    if (path.rfind("/v1/auth/redirect/", 0) != 0 && path.size() > 64)
        path = path.substr(0, 64) + "…";
    // Worker threads log concurrently; the lock keeps each line whole.
    std::lock_guard lock(logMutex);
    std::cerr << "tarnwick-cloud: " << request.method << ' ' << path << ' ' << response.status
              << '\n';
}

}  // namespace

// auth_ holds references to *storage_ and verifier_. Members are initialized in declaration order,
// so both must be declared before auth_. With the default 30 days, sessions last 2,592,000
// seconds; one-time codes last 300.
CloudServer::CloudServer(CloudConfig config, std::unique_ptr<CloudStorage> storage,
                         std::shared_ptr<HttpFetcher> fetcher, Clock clock)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      clock_(clock),
      verifier_(std::move(fetcher), clock),
      auth_(*storage_, verifier_, config_.providers, clock,
            SessionPolicy{config_.sessionDays * 86400, 300, config_.allowAnonymous}),
      signInLimiter_(clock, config_.signInBurst, config_.signInSecondsPerRequest) {
    // The same limit bounds the node paths and update bodies parsed in the data routes.
    // set_payload_max_length refuses larger bodies before any handler runs.
    limits_.maxBodyBytes = config_.maxBodyBytes;
    // parseCommandLine requires a key whenever a certificate is given. A certificate or key that
    // fails to load shows up as is_valid() false in bind().
    if (!config_.tlsCertificate.empty()) {
        http_ = std::make_unique<httplib::SSLServer>(config_.tlsCertificate.c_str(),
                                                     config_.tlsKey.c_str());
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    const int threads = config_.threads;
    // The lambda runs later, when the server starts listening, so it captures the thread count by
    // value.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_->set_payload_max_length(config_.maxBodyBytes);
    // One timeout governs reads, writes and idle keep-alive waits.
    http_->set_read_timeout(config_.readTimeoutSeconds);
    http_->set_write_timeout(config_.readTimeoutSeconds);
    http_->set_keep_alive_timeout(config_.readTimeoutSeconds);
    // A client keeps its connection for many requests (the library's default is 5).
    http_->set_keep_alive_max_count(1000);
    http_->set_logger(logRequest);
    installRoutes();
}

CloudServer::~CloudServer() {
    stop();
}

Status CloudServer::bind() {
    // An SSLServer whose certificate or key did not load is invalid; this reports that as a
    // Status.
    if (!http_->is_valid()) return internalError("cannot load the TLS certificate or key");
    // Port 0 lets the system choose. port_ keeps the port actually bound, or -1 on failure.
    if (config_.port == 0) {
        port_ = http_->bind_to_any_port(config_.listenHost);
    } else {
        port_ = http_->bind_to_port(config_.listenHost, config_.port) ? config_.port : -1;
    }
    if (port_ < 0) {
        return internalError("cannot listen on " + config_.listenHost + ":" +
                             std::to_string(config_.port));
    }
    return success();
}

void CloudServer::run() {
    // Blocks while serving on the socket that bind() opened, so bind() must have succeeded first.
    http_->listen_after_bind();
}

void CloudServer::stop() {
    if (http_) http_->stop();
}

void CloudServer::installRoutes() {
    auto& http = *http_;

    // Runs `handler` with the caller's uid, or answers 401.
    auto withUser = [this](auto handler) {
        // The token is read from the Authorization header on every request.
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            auto uid = auth_.authenticate(bearerToken(request));
            if (!uid) return sendError(response, uid.error());
            handler(uid.value(), request, response);
        };
    };
    // Runs `handler` when the client's address has sign-in requests left, or answers 429.
    auto limited = [this](auto handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            // Requests are counted per clientKey. Retry-After is the refill interval truncated
            // plus one: 3 seconds per request gives "4", and 2.5 gives "3".
            if (!signInLimiter_.admit(clientKey(request, config_.trustForwardedFor))) {
                response.set_header("Retry-After",
                                    std::to_string(int(config_.signInSecondsPerRequest) + 1));
                return sendError(response,
                                 Error{429, "too many sign-in attempts; try again later"});
            }
            handler(request, response);
        };
    };

    http.Get("/v1/health", [](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, {{"ok", true}});
    });

    http.Post("/v1/auth/signin",
              limited([this](const httplib::Request& request, httplib::Response& response) {
                  // Each step's failure is answered with its own error: body, then credential,
                  // then signIn.
                  auto body = jsonBody(request);
                  if (!body) return sendError(response, body.error());
                  auto credential = credentialFrom(body.value());
                  if (!credential) return sendError(response, credential.error());
                  auto signedIn = auth_.signIn(credential.value());
                  if (!signedIn) return sendError(response, signedIn.error());
                  sendJson(response, 200, signedInJson(signedIn.value()));
              }));

    http.Post("/v1/auth/anonymous",
              limited([this](const httplib::Request&, httplib::Response& response) {
                  auto signedIn = auth_.signInAnonymously();
                  if (!signedIn) return sendError(response, signedIn.error());
                  sendJson(response, 200, signedInJson(signedIn.value()));
              }));

    // limited wraps withUser, so the limiter counts a request before its token is checked.
    http.Post("/v1/auth/link",
              limited(withUser([this](const std::string& uid, const httplib::Request& request,
                                      httplib::Response& response) {
                  auto body = jsonBody(request);
                  if (!body) return sendError(response, body.error());
                  // A one-time code of the redirect endpoint stands for the credential it holds.
                  auto credential = body.value().contains("code")
                                        ? auth_.takeHeldCredential(stringField(body.value(), "code"),
                                                                   optionalStringField(body.value(), "rawNonce"))
                                        : credentialFrom(body.value());
                  if (!credential) return sendError(response, credential.error());
                  auto user = auth_.link(uid, credential.value());
                  if (!user) return sendError(response, user.error());
                  sendJson(response, 200, {{"user", userJson(user.value())}});
              })));

    http.Get("/v1/auth/user", withUser([this](const std::string& uid, const httplib::Request&,
                                              httplib::Response& response) {
                 auto user = auth_.user(uid);
                 if (!user) return sendError(response, user.error());
                 sendJson(response, 200, {{"user", userJson(user.value())}});
             }));

    http.Delete("/v1/auth/user", withUser([this](const std::string& uid, const httplib::Request&,
                                                 httplib::Response& response) {
                    if (auto deleted = auth_.deleteAccount(uid); !deleted)
                        return sendError(response, deleted.error());
                    sendJson(response, 200, Json::object());
                }));

    http.Post("/v1/auth/signout",
              withUser([this](const std::string&, const httplib::Request& request,
                              httplib::Response& response) {
                  // withUser passes only the uid, so the token is read from the header again to
                  // end that particular session.
                  if (auto ended = auth_.signOut(bearerToken(request)); !ended)
                      return sendError(response, ended.error());
                  sendJson(response, 200, Json::object());
              }));

    // The provider id is one or more letters, digits, '.', '_' or '-', captured as
    // request.matches[1].
    http.Post(R"(/v1/auth/redirect/([A-Za-z0-9._-]+))",
              limited([this](const httplib::Request& request, httplib::Response& response) {
                  const std::string providerId = request.matches[1];
                  std::string name;
                  // Apple sends the user's name once, as JSON in the "user" field.
                  const Json user = Json::parse(request.get_param_value("user"), nullptr, false);
                  if (user.is_object() && user.contains("name") && user["name"].is_object()) {
                      const auto& n = user["name"];
                      std::string first = n.value("firstName", ""), last = n.value("lastName", "");
                      // "Ada" and "Lovelace" give "Ada Lovelace"; if either part is empty, no
                      // space is added.
                      name = first + (first.empty() || last.empty() ? "" : " ") + last;
                  }
                  auto code = auth_.holdRedirectResult(
                      providerId, request.get_param_value("id_token"), name.substr(0, 256));
                  if (!code) return sendError(response, code.error());
                  const std::string state = request.get_param_value("state");
                  if (auto port = loopbackPortOf(state)) {
                      // The 303 makes the browser follow with a GET to the desktop program's
                      // loopback listener, carrying the code and the original state.
                      response.set_redirect("http://127.0.0.1:" + std::to_string(*port) +
                                                "/apple?code=" + code.value() + "&state=" + state,
                                            303);
                      return;
                  }
                  // Without a loopback state, the user copies the code from this page into the
                  // program, which can redeem it through /v1/auth/code.
                  response.status = 200;
                  response.set_content(
                      "<!doctype html><title>Tarnwick</title><p>Enter this code in Tarnwick:</p>"
                      "<p><code>" +
                          code.value() + "</code></p>",
                      "text/html; charset=utf-8");
              }));

    http.Post("/v1/auth/code",
              limited([this](const httplib::Request& request, httplib::Response& response) {
                  auto body = jsonBody(request);
                  if (!body) return sendError(response, body.error());
                  // redeemCode gets nullopt for rawNonce when the field is absent or not a string.
                  auto signedIn = auth_.redeemCode(stringField(body.value(), "code"),
                                                   optionalStringField(body.value(), "rawNonce"));
                  if (!signedIn) return sendError(response, signedIn.error());
                  sendJson(response, 200, signedInJson(signedIn.value()));
              }));

    // Parses and checks the path, then runs `handler` with it.
    auto withOwnPath = [this, withUser](auto handler) {
        // Copies withUser and handler into the returned wrapper, so the wrapper stays usable after
        // installRoutes returns.
        return withUser([this, handler](const std::string& uid, const httplib::Request& request,
                                        httplib::Response& response) {
            // The path is parsed from the raw target under limits_. If it cannot be parsed, or the
            // uid does not own it, the request ends before the handler runs.
            auto path = parseNodePath(rawDatabasePath(request), limits_);
            if (!path) return sendError(response, path.error());
            if (auto owned = checkOwnership(path.value(), uid); !owned)
                return sendError(response, owned.error());
            handler(path.value(), request, response);
        });
    };

    http.Get("/v1/db/.*", withOwnPath([this](const NodePath& path, const httplib::Request&,
                                             httplib::Response& response) {
                 // Storage returns the leaves under the path, and assembleTree rebuilds them into
                 // one JSON value for that path.
                 auto leaves = storage_->readSubtree(path.text());
                 if (!leaves) return sendError(response, leaves.error());
                 sendJson(response, 200, assembleTree(path, leaves.value()));
             }));

    http.Patch(
        "/v1/db/.*", withOwnPath([this](const NodePath& path, const httplib::Request& request,
                                        httplib::Response& response) {
            // The body is checked against path and limits first. batchForUpdate then turns the
            // children into one batch for storage to apply.
            auto children = parseUpdateBody(request.body, path, limits_);
            if (!children) return sendError(response, children.error());
            if (auto written = storage_->apply(batchForUpdate(path, children.value())); !written)
                return sendError(response, written.error());
            sendJson(response, 200, Json::object());
        }));

    http.Delete("/v1/db/.*", withOwnPath([this](const NodePath& path, const httplib::Request&,
                                                httplib::Response& response) {
                    // The batch is built from the path alone; the request body is not read.
                    if (auto removed = storage_->apply(batchForRemoval(path)); !removed)
                        return sendError(response, removed.error());
                    sendJson(response, 200, Json::object());
                }));
}

}  // namespace tarnwick::cloud
