#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <variant>

#include "app/SettingsCommandLine.h"

namespace tarnwick {

class Clock;
class FTUserDefaultsStorage;
class SpeechPlatform;

// `--preview SECONDS [--lang CODE] [--initial] [--speak]`: what the quick timer would say.
struct PreviewRequest {
    int32_t seconds = 0;   // the displayed time; negative = overtime
    QString languageCode;  // empty: the reminder language of the settings
    bool initial = false;  // the initial reminding point instead of a regular one
    bool speak = false;    // also speak the sentence with the voice the settings choose
};

// Parses the arguments that follow "--preview". A bad number, a missing value or an unknown
// option comes back as a result with exit status 2 and one line for stderr.
std::variant<PreviewRequest, CommandResult> parsePreviewArguments(const QStringList& arguments);

// The sentence the quick timer's settings in `storage` produce at that displayed time, on
// stdout, followed by a bracketed line naming the effects (ringing sound, vibration, torch)
// when there are any. Nothing is written to `storage`: the settings migrations run on a
// scratch copy. The language is that of the voice the timer would choose on `platform` for
// the requested language (the reminder language of the settings unless given), as the voice
// model chooses it; no audio is needed. When that falls back to another language (no
// installed voice with time phrases for it) or to no voice at all, one line on stderr says so.
// `clock` gives the clock time of the clock formats (the system clock when null).
CommandResult previewReminder(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                              const SpeechPlatform& platform,
                              std::shared_ptr<const Clock> clock = nullptr);

// The same, then speaks the sentence on `platform` with the voice, speed and volume the
// settings choose, and returns once it has been spoken (or after `timeoutSeconds`).
CommandResult speakPreview(const FTUserDefaultsStorage& storage, const PreviewRequest& request,
                           SpeechPlatform& platform, double timeoutSeconds = 120);

}  // namespace tarnwick
