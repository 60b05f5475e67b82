/*
 * Checks that a language tag's display name comes out in the requested language. An empty or
 * unknown display language falls back to English. An unknown, empty or malformed tag gives an
 * empty name.
 */
#include <gtest/gtest.h>

#include "platform/linux/IcuLanguageDisplayNames.h"

using namespace tarnwick;

namespace {

TEST(IcuLanguageDisplayNames, NamesInTheRequestedLanguage) {
    const IcuLanguageDisplayNames names;
    struct Case {
        const char* code;
        const char* in;
        const char* expected;
    } cases[] = {
        {"fr-FR", "en", "French (France)"},
        {"de", "fr", "allemand"},
        {"zh-Hans", "en", "Chinese (Simplified)"},
        {"ja", "ja", "日本語"},
        {"en_US", "de-AT", "Englisch (Vereinigte Staaten)"},
        {"en-US", "", "English (United States)"},  // no language given: English
        {"de", "co", "German"},                    // no names in that language: English
        {"xx", "en", ""},                          // no such language
        {"", "en", ""},
        {"not a tag", "en", ""},
    };
    // Both tags and the expected names go through fromUtf8, so the Japanese and German names
    // compare as Unicode text and not as raw bytes.
    for (const Case& c : cases)
        EXPECT_EQ(names.displayName(QString::fromUtf8(c.code), QString::fromUtf8(c.in)), QString::fromUtf8(c.expected))
            << c.code << " in " << c.in;
}

}  // namespace
