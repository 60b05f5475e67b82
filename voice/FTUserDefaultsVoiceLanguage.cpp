// The reminder-language names of FTUserDefaults. They pick a voice, so they live with the
// voice choice in this library.

#include "FTReminderProvider.h"
#include "FTUserDefaults.h"
#include "LanguageDisplayNames.h"

namespace tarnwick {

namespace {

// The name of `code` in the interface language; the code itself when no names are installed
// or the code names no known language.
QString displayNameInInterfaceLanguage(const FTUserDefaults& defaults, const QString& code) {
    if (code.isEmpty()) return code;
    const auto names = FTUserDefaults::languageDisplayNames();
    const QString name = names ? names->displayName(code, defaults.firstInterfaceLanguage()) : QString();
    return name.isEmpty() ? code : name;
}

QString languageOfSafeVoice(const FTUserDefaults& defaults, const QString& code, const SpeechPlatform& platform) {
    const auto voice = FTReminderProvider::safeVoiceForLanguageCode(code, defaults.reminderVoiceOverrides(), platform);
    return voice ? voice->language : QString();
}

}  // namespace

QString FTUserDefaults::userPreferredVoiceLanguageName(const SpeechPlatform& platform) const {
    const QString preferred = userPreferredVoiceLanguage();
    const QString code = preferred.isEmpty() ? languageOfSafeVoice(*this, firstInterfaceLanguage(), platform) : preferred;
    return displayNameInInterfaceLanguage(*this, code);
}

QString FTUserDefaults::localizedVoiceLanguageName(const SpeechPlatform& platform) const {
    return displayNameInInterfaceLanguage(*this, languageOfSafeVoice(*this, resolveUserPreferredVoiceLanguage(), platform));
}

}  // namespace tarnwick
