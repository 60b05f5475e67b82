#pragma once

#include <QString>

#include "app/SettingsCommandLine.h"

namespace tarnwick {

class SpeechPlatform;

// `--voices [CODE]`: the installed voices, one per line in three columns (identifier, language,
// name), sorted by language and name. With CODE only the voices of that language ("fr", "en-GB",
// "zh-Hant" …), and the one the platform picks for CODE is marked with "*". A CODE no voice
// speaks is exit status 2 with one line for stderr; no voices at all is exit status 1.
CommandResult listVoices(const SpeechPlatform& platform, const QString& code = {});

}  // namespace tarnwick
