/*
 * Names the providers, finds a user's provider entry and display name, and checks that text from
 * the network has the shape of a uid or a service token. Both checks use one length-and-alphabet
 * test.
 */
#include "account/AuthUser.h"

#include "core/Localization.h"

namespace tarnwick {

namespace {

// Length counts UTF-16 units, and only ASCII letters, digits, '-' and '_' pass. So "ab-9_Z" is
// accepted, while "a.b" and any non-ASCII text are not.
bool isUrlSafe(const QString& text, int shortest, int longest) {
    if (text.size() < shortest || text.size() > longest) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString rawValue(SupportedProvider provider) {
    switch (provider) {
        case SupportedProvider::apple:
            return QStringLiteral("apple.com");
        case SupportedProvider::google:
            return QStringLiteral("google.com");
    }
    // Reached only with a value outside the enumeration, giving an empty string.
    return {};
}

const AuthProviderEntry* providerEntry(const AuthUser& user, SupportedProvider provider) {
    const QString raw = rawValue(provider);
    for (const auto& entry : user.providerData)
        if (entry.providerID.contains(raw)) return &entry;
    return nullptr;
}

QString displayNameOf(const AuthUser& user) {
    if (!user.displayName.isEmpty()) return user.displayName;
    for (const auto& entry : user.providerData)
        if (!entry.displayName.isEmpty()) return entry.displayName;
    return localizedString(QStringLiteral("BackupAccountUnknown"), QStringLiteral("Unknown"));
}

bool isWellFormedUid(const QString& text) {
    return isUrlSafe(text, 1, 128);
}

bool isWellFormedServiceToken(const QString& text) {
    return isUrlSafe(text, 16, 256);
}

}  // namespace tarnwick
