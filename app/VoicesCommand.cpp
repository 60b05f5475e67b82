/*
 * Builds the voice listing from the speech platform's voices. It optionally narrows them to one
 * language, sorts them and lays them out in padded columns, returning an exit status with the text
 * or an error line.
 */
#include "app/VoicesCommand.h"

#include <algorithm>

#include "platform/api/SpeechSynthesis.h"

namespace tarnwick {

namespace {

bool isOfLanguage(const SpeechVoice& voice, const QString& code) {
    // A voice matches a whole code or a more specific tag of it: "en" matches "en" and "en-GB" but
    // not "eng".
    return voice.language.compare(code, Qt::CaseInsensitive) == 0 ||
           voice.language.startsWith(code + QLatin1Char('-'), Qt::CaseInsensitive);
}

}  // namespace

CommandResult listVoices(const SpeechPlatform& platform, const QString& code) {
    QList<SpeechVoice> voices = platform.speechVoices();
    if (voices.isEmpty()) return {1, {}, QStringLiteral("tarnwick: no speech voices are installed (is espeak-ng-data installed?)")};

    std::optional<SpeechVoice> chosen;
    if (!code.isEmpty()) {
        // Underscore forms are accepted, so "en_GB" is looked up as "en-GB".
        const QString wanted = QString(code).replace(QLatin1Char('_'), QLatin1Char('-'));
        chosen = platform.voiceWithLanguage(wanted);
        if (!chosen) return {2, {}, QStringLiteral("tarnwick: no installed voice speaks %1").arg(code)};
        QList<SpeechVoice> matching;
        std::copy_if(voices.begin(), voices.end(), std::back_inserter(matching),
                     [&](const SpeechVoice& v) { return isOfLanguage(v, wanted); });
        // Codes that name a language only through the voice they pick ("zh-Hans", "no", "en-AU").
        if (matching.isEmpty() || !matching.contains(*chosen)) {
            // The fallback keeps exactly the picked voice's language, so the marked voice always
            // appears in the list.
            matching.clear();
            std::copy_if(voices.begin(), voices.end(), std::back_inserter(matching),
                         [&](const SpeechVoice& v) { return v.language == chosen->language; });
        }
        voices = matching;
    }
    // Sorting is by language ignoring case, then by name in the locale's order. The stable sort
    // keeps the platform's order for exact ties.
    std::stable_sort(voices.begin(), voices.end(), [](const SpeechVoice& a, const SpeechVoice& b) {
        const int byLanguage = a.language.compare(b.language, Qt::CaseInsensitive);
        return byLanguage != 0 ? byLanguage < 0 : a.name.localeAwareCompare(b.name) < 0;
    });

    // Each column is padded to its longest entry plus two spaces. For example, identifiers of 5
    // and 9 characters are both padded to 11.
    qsizetype identifierWidth = 0, languageWidth = 0;
    for (const SpeechVoice& voice : voices) {
        identifierWidth = std::max(identifierWidth, voice.identifier.size());
        languageWidth = std::max(languageWidth, voice.language.size());
    }
    QStringList lines;
    for (const SpeechVoice& voice : voices) {
        // The two-character marker column only exists when a code was given: "* " marks the picked
        // voice and two spaces mark the rest.
        QString line = chosen ? (voice == *chosen ? QStringLiteral("* ") : QStringLiteral("  ")) : QString();
        line += voice.identifier.leftJustified(identifierWidth + 2) + voice.language.leftJustified(languageWidth + 2) +
                voice.name;
        lines << line;
    }
    return {0, lines.join(QLatin1Char('\n')), {}};
}

}  // namespace tarnwick
