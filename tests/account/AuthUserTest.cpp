#include <gtest/gtest.h>

#include "account/AuthUser.h"
#include "account/CloudAccountClient.h"

namespace tarnwick {
namespace {

AuthProviderEntry entry(const QString& providerID, const QString& displayName) {
    return {providerID, QStringLiteral("sub"), displayName, QString()};
}

TEST(AuthUser, DisplayNameFallsBackToTheProvidersInOrderThenUnknown) {
    struct Case {
        const char* name;
        AuthUser user;
        QString shown;
    };
    const Case cases[] = {
        {"own name first",
         {QStringLiteral("u"),
          false,
          QStringLiteral("Ann"),
          {entry(QStringLiteral("apple.com"), QStringLiteral("A. Lee"))}},
         QStringLiteral("Ann")},
        {"first non-empty provider name",
         {QStringLiteral("u"),
          false,
          QString(),
          {entry(QStringLiteral("apple.com"), QString()),
           entry(QStringLiteral("google.com"), QStringLiteral("Ann G")),
           entry(QStringLiteral("x.com"), QStringLiteral("Ann X"))}},
         QStringLiteral("Ann G")},
        {"no name anywhere",
         {QStringLiteral("u"), false, QString(), {entry(QStringLiteral("apple.com"), QString())}},
         QStringLiteral("Unknown")},
        {"no providers", {QStringLiteral("u"), false, QString(), {}}, QStringLiteral("Unknown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayNameOf(c.user), c.shown);
    }
}

TEST(AuthUser, HasAProviderWhenAnEntrysIdentifierContainsItsRawValue) {
    const AuthUser user{QStringLiteral("u"),
                        false,
                        QString(),
                        {entry(QStringLiteral("oidc.google.com"), QString())}};
    EXPECT_TRUE(userHasProvider(user, SupportedProvider::google));
    EXPECT_FALSE(userHasProvider(user, SupportedProvider::apple));
}

TEST(AuthUser, OnlyUrlSafeUidsAreTakenFromTheService) {
    // The uid becomes a path segment of the database: users/<uid>/backups.
    for (const char* uid : {"", "../other", "a/b", "a%2Fb", "a b", "ü"}) {
        SCOPED_TRACE(uid);
        const QJsonObject user{{QStringLiteral("uid"), QString::fromUtf8(uid)}};
        EXPECT_FALSE(parseAuthUser(user));
    }
    EXPECT_TRUE(parseAuthUser(
        QJsonObject{{QStringLiteral("uid"), QStringLiteral("Zx-_09abcdefghijklmnopqrstu")}}));
}

TEST(AuthUser, ASessionWithoutAWellFormedTokenIsRefused) {
    const QJsonObject user{{QStringLiteral("uid"), QStringLiteral("u1")}};
    for (const char* token :
         {"", "short", "has space in it and is long", "line\nbreak-aaaaaaaaaaaaaaaaa"}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(
            parseServiceSession({{QStringLiteral("sessionToken"), QString::fromUtf8(token)},
                                 {QStringLiteral("user"), user}}));
    }
    EXPECT_TRUE(parseServiceSession({{QStringLiteral("sessionToken"),
                                      QStringLiteral("abcdefghijklmnop-_0123456789ABCDEFGHIJKLMN")},
                                     {QStringLiteral("user"), user}}));
}

}  // namespace
}  // namespace tarnwick
