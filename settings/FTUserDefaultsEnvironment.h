#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/api/LanguageDisplayNames.h"
#include "platform/api/PluralRules.h"

namespace tarnwick {

// Location authorization as the platform reports it.
enum class LocationAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3, AuthorizedWhenInUse = 4 };

// Where the settings read the platform's location authorization. The location service is made
// only when first needed, so its reader is installed later than the settings are made; until
// then (and after install(nullptr)) the authorization reads as NotDetermined.
// Thread: any; the reader is called without the lock held.
class LocationAuthorizationSource {
public:
    using Reader = std::function<LocationAuthorizationStatus()>;

    void install(Reader reader) {
        std::lock_guard lock(mutex_);
        reader_ = std::move(reader);
    }
    LocationAuthorizationStatus read() const {
        Reader reader;
        {
            std::lock_guard lock(mutex_);
            reader = reader_;
        }
        return reader ? reader() : LocationAuthorizationStatus::NotDetermined;
    }

private:
    mutable std::mutex mutex_;
    Reader reader_;
};

// What the settings read from the machine besides their storage and clock. The composition root
// resolves it once; the global settings hand it on to every timer profile made from them.
// Each member may be null: every count is then of plural category Other, a language shows as
// its code, and the location authorization reads as NotDetermined.
struct FTUserDefaultsEnvironment {
    std::shared_ptr<const PluralRules> pluralRules = nullptr;
    std::shared_ptr<const LanguageDisplayNames> languageDisplayNames = nullptr;
    std::shared_ptr<const LocationAuthorizationSource> locationAuthorization = nullptr;
};

}  // namespace tarnwick
