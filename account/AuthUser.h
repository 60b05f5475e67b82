#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace tarnwick {

// The identity providers a user can sign in with, in this order. The raw value of each is the
// backup service's provider identifier.
enum class SupportedProvider { apple, google };

inline constexpr SupportedProvider kSupportedProviders[] = {SupportedProvider::apple,
                                                            SupportedProvider::google};

// "apple.com" or "google.com".
QString rawValue(SupportedProvider provider);

// One identity of a user at a provider, as the backup service reports it.
struct AuthProviderEntry {
    QString providerID;  // e.g. "google.com"
    QString uid;         // the user's subject at that provider
    QString displayName;
    QString email;

    bool operator==(const AuthProviderEntry&) const = default;
};

// A user of the backup service. `uid` names the user's part of the database (users/<uid>).
struct AuthUser {
    QString uid;
    bool isAnonymous = false;
    QString displayName;
    std::vector<AuthProviderEntry> providerData;

    bool operator==(const AuthUser&) const = default;
};

// The user's first provider entry whose identifier contains the provider's raw value.
const AuthProviderEntry* providerEntry(const AuthUser& user, SupportedProvider provider);
inline bool userHasProvider(const AuthUser& user, SupportedProvider provider) {
    return providerEntry(user, provider) != nullptr;
}

// The user's own display name if not empty; else the first non-empty display name of the
// provider entries, in their order; else "Unknown".
QString displayNameOf(const AuthUser& user);

// Whether `text` can be a uid of the service: 1 to 128 characters of A–Z a–z 0–9 - _. A uid
// becomes a path segment of the database, so nothing else is accepted from the network.
bool isWellFormedUid(const QString& text);
// Whether `text` can be a session token or one-time code of the service: 16 to 256 characters
// of the same alphabet.
bool isWellFormedServiceToken(const QString& text);

}  // namespace tarnwick
