/*
 * Tests how preferred languages come from the POSIX locale variables, how string tables are picked
 * and loaded, how lookups fall back to the English default, and how the interface language is
 * chosen once per process. LocaleEnvironment sets or unsets the four variables, and the
 * LocalizationTest fixture saves them before each test and restores them after. The interface
 * cases run in child processes through EXPECT_EXIT, because the choice cannot be redone once it is
 * made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/Localization.h"
#include "core/StringTable.h"

using namespace tarnwick;
using ::testing::ElementsAreArray;

namespace {

// The index order matches LocaleEnvironment::apply and the fixture's saved array, so index i names
// the same variable in all three.
const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

struct LocaleEnvironment {
    // Null means unset. An empty string means set but empty, which the cases below expect to be
    // treated as unset.
    const char* language = nullptr;
    const char* lcAll = nullptr;
    const char* lcMessages = nullptr;
    const char* lang = nullptr;

    // Sets the four variables; null ones are unset.
    void apply() const {
        const char* values[] = {language, lcAll, lcMessages, lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                qputenv(kLocaleVariables[i], values[i]);
            else
                qunsetenv(kLocaleVariables[i]);
        }
    }
};

// Restores the locale variables of the process after each test.
struct LocalizationTest : ::testing::Test {
    // std::optional tells an unset variable from one set to empty, so TearDown restores the exact
    // prior state.
    std::optional<QByteArray> saved[4];
    void SetUp() override {
        for (int i = 0; i < 4; ++i)
            if (qEnvironmentVariableIsSet(kLocaleVariables[i]))
                saved[i] = qgetenv(kLocaleVariables[i]);
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) {
            if (saved[i])
                qputenv(kLocaleVariables[i], *saved[i]);
            else
                qunsetenv(kLocaleVariables[i]);
        }
    }
};

// LANGUAGE entries come first, then the first set variable among LC_ALL, LC_MESSAGES and LANG.
// "fr_FR.UTF-8" becomes "fr-FR": underscore to hyphen, with the encoding and @modifier dropped.
// For example, "pt_BR:fr" with LC_ALL "es_ES.UTF-8" gives pt-BR, fr, es-ES, and LANG de_DE is
// ignored.
TEST_F(LocalizationTest, SystemLanguagesFollowTheLocaleVariablesInOrder) {
    struct Case {
        const char* name;
        LocaleEnvironment environment;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing set", {}, {"en-US"}},
        {"LANG alone, POSIX form", {.lang = "fr_FR.UTF-8"}, {"fr-FR"}},
        {"LC_MESSAGES over LANG", {.lcMessages = "it_IT.UTF-8", .lang = "de_DE.UTF-8"}, {"it-IT"}},
        {"LC_ALL over LC_MESSAGES and LANG",
         {.lcAll = "es_ES.UTF-8", .lcMessages = "it_IT.UTF-8", .lang = "de_DE.UTF-8"},
         {"es-ES"}},
        {"LANGUAGE list first, then the locale",
         {.language = "pt_BR:fr", .lcAll = "es_ES.UTF-8", .lang = "de_DE"},
         {"pt-BR", "fr", "es-ES"}},
        {"LANGUAGE entries are not repeated",
         {.language = "fr_FR:fr_FR.UTF-8", .lang = "fr_FR.UTF-8"},
         {"fr-FR"}},
        {"empty variables count as unset",
         {.language = "", .lcAll = "", .lcMessages = "", .lang = "nl_NL"},
         {"nl-NL"}},
        {"C locale is English", {.lang = "C"}, {"en"}},
        {"C.UTF-8 is English", {.lcAll = "C.UTF-8"}, {"en"}},
        {"POSIX locale is English", {.lang = "POSIX"}, {"en"}},
        {"modifier dropped", {.lang = "sr_RS.UTF-8@latin"}, {"sr-RS"}},
        {"language only", {.lang = "ja"}, {"ja"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // apply() sets or unsets all four variables, so nothing carries over from the previous
        // case.
        c.environment.apply();
        const QStringList languages = Localization::systemPreferredLanguages();
        EXPECT_THAT(languages, ElementsAreArray(c.expected));
        // The first language is the head of the list from systemPreferredLanguages.
        EXPECT_EQ(Localization::systemFirstLanguage(), c.expected.first());
    }
}

// A region maps to its base table (pt-BR to pt). Chinese regions map to the script tables, and
// unknown or empty codes give null.
TEST(StringTableTest, BestMatchingPicksTheTableThatServesALanguage) {
    struct Case {
        const char* code;
        const char* table;  // null: none serves
    };
    const Case cases[] = {
        {"fr", "fr"},         {"zh-Hans", "zh-Hans"}, {"zh-Hant", "zh-Hant"}, {"zh-CN", "zh-Hans"},
        {"zh-HK", "zh-Hant"}, {"zh-TW", "zh-Hant"},   {"pt-BR", "pt"},        {"fr-CA", "fr"},
        {"en-US", "en"},      {"sr-Latn-RS", "sr"},   {"xx", nullptr},        {"xx-YY", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto table = StringTable::bestMatching(QString::fromLatin1(c.code));
        if (!c.table) {
            EXPECT_EQ(table, nullptr);
            continue;
        }
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->code(), QString::fromLatin1(c.table));
    }
    // With no table of the part before "-", a table whose name contains it serves.
    auto chinese = StringTable::bestMatching(QStringLiteral("zh-SG"));
    ASSERT_NE(chinese, nullptr);
    EXPECT_TRUE(chinese->code().startsWith(QStringLiteral("zh-"))) << chinese->code().toStdString();
}

// Every listed code must load and carry the English key TimeRemainingTemplate.
TEST(StringTableTest, EveryShippedLanguageHasATableWithTheEnglishKeys) {
    const QStringList codes = StringTable::availableCodes();
    EXPECT_TRUE(codes.contains(QStringLiteral("en")));
    EXPECT_GE(codes.size(), 100);
    auto english = StringTable::named(QStringLiteral("en"));
    ASSERT_NE(english, nullptr);
    // The second call returns the same pointer, so tables are cached.
    EXPECT_EQ(StringTable::named(QStringLiteral("en")), english);  // read once, shared
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        auto table = StringTable::named(code);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->contains(QStringLiteral("TimeRemainingTemplate")));
    }
    // An unknown code gives null, not the English table.
    EXPECT_EQ(StringTable::named(QStringLiteral("xx")), nullptr);
}

TEST(StringTableTest, LookupFallsBackToTheEnglishDefault) {
    auto french = StringTable::named(QStringLiteral("fr"));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(localizedString(french, QStringLiteral("TimeRemainingTemplate"),
                              QStringLiteral("%@ remaining.")),
              QStringLiteral("Il reste %@."));
    // A key absent from the table returns the supplied default.
    EXPECT_EQ(localizedString(french, QStringLiteral("NoSuchKeyAnywhere"),
                              QStringLiteral("English default")),
              QStringLiteral("English default"));
    EXPECT_EQ(french->text(QStringLiteral("NoSuchKeyAnywhere"), QStringLiteral("Fallback")),
              QStringLiteral("Fallback"));
    // The two-argument form, which takes no table, also falls back to the default for a key that
    // no table has.
    EXPECT_EQ(
        localizedString(QStringLiteral("NoSuchKeyAnywhere"), QStringLiteral("English default")),
        QStringLiteral("English default"));
}

// The interface table is chosen once per process, so each case runs in a fresh child process
// (death-test machinery, "threadsafe" style re-executes the test binary).
struct InterfaceCase {
    // Fields after the override hold the expected interface language, the table code and the
    // localized template text.
    const char* name;
    LocaleEnvironment environment;
    const char* overrideCode;  // null: none set
    const char* language;
    const char* table;
    const char* remainingTemplate;
};

// Runs in the child. It applies the case, records each mismatch, checks that a later override or
// LANGUAGE change leaves the choice as it was, and exits 0 only when nothing mismatched. _Exit
// skips destructors and atexit handlers in the child.
[[noreturn]] void chooseInterfaceAndExit(const InterfaceCase& c) {
    c.environment.apply();
    // An empty override is still passed on. The "empty override means none" case expects it to be
    // ignored.
    if (c.overrideCode)
        Localization::setInterfaceLanguageOverride(QString::fromLatin1(c.overrideCode));
    QString problems;
    auto expect = [&](const char* what, const QString& actual, const char* expected) {
        if (actual != QString::fromUtf8(expected))
            problems += QStringLiteral("%1 is \"%2\", expected \"%3\"\n")
                            .arg(what, actual, QString::fromUtf8(expected));
    };
    expect(
        "template",
        localizedString(QStringLiteral("TimeRemainingTemplate"), QStringLiteral("%@ remaining.")),
        c.remainingTemplate);
    expect("language", Localization::interfaceLanguage(), c.language);
    expect("table", Localization::interfaceTable()->code(), c.table);
    // Once chosen, neither a new override nor a new environment changes anything.
    Localization::setInterfaceLanguageOverride(QStringLiteral("ja"));
    qputenv("LANGUAGE", "ko");
    expect("language after a late override", Localization::interfaceLanguage(), c.language);
    expect("table after a late override", Localization::interfaceTable()->code(), c.table);
    // EXPECT_EXIT matches any stderr with the empty pattern, so this text only explains a failure;
    // the exit code decides the result.
    std::fputs(problems.toUtf8().constData(), stderr);
    std::_Exit(problems.isEmpty() ? 0 : 1);
}

TEST(LocalizationInterfaceTest, ChosenOnceFromOverrideElseSystemLanguage) {
    // The threadsafe style re-executes the test binary for each child, so every case starts before
    // any interface choice is made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // For example, the override "pt-BR" keeps language pt-BR but uses table pt, while "xx_YY"
    // keeps language "xx-YY" and shows English because no table serves it.
    const InterfaceCase cases[] = {
        {"override wins over the environment",
         {.language = "de_DE"},
         "fr",
         "fr",
         "fr",
         "Il reste %@."},
        {"empty override means none", {.language = "de_DE.UTF-8"}, "", "de-DE", "de", "Noch %@."},
        {"system language through an alias",
         {.lang = "zh_TW.UTF-8"},
         nullptr,
         "zh-TW",
         "zh-Hant",
         "還剩%@。"},
        {"override with a region", {}, "pt-BR", "pt-BR", "pt", "Tempo restante: %@."},
        {"language without a table shows English",
         {.lang = "xx_YY"},
         nullptr,
         "xx-YY",
         "en",
         "%@ remaining."},
        {"C locale", {.lcAll = "C"}, nullptr, "en", "en", "%@ remaining."},
    };
    for (const InterfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(chooseInterfaceAndExit(c), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
