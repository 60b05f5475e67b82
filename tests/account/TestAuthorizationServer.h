#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/cloud/TestIdentityProvider.h"

namespace httplib {
class Server;
}

namespace tarnwick::testing {

// The browser side of the two providers for tests, on loopback, issuing ID tokens signed by
// a TestIdentityProvider:
//   GET  /google/authorize  checks the request (client, loopback redirect, code + S256) and
//                           redirects to the redirect_uri with a code and the state;
//   POST /google/token      exchanges the code once, for the verifier whose S256 is the
//                           challenge, and answers {id_token, access_token};
//   GET  /apple/authorize   answers the page that posts (form_post) code, id_token, state
//                           and the user's name to the redirect_uri.
// The person "at the browser" is set with setPerson(). Thread: any.
class TestAuthorizationServer {
  public:
    TestAuthorizationServer(const cloud::testing::TestIdentityProvider& identities,
                            std::string googleClientId, std::string appleClientId);
    ~TestAuthorizationServer();

    std::string base() const { return base_; }
    void setPerson(const std::string& subject, const std::string& name);
    int codesExchanged() const { return codesExchanged_; }
    int exchangesRefused() const { return exchangesRefused_; }

  private:
    struct Grant {
        std::string challenge, redirectUri, nonce, subject, name;
    };
    std::string idToken(const std::string& audience, const std::string& subject,
                        const std::string& name, const std::string& nonce) const;

    const cloud::testing::TestIdentityProvider& identities_;
    std::string googleClientId_, appleClientId_;
    std::mutex mutex_;
    std::string subject_ = "alice", name_ = "Alice Example";
    std::map<std::string, Grant> grants_;
    int nextCode_ = 1;
    std::atomic<int> codesExchanged_{0}, exchangesRefused_{0};
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::string base_;
};

}  // namespace tarnwick::testing
