#include <gtest/gtest.h>

#include <optional>

#include "account/LoopbackRedirectReceiver.h"
#include "core/VirtualRunLoop.h"
#include "tests/account/AccountTestSupport.h"

namespace tarnwick {
namespace {

using testing::HttpAnswer;
using testing::httpRequest;

class LoopbackRedirectReceiverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::accountTestApplication();
        // Listening comes first, so port() is known when the tests build their URLs.
        ASSERT_TRUE(receiver.listen());
        // The 300 is measured on the virtual loop: the timeout test sees no completion at 299 and
        // the failure at 300.
        receiver.expect(QStringLiteral("/oauth2/google"), QStringLiteral("s7aTe-_x"), 300,
                        [this](AccountResult<QUrlQuery> result) {
                            // Counts every call, so a second completion would show up as 2.
                            ++completions;
                            if (result)
                                query = result.value();
                            else
                                error = result.error().message;
                        });
    }
    // `pathAndQuery` is appended as given, so it starts with "/" and carries its own
    // percent-encoding.
    HttpAnswer get(const QString& pathAndQuery) {
        return httpRequest(
            "GET",
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(receiver.port()).arg(pathAndQuery)));
    }

    VirtualRunLoop loop;
    // Declared after the loop, so the receiver is destroyed before the loop it was built with.
    LoopbackRedirectReceiver receiver{loop};
    int completions = 0;
    std::optional<QUrlQuery> query;
    QString error;
};

TEST_F(LoopbackRedirectReceiverTest, ListensOnLoopbackOnAnEphemeralPort) {
    EXPECT_GT(receiver.port(), 0);
    EXPECT_EQ(receiver.redirectUri(QStringLiteral("/oauth2/google")).host(),
              QStringLiteral("127.0.0.1"));
}

TEST_F(LoopbackRedirectReceiverTest, RefusesEveryRequestButTheExpectedOneAndKeepsWaiting) {
    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        int status;
    };
    // Each case differs from the accepted request in one respect: the state value, a state that
    // merely starts with the right one, no state, the path, or the method. A wrong path answers
    // 404; a wrong request on the right path answers 400.
    const Case refused[] = {
        {"another state", "GET", QStringLiteral("/oauth2/google?code=c&state=forged"), 400},
        {"a state that only starts right", "GET",
         QStringLiteral("/oauth2/google?code=c&state=s7aTe-_xy"), 400},
        {"no state", "GET", QStringLiteral("/oauth2/google?code=c"), 400},
        {"another path", "GET", QStringLiteral("/favicon.ico"), 404},
        {"the path with a suffix", "GET", QStringLiteral("/oauth2/google/x?code=c&state=s7aTe-_x"),
         404},
        {"a POST", "POST", QStringLiteral("/oauth2/google?code=c&state=s7aTe-_x"), 400},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(receiver.port()).arg(c.target));
        // A POST gets a small form body, so it reaches the receiver as a real form post.
        EXPECT_EQ(httpRequest(c.method, url, c.method == "POST" ? QByteArray("a=b") : QByteArray())
                      .status,
                  c.status);
        // Checked after every refused case: none of them ends the wait, and the receiver keeps
        // listening for the next one.
        EXPECT_EQ(completions, 0);
    }

    // The code is percent-encoded: 4%2F0Ab%2Bc must decode to 4/0Ab+c, with the + kept and not
    // turned into a space.
    const HttpAnswer accepted =
        get(QStringLiteral("/oauth2/google?code=4%2F0Ab%2Bc&state=s7aTe-_x"));
    EXPECT_EQ(accepted.status, 200);
    EXPECT_TRUE(accepted.body.contains("You can close this page"));
    ASSERT_EQ(completions, 1);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
              QStringLiteral("4/0Ab+c"));
}

TEST_F(LoopbackRedirectReceiverTest, ClosesAfterTheOneRequest) {
    EXPECT_EQ(get(QStringLiteral("/oauth2/google?code=c&state=s7aTe-_x")).status, 200);
    // Status 0 means no HTTP answer at all. After the one accepted request, the receiver no longer
    // listens.
    EXPECT_EQ(get(QStringLiteral("/oauth2/google?code=c&state=s7aTe-_x")).status,
              0);  // no one listens
    EXPECT_EQ(completions, 1);
}

TEST_F(LoopbackRedirectReceiverTest, TheProvidersErrorWithTheRightStateEndsTheWaitWithAnError) {
    // A provider error carrying the right state still answers 200 and ends the wait, reported as
    // an error that names the provider's code.
    EXPECT_EQ(get(QStringLiteral("/oauth2/google?error=access_denied&state=s7aTe-_x")).status, 200);
    ASSERT_EQ(completions, 1);
    EXPECT_FALSE(query);
    EXPECT_TRUE(error.contains(QStringLiteral("access_denied")));
}

TEST_F(LoopbackRedirectReceiverTest, GivesUpAfterTheTimeoutAndStopsListening) {
    // Advancing 299 and then 1 pins the timeout to exactly 300 units.
    loop.advanceBy(299);
    EXPECT_EQ(completions, 0);
    loop.advanceBy(1);
    ASSERT_EQ(completions, 1);
    EXPECT_TRUE(error.contains(QStringLiteral("in time")));
    // Once the wait has timed out, the port no longer answers.
    EXPECT_EQ(get(QStringLiteral("/oauth2/google?code=c&state=s7aTe-_x")).status, 0);
    EXPECT_EQ(completions, 1);
}

TEST_F(LoopbackRedirectReceiverTest, CancelledItNeverCompletes) {
    // Cancelling stops the listener and the timer: there is no answer, and no completion even
    // after twice the timeout.
    receiver.cancel();
    EXPECT_EQ(get(QStringLiteral("/oauth2/google?code=c&state=s7aTe-_x")).status, 0);
    loop.advanceBy(600);
    EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace tarnwick
