#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTextStream>

#include "voice/FTReminderProvider.h"
#include "voice/FTTimeLocalizationProvider.h"
#include "platform/linux/IcuPluralRules.h"
#include "tests/support/ReminderTestSupport.h"

using namespace tarnwick;
using namespace tarnwick::testing;

// The sentences of the languages whose phrases and templates stay as they were, compared with
// a file of the sentences recorded before count-dependent word forms came in. Each line is
// "code<TAB>request<TAB>sentence". Setting TARNWICK_WRITE_UNCHANGED_SENTENCES=1 rewrites the
// file from the current build instead of comparing (for every language; remove by hand the
// languages that are meant to change).

namespace {

const QString kFile = QStringLiteral(TARNWICK_UNCHANGED_SENTENCES_FILE);

// The phrase alone: seconds, minutes, hours, and the counts where word forms change.
const int32_t kPhraseCounts[] = {1,    2,    3,    5,    11,   21,   22,   25,   59,   60,   61,   62,
                                 90,   101,  119,  120,  121,  300,  1260, 1425, 3599, 3600, 3601, 3605,
                                 3660, 3661, 3720, 5400, 7200, 7322, 7384, 79380, 90061};
// Wrapped in each sentence format.
const int32_t kSentenceCounts[] = {1, 22, 61, 300, 1425, 7322};
const uint64_t kSentenceFormats[] = {FTReminderFormatRemaining, FTReminderFormatLeft, FTReminderFormatElapsed,
                                     FTReminderFormatRemainingAndClock, FTReminderFormatTimerName};
const int32_t kOvertimeCounts[] = {-1, -2, -21, -61, -120, -300, -3605, -7322};

struct Recorder : ReminderSettings {
    Recorder() {
        useEnvironment({.pluralRules = std::make_shared<IcuPluralRules>()});  // as the program has them
        defaults->setPerSecondReminderThreshold(-1);  // small counts as phrases, not bare numbers
        defaults->setTimerName(QStringLiteral("Tea"));
    }

    // Request → sentence, in a fixed order.
    QList<std::pair<QString, QString>> sentences(const QString& code) {
        auto provider = FTReminderProvider::initWithDefaults(defaults, QStringLiteral("U-1"), code, analytics);
        QList<std::pair<QString, QString>> result;
        auto say = [&](const QString& request, int32_t displayed) {
            result.append({request, provider->reminderForTimeRemaining(displayed, FTRemindingPointTypeRegular).spokenText});
        };
        defaults->setReminderFormat(FTReminderFormatPhraseOnly);
        for (int32_t count : kPhraseCounts) say(QStringLiteral("phrase %1").arg(count), count);
        for (int32_t count : kOvertimeCounts) say(QStringLiteral("overtime %1").arg(count), count);
        for (uint64_t format : kSentenceFormats) {
            defaults->setReminderFormat(format);
            for (int32_t count : kSentenceCounts) say(QStringLiteral("format %1 %2").arg(format).arg(count), count);
        }
        defaults->setReminderFormat(FTReminderFormatPhraseOnly);
        return result;
    }
};

// code → request → sentence, in file order.
QMap<QString, QList<std::pair<QString, QString>>> readRecorded() {
    QMap<QString, QList<std::pair<QString, QString>>> recorded;
    QFile file(kFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return recorded;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() == 3) recorded[fields[0]].append({fields[1], fields[2]});
    }
    return recorded;
}

TEST(UnchangedSentences, MatchTheRecordedOnes) {
    ASSERT_TRUE(kEnglishInterface);
    Recorder recorder;
    if (qEnvironmentVariableIsSet("TARNWICK_WRITE_UNCHANGED_SENTENCES")) {
        QFile file(kFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream out(&file);
        for (const QString& code : FTTimeLocalizationProvider::allLocalizedLanguages())
            for (const auto& [request, sentence] : recorder.sentences(code)) out << code << '\t' << request << '\t' << sentence << '\n';
        GTEST_SKIP() << "rewrote " << qPrintable(kFile);
    }

    const auto recorded = readRecorded();
    // The languages whose full tables are fixed must always be among them.
    for (const char* code : {"en", "fr", "de", "es", "it", "zh", "ja", "ko"})
        EXPECT_TRUE(recorded.contains(QString::fromLatin1(code))) << code << " is missing from " << qPrintable(kFile);
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        const auto now = recorder.sentences(it.key());
        ASSERT_EQ(now.size(), it.value().size()) << qPrintable(it.key());
        for (qsizetype i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].first, it.value()[i].first) << qPrintable(it.key());
            EXPECT_EQ(now[i].second, it.value()[i].second) << qPrintable(it.key()) << ", " << qPrintable(now[i].first);
        }
    }
}

}  // namespace
