/*
 * Tests reminder previews at two levels. parsePreviewArguments turns arguments into either a
 * PreviewRequest (seconds, language code, initial flag) or a CommandResult with exit code 2 and a
 * one-line error. previewReminder renders the sentence the stored settings would speak, using
 * in-memory storage, a fake speech platform with a fixed set of voices and a virtual clock. The
 * PreviewProgram cases run the built executable on a temporary data directory and check stdout,
 * stderr and exit codes, including word forms that change with the count in several languages.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/FakeSpeechPlatform.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "core/Localization.h"
#include "app/PreviewCommand.h"
#include "core/VirtualRunLoop.h"

using namespace tarnwick;

namespace {

TEST(PreviewArguments, Accepted) {
    // Options may come before or after the seconds, and a leading minus sign is read as a negative
    // count, not as an option.
    struct Case {
        QStringList arguments;
        int32_t seconds;
        const char* language;
        bool initial;
    } cases[] = {
        {{"1425"}, 1425, "", false},
        {{"-120"}, -120, "", false},
        {{"300", "--initial"}, 300, "", true},
        {{"--lang", "fr", "60"}, 60, "fr", false},
        {{"--initial", "0", "--lang", "zh-Hans"}, 0, "zh-Hans", true},
    };
    // ASSERT stops at the first case that does not yield a PreviewRequest, because std::get below
    // would throw on a CommandResult.
    for (const Case& c : cases) {
        auto parsed = parsePreviewArguments(c.arguments);
        ASSERT_TRUE(std::holds_alternative<PreviewRequest>(parsed)) << c.arguments.join(' ').toStdString();
        const auto& request = std::get<PreviewRequest>(parsed);
        EXPECT_EQ(request.seconds, c.seconds);
        EXPECT_EQ(request.languageCode, QString::fromUtf8(c.language));
        EXPECT_EQ(request.initial, c.initial);
    }
}

TEST(PreviewArguments, RejectedWithOneLineAndStatus2) {
    // Covers no arguments, non-numbers, a fraction, a count beyond 32 bits, unknown options,
    // --lang with no value or a blank one, and a second count.
    const QList<QStringList> cases = {
        {}, {"abc"}, {"12.5"}, {"99999999999"}, {"--bogus", "5"}, {"5", "-x"}, {"5", "--lang"}, {"5", "--lang", " "}, {"5", "6"},
    };
    for (const QStringList& arguments : cases) {
        auto parsed = parsePreviewArguments(arguments);
        ASSERT_TRUE(std::holds_alternative<CommandResult>(parsed)) << arguments.join(' ').toStdString();
        const auto& result = std::get<CommandResult>(parsed);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.error.isEmpty());
        // An error message must fit on a single line.
        EXPECT_FALSE(result.error.contains('\n'));
    }
}

struct PreviewFixture : ::testing::Test {
    void SetUp() override {
        // Pins the interface language to English so the expected sentences do not depend on the
        // machine's locale.
        Localization::setInterfaceLanguageOverride(QStringLiteral("en"));
        ASSERT_EQ(Localization::interfaceLanguage(), "en");
    }
    QString preview(QStringList arguments) {
        auto parsed = parsePreviewArguments(arguments);
        // std::get throws when the arguments are refused, so callers pass only accepted arguments.
        // The error text is kept in lastError because fallback notices go there even on success.
        const CommandResult result = previewReminder(storage, std::get<PreviewRequest>(parsed), platform, clock);
        EXPECT_EQ(result.exitCode, 0);
        lastError = result.error;
        return result.output;
    }
    InMemoryUserDefaultsStorage storage;
    FakeSpeechPlatform
        platform;  // English, French, German, Spanish, Italian, Japanese, Korean, Chinese
    // The virtual clock starts at 15:05; the "Current time: 3:05" sentence below is read from it.
    std::shared_ptr<VirtualRunLoop> clock = std::make_shared<VirtualRunLoop>(
        Clock::referenceSecondsFromDate(QDateTime(QDate(2026, 3, 1), QTime(15, 5))));
    QString lastError;
};

TEST_F(PreviewFixture, SaysWhatTheSettingsWould) {
    // 1425 seconds is 23 × 60 + 45, which gives "23 minutes 45 seconds". With default settings, 7
    // seconds prints only the number and 0 prints the end sentence.
    EXPECT_EQ(preview({"1425"}), "23 minutes 45 seconds");
    EXPECT_EQ(preview({"-120"}), "Timer ended 2 minutes ago.");
    EXPECT_EQ(preview({"300", "--initial"}), "Quick Timer: 5 minutes");
    EXPECT_EQ(preview({"7"}), "7");
    EXPECT_EQ(preview({"0"}), "Time is up.");

    // Storage is read on each preview, so these writes change the next sentence: format 1 with
    // German gives the "Noch …" form.
    storage.setObject(QVariant(qulonglong(1)), "ReminderFormat");
    storage.setObject(QStringLiteral("de"), "UserPreferredVoiceLanguage");
    EXPECT_EQ(preview({"1425"}), "Noch 23 Minuten 45 Sekunden.");
    // --lang overrides the stored language for this call only; 3605 seconds is 1 hour, 0 minutes
    // and 5 seconds.
    EXPECT_EQ(preview({"3605", "--lang", "ja"}), "残り1時間 0分5秒です。");
    storage.setObject(QVariant(qulonglong(7)), "ReminderFormat");
    // Format 7 ignores the count and reads the time from the virtual clock.
    EXPECT_EQ(preview({"600", "--lang", "en"}), "Current time: 3:05");
    EXPECT_TRUE(lastError.isEmpty());
}

TEST_F(PreviewFixture, NamesTheEffectsOfTheEnd) {
    // The shown values select end effects: 11 prints a bracketed ringing sound, 12 says nothing is
    // spoken, and 0 restores the spoken sentence. Ending vibration then adds a second bracketed
    // line.
    storage.setObject(QVariant(qulonglong(11)), "UsesCustomTimerEndedReminder");
    EXPECT_EQ(preview({"0"}), "[ringing sound]");
    storage.setObject(QVariant(qulonglong(12)), "UsesCustomTimerEndedReminder");
    EXPECT_EQ(preview({"0"}), "[nothing is spoken]");
    storage.setObject(QVariant(qulonglong(0)), "UsesCustomTimerEndedReminder");
    storage.setObject(QVariant(true), "enableEndingVibration");
    EXPECT_EQ(preview({"0"}), "Time is up.\n[vibration]");
}

TEST_F(PreviewFixture, WritesNothing) {
    // Settings of an older version: the migrations apply to what is previewed, not to the store.
    storage.setObject(QStringLiteral("Tea is ready"), "CustomTimerEndedReminder");
    storage.setObject(QVariant(qulonglong(1)), "UsesCustomTimerEndedReminder");
    storage.setObject(QVariant(qlonglong(20)), "ReminderIntervalSeconds");
    // Snapshot of every stored key. Comparing it after the preview shows that the migrated custom
    // text was used only in memory.
    const QVariantMap before = storage.dictionaryRepresentation();
    EXPECT_EQ(preview({"0"}), "Tea is ready");
    EXPECT_EQ(storage.dictionaryRepresentation(), before);
}

// The installed voices decide the language, as they do for the running timer; a fall back to
// another language is said on stderr.
TEST_F(PreviewFixture, TheVoiceDecidesTheLanguageAndAFallBackIsSaid) {
    struct Row {
        const char* language;
        const char* sentence;
        bool fallsBack;
    };
    // fallsBack marks the rows whose language must be named on stderr. "xx" has no phrases at all,
    // and "ru" has phrases but the fake platform has no Russian voice. Regional codes such as
    // fr-CA and en-AU are served by the voice of their base language.
    const Row rows[] = {
        {"xx", "1 minute 30 seconds", true},  // no such language
        {"ru", "1 minute 30 seconds", true},  // time phrases, but no Russian voice here
        {"zh-Hans", "1分钟30秒", false},
        {"fr-CA", "1 minute 30 secondes", false},  // the French voice
        {"en-AU", "1 minute 30 seconds", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        EXPECT_EQ(preview({"90", "--lang", row.language}), QString::fromUtf8(row.sentence));
        // A fallback is detected by the requested code appearing in lastError; rows without a
        // fallback must not mention it.
        EXPECT_EQ(lastError.contains(row.language), row.fallsBack) << lastError.toStdString();
        EXPECT_FALSE(lastError.contains('\n'));
    }
    // The reminder language of the settings falls back the same way.
    storage.setObject(QStringLiteral("ru"), "UserPreferredVoiceLanguage");
    // Without --lang, the stored preferred language goes through the same voice check and falls
    // back to English.
    EXPECT_EQ(preview({"90"}), "1 minute 30 seconds");
    EXPECT_TRUE(lastError.contains("\"ru\"")) << lastError.toStdString();

    // With no voices at all, even French falls back to English, and the notice says there is no
    // voice.
    platform.setVoices({});
    EXPECT_EQ(preview({"90", "--lang", "fr"}), "1 minute 30 seconds");
    EXPECT_TRUE(lastError.contains("no voice")) << lastError.toStdString();
}

// Without --speak the program still resolves the voice with the installed voices: a language
// no voice speaks was printed in that language, while the timer speaks English.
TEST(PreviewProgram, PrintsWhatTheInstalledVoicesWouldSay) {
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fresh temporary data directory keeps the user's own settings out of the run.
    environment.insert("TARNWICK_DATA_DIR", dir.path());
    environment.insert("LANG", "C.UTF-8");
    process.setProcessEnvironment(environment);
    // A non-empty --voices listing means this machine has a voice for the language. The test then
    // stops instead of passing for a different reason.
    process.start(TARNWICK_EXECUTABLE, {"--voices", "jw"});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).trimmed().isEmpty())
        << "this machine has a Javanese voice; the case below needs a language without one";

    // The same QProcess is started again; the first run has already finished.
    process.start(TARNWICK_EXECUTABLE, {"--preview", "90", "--lang", "jw"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), "1 minute 30 seconds");
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    EXPECT_TRUE(error.contains("\"jw\"") && error.contains("falls back")) << error.toStdString();
    EXPECT_EQ(error.count('\n'), 0);
}

TEST(PreviewProgram, PrintsTheSentenceAndRejectsBadInput) {
    QTemporaryDir dir;
    // Each run drops LANGUAGE, LC_ALL and LC_MESSAGES and sets LANG, so the interface language is
    // the same on every machine. All runs share dir, so a --set persists into the previews after
    // it.
    auto run = [&](const QStringList& arguments, QString* out, QString* err) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        environment.insert("LANG", "C.UTF-8");
        environment.remove("LANGUAGE");
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        process.setProcessEnvironment(environment);
        process.start(TARNWICK_EXECUTABLE, arguments);
        process.waitForFinished(30000);
        *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        *err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return process.exitCode();
    };
    QString out, err;
    EXPECT_EQ(run({"--preview", "1425", "--lang", "fr"}, &out, &err), 0);
    EXPECT_EQ(out, "23 minutes 45 secondes");
    EXPECT_EQ(run({"--preview", "300", "--initial"}, &out, &err), 0);
    EXPECT_EQ(out, "Quick Timer: 5 minutes");
    // The stored ReminderFormat 2 applies to the next previews; -3725 is 1 hour, 2 minutes and 5
    // seconds after the end.
    EXPECT_EQ(run({"--set", "ReminderFormat", "2"}, &out, &err), 0);
    EXPECT_EQ(run({"--preview", "-3725", "--lang", "es"}, &out, &err), 0);
    EXPECT_TRUE(out.contains("1 hora 2 minutos 5 segundos")) << out.toStdString();
    EXPECT_EQ(run({"--preview", "3660", "--lang", "es"}, &out, &err), 0);
    EXPECT_TRUE(out.contains("1 hora 1 minuto")) << out.toStdString();
    // contains() combined with inequality shows that format 2 adds words around the duration.
    EXPECT_NE(out, "1 hora 1 minuto");  // format 2 wraps it

    // Each bad invocation must exit 2, print nothing on stdout and print exactly one line on
    // stderr.
    for (const QStringList& bad : QList<QStringList>{{"--preview", "soon"}, {"--preview", "5", "--loud"}, {"--preview"}}) {
        EXPECT_EQ(run(bad, &out, &err), 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(err.count('\n'), 0);
    }
}

// Word forms that follow the count, as the program prints them.
TEST(PreviewProgram, WordsAgreeWithTheirCounts) {
    QTemporaryDir dir;
    struct Case {
        const char* seconds;
        const char* language;
        const char* expected;
    } cases[] = {
        {"7322", "ru", "2 часа 2 минуты 2 секунды"},
        {"21", "ru", "21 секунда"},
        {"270", "ru", "4 минуты 30 секунд"},
        {"1425", "pl", "23 minuty 45 sekund"},
        {"7322", "ar", "ساعتان ودقيقتان وثانيتان"},
        {"300", "ro", "5 minute"},
        {"61", "pt", "1 minuto 1 segundo"},
        {"-120", "cs", "Od konce časovače uplynulo: 2 minuty."},
        {"61", "he", "דקה ושנייה"},
        {"61", "en", "1 minute 1 seconds"},
    };
    // Each case is a separate process. The counts are chosen to hit different plural forms, e.g.
    // 7322 s is 2 h 2 min 2 s, 270 s is 4 min 30 s, and 61 s is 1 min 1 s.
    for (const Case& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_DATA_DIR", dir.path());
        process.setProcessEnvironment(environment);
        process.start(TARNWICK_EXECUTABLE, {"--preview", c.seconds, "--lang", c.language});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << c.language << " " << c.seconds;
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QString::fromUtf8(c.expected))
            << c.language << " " << c.seconds;
    }
}

}  // namespace
