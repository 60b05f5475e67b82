#pragma once

#include <memory>
#include <string>

#include "cloud/AuthService.h"
#include "cloud/Clock.h"
#include "cloud/CloudConfig.h"
#include "cloud/CloudStorage.h"
#include "cloud/IdTokenVerifier.h"
#include "cloud/RateLimiter.h"
#include "cloud/Result.h"

namespace httplib {
class Server;
}

namespace tarnwick::cloud {

// The HTTP face of the service.
//
//   POST   /v1/auth/signin            {providerId, idToken, rawNonce?, displayName?}
//   POST   /v1/auth/anonymous
//   POST   /v1/auth/link              (session) {providerId, idToken, rawNonce?, displayName?}
//   GET    /v1/auth/user              (session) the current user
//   DELETE /v1/auth/user              (session) deletes the account and all its data
//   POST   /v1/auth/signout           (session)
//   POST   /v1/auth/redirect/<id>     a provider's form_post; answers with a one-time code
//   POST   /v1/auth/code              {code, rawNonce?} signs in with a one-time code
//   GET    /v1/db/<path>              (session) the value at the path, or null
//   PATCH  /v1/db/<path>              (session) writes the given children, leaves the others
//   DELETE /v1/db/<path>              (session) removes the node with all it holds
//
// A session goes in "Authorization: Bearer <token>". Errors are {"error": "…"} with the
// status. A write is answered after it is durable.
// Thread: start() binds on the calling thread; run() serves until stop() from any thread.
class CloudServer {
  public:
    CloudServer(CloudConfig config, std::unique_ptr<CloudStorage> storage,
                std::shared_ptr<HttpFetcher> fetcher, Clock clock);
    ~CloudServer();

    // Binds the listening socket; the port is known afterwards.
    Status bind();
    int port() const { return port_; }
    void run();
    void stop();

  private:
    void installRoutes();

    CloudConfig config_;
    std::unique_ptr<CloudStorage> storage_;
    Clock clock_;
    IdTokenVerifier verifier_;
    AuthService auth_;
    RateLimiter signInLimiter_;
    TreeLimits limits_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = -1;
};

}  // namespace tarnwick::cloud
