/*
 * Builds the two settings-screen labels for a timer's reminder language. Each picks a language
 * code, either the preferred setting or the language of the safe voice chosen for a code, and
 * turns it into a display name in the interface language, falling back to the bare code.
 */
#include "voice/VoiceLanguageNames.h"

#include "voice/FTReminderProvider.h"
#include "settings/FTUserDefaults.h"
#include "platform/api/LanguageDisplayNames.h"

namespace tarnwick {

namespace {

// The name of `code` in the interface language; the code itself when no names are installed
// or the code names no known language.
QString displayNameInInterfaceLanguage(const FTUserDefaults& defaults, const QString& code) {
    // An empty code, for example when no safe voice exists, stays empty instead of being looked
    // up.
    if (code.isEmpty()) return code;
    const auto& names = defaults.environment().languageDisplayNames;
    const QString name = names ? names->displayName(code, defaults.firstInterfaceLanguage()) : QString();
    return name.isEmpty() ? code : name;
}

QString languageOfSafeVoice(const FTUserDefaults& defaults, const QString& code, const SpeechPlatform& platform) {
    const auto voice = FTReminderProvider::safeVoiceForLanguageCode(code, defaults.reminderVoiceOverrides(), platform);
    return voice ? voice->language : QString();
}

}  // namespace

QString userPreferredVoiceLanguageName(const FTUserDefaults& defaults, const SpeechPlatform& platform) {
    const QString preferred = defaults.userPreferredVoiceLanguage();
    // With no chosen language, this names the language of the voice for the interface language,
    // which may differ from the interface language itself.
    const QString code =
        preferred.isEmpty() ? languageOfSafeVoice(defaults, defaults.firstInterfaceLanguage(), platform) : preferred;
    return displayNameInInterfaceLanguage(defaults, code);
}

// Always names the voice's language, found by the same safeVoiceForLanguageCode lookup the voice
// model makes for the resolved code.
QString localizedVoiceLanguageName(const FTUserDefaults& defaults, const SpeechPlatform& platform) {
    return displayNameInInterfaceLanguage(
        defaults, languageOfSafeVoice(defaults, defaults.resolveUserPreferredVoiceLanguage(), platform));
}

}  // namespace tarnwick
