#pragma once

#include <QString>

namespace tarnwick {

class FTUserDefaults;
class SpeechPlatform;

// Display names, in the interface language of `defaults`, of its reminder language as the
// settings screens show it. They choose a voice, so they live with the voice choice.
// A code without a known display name is shown as the code itself.
// Thread: the main thread.

// The chosen reminder language; when none is chosen, the language of the voice for the
// interface language.
QString userPreferredVoiceLanguageName(const FTUserDefaults& defaults, const SpeechPlatform& platform);
// The language of the voice that speaks the reminder language.
QString localizedVoiceLanguageName(const FTUserDefaults& defaults, const SpeechPlatform& platform);

}  // namespace tarnwick
