#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

// How espeak-ng voices are named as BCP-47 languages, and which voice serves a language code.
// Pure functions over the voice list: no espeak-ng call happens here.

// One voice as espeak-ng lists it.
struct EspeakVoiceEntry {
    QString identifier;     // "gmw/en-US"
    QString name;           // "English (America)"
    QString firstLanguage;  // its most preferred language, "en-us"
};

// The voices to offer for espeak-ng's list: every voice with its BCP-47 tag and a trimmed
// name, ordered by tag with each tag's preferred voice first, plus a Mandarin voice for
// Traditional-Chinese text tagged "zh-TW" (espeak-ng's Mandarin reads both scripts).
QList<SpeechVoice> speechVoicesFromEspeak(const QList<EspeakVoiceEntry>& entries);

// The espeak-ng voice to load for a voice of that list.
QString espeakVoiceNameFor(const SpeechVoice& voice);

// The BCP-47 tag of an espeak-ng voice, from its identifier ("gmw/en-US") and its first
// language ("en-us"): region in upper case, script in title case, and the region of the
// variety the voice speaks added where espeak-ng names none ("fr" → "fr-FR", "cmn" → "zh-CN",
// "yue" → "zh-HK", "nb" → "nb-NO", "pt" → "pt-PT"). Constructed languages keep a bare code.
QString languageTagForEspeakVoice(const QString& identifier, const QString& espeakLanguage);

// `code` in canonical BCP-47 case ("en_us" → "en-US", "zh-hans" → "zh-Hans").
QString canonicalLanguageTag(const QString& code);

// The voice of `voices` that serves `code`, or none when no voice speaks its language:
// an exact tag first; then the language's usual variety for a bare code or script subtag
// ("en" → en-US, "pt" → pt-BR, "zh-Hans" → zh-CN, "zh-Hant" → zh-TW, then zh-HK); then a
// neighbouring region ("es-MX" → es-419, "en-AU" → en-GB), then any voice of the language.
// Among voices with the same tag the first in `voices` wins, so the list must hold each
// tag's preferred voice first.
std::optional<SpeechVoice> voiceServingLanguage(const QList<SpeechVoice>& voices, const QString& code);

// The primary language subtag of a tag or code, with old and macro-language codes replaced
// ("iw" → "he", "no" → "nb", "cmn" → "zh", "yue" → "zh"), in lower case.
QString primaryLanguage(const QString& code);

}  // namespace tarnwick
