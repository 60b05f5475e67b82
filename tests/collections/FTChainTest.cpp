/*
 * Tests for how timer chains are stored, exported, imported and written to files, each run against
 * an in-memory store so the raw stored keys can be read back directly. FTChainList keeps chains
 * under two keys, TimerChains (UUID lists) and ChainRepeatCounts (one number per chain), and the
 * tests check the empty slot it keeps at the end. They also check the cap of 30 chains and that a
 * failed save changes neither key. The document tests export a chain's timer profiles as compact
 * JSON and import it again as new timers with new UUIDs, and check the log line and reason given
 * for each kind of bad document. The ChainTest fixture gives every test a virtual run loop, a
 * store and a global defaults object over that store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "collections/FTChain.h"
#include "core/VirtualRunLoop.h"
#include "platform/api/InMemoryUserDefaultsStorage.h"
#include "settings/FTPerTimerDefaultsStorage.h"
#include "settings/FTUserDefaults.h"
#include "tests/support/StderrCapture.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// A store that refuses every write of one key, as a full disk would.
class RefusingStorage final : public FTUserDefaultsStorage {
  public:
    // Passes every read and write to an in-memory store, except writes of the one refused key,
    // which report a "disk full" failure.
    explicit RefusingStorage(QString refusedKey) : refusedKey_(std::move(refusedKey)) {}
    QVariant objectForKey(const QString& key) const override { return inner_.objectForKey(key); }
    // A refused write returns before touching inner_, so the old value stays in place and the
    // tests can see what the caller does after a failed write.
    StorageWriteResult setObject(const QVariant& value, const QString& key) override {
        if (key == refusedKey_) return StorageWriteResult::failure(QStringLiteral("disk full"));
        return inner_.setObject(value, key);
    }
    // Gives the inner store's contents, so refused writes leave no trace here either.
    QVariantMap dictionaryRepresentation() const override {
        return inner_.dictionaryRepresentation();
    }

  private:
    InMemoryUserDefaultsStorage inner_;
    QString refusedKey_;
};

// Builds the shape stored under TimerChains: a list holding one list of UUID strings per chain, so
// {{"A"}, {}} becomes [["A"], []].
QVariantList storedChains(const QList<QStringList>& chains) {
    QVariantList stored;
    for (const QStringList& chain : chains)
        stored.append(QVariant(QVariantList(chain.begin(), chain.end())));
    return stored;
}

// Wraps each value as a qlonglong variant, so the result can be compared with what is stored under
// ChainRepeatCounts.
QVariantList numbers(std::initializer_list<qlonglong> values) {
    QVariantList list;
    for (qlonglong v : values) list.append(v);
    return list;
}

// Collects each chain's UUID list in list order, so the whole loaded list can be compared in one
// expectation.
QList<QStringList> uuidLists(const FTChainList& list) {
    QList<QStringList> result;
    for (const auto& chain : list.timerChains()) result.append(chain->timerUUIDs);
    return result;
}

// Collects each chain's repeats value in list order, to go with uuidLists.
QList<int32_t> repeatsOf(const FTChainList& list) {
    QList<int32_t> result;
    for (const auto& chain : list.timerChains()) result.append(chain->repeats());
    return result;
}

class ChainTest : public ::testing::Test {
  protected:
    // The virtual loop starts at a fixed time, so ending times set from loop->now() are the same
    // on every run.
    std::shared_ptr<VirtualRunLoop> loop = std::make_shared<VirtualRunLoop>(800'000'000.0);
    std::shared_ptr<InMemoryUserDefaultsStorage> storage =
        std::make_shared<InMemoryUserDefaultsStorage>();
    // global writes through the same storage object, so tests can read the raw keys it leaves
    // behind.
    std::shared_ptr<FTUserDefaults> global = FTUserDefaults::initWithStorage(storage, loop);

    // A timer profile as the timer settings would leave it.
    QString makeTimer(const QString& name, int64_t seconds, const QString& uuid) {
        // The UUID is returned, so calls can sit inside list initializers, and the emoji is set so
        // that exported profiles carry a TimerEmoji value.
        auto profile = global->timerUserDefaultsForUUID(uuid);
        profile->setTimerName(name);
        profile->setTimerFaceValue(seconds);
        profile->setTimerEmoji(QStringLiteral("🍵"));
        return uuid;
    }
};

// ---- The stored form ----------------------------------------------------------------------

struct LoadRow {
    // One case of loading: what is written to fresh storage, and the chains and repeat counts
    // expected back.
    const char* name;
    QList<QStringList> storedChains;  // none stored when empty and `absent`
    bool absent;
    QVariantList repeatCounts;
    QList<QStringList> expectedChains;
    QList<int32_t> expectedRepeats;
};

TEST_F(ChainTest, LoadingReadsBothKeysAndKeepsOneEmptySlotAtTheEnd) {
    QList<QStringList> thirty, twentyNine;
    // Thirty one-timer chains T0 to T29 test the cap: 29 stored chains gain the empty slot and
    // become 30, while 30 stored chains gain none.
    for (int i = 0; i < 30; ++i) thirty.append({QStringLiteral("T%1").arg(i)});
    twentyNine = thirty.mid(0, 29);
    QList<QStringList> thirtyWithSlot = twentyNine;
    thirtyWithSlot.append(QStringList());
    // For example, "repeat counts shorter" stores two chains but only the count -1; the second
    // chain and the added slot each get 0, giving {-1, 0, 0}. An empty chain in the middle is
    // kept, and the slot is added only at the end.
    const QList<LoadRow> rows = {
        {"nothing stored", {}, true, {}, {{}}, {0}},
        {"an empty list", {}, false, {}, {{}}, {0}},
        {"slot stored", {{"A", "B"}, {}}, false, numbers({2, 0}), {{"A", "B"}, {}}, {2, 0}},
        {"repeat counts shorter",
         {{"A"}, {"B"}},
         false,
         numbers({-1}),
         {{"A"}, {"B"}, {}},
         {-1, 0, 0}},
        {"emptied chain in the middle stays",
         {{"A"}, {}, {"B"}},
         false,
         numbers({1, 2, 3}),
         {{"A"}, {}, {"B"}, {}},
         {1, 2, 3, 0}},
        {"29 chains get a slot", twentyNine, false, {}, thirtyWithSlot, QList<int32_t>(30, 0)},
        {"30 chains get none", thirty, false, {}, thirty, QList<int32_t>(30, 0)},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own store and defaults, so what one row writes cannot leak into the
        // next.
        auto rowStorage = std::make_shared<InMemoryUserDefaultsStorage>();
        auto rowGlobal = FTUserDefaults::initWithStorage(rowStorage, loop);
        // An absent row writes no TimerChains key at all, while "an empty list" writes an empty
        // one; both are expected to load as a single empty slot.
        if (!row.absent) rowGlobal->setTimerChains(storedChains(row.storedChains));
        // An empty repeatCounts leaves the ChainRepeatCounts key unwritten.
        if (!row.repeatCounts.isEmpty()) rowGlobal->setChainRepeatCounts(row.repeatCounts);
        FTChainList list(rowGlobal);
        list.reloadAllChains();
        EXPECT_EQ(uuidLists(list), row.expectedChains);
        EXPECT_EQ(repeatsOf(list), row.expectedRepeats);
        // The count of passes so far is never loaded; every chain starts at 0 after a reload.
        for (const auto& chain : list.timerChains()) EXPECT_EQ(chain->repeatedCyclesSoFar(), 0);
    }
}

TEST_F(ChainTest, SavingWritesBothKeysInOnePassWithTheSlotAndNoRuntimeState) {
    FTChainList list(global);
    list.reloadAllChains();
    // The user adds a timer to the slot: it becomes a chain, and the save brings a new slot.
    list.timerChains().last()->timerUUIDs.append(QStringLiteral("A"));
    // Repeats forever is stored as -1, and the 4 passes set on the next line must not reach
    // storage.
    list.timerChains().last()->setRepeats(FTChain::kRepeatsForever);
    list.timerChains().last()->setRepeatedCyclesSoFar(4);
    ASSERT_TRUE(list.saveChains());
    // The save adds a new empty slot after the chain that used to be the slot, in the list and in
    // the stored form.
    EXPECT_EQ(storage->objectForKey("TimerChains"), QVariant(storedChains({{"A"}, {}})));
    EXPECT_EQ(storage->objectForKey("ChainRepeatCounts"), QVariant(numbers({-1, 0})));

    FTChainList reloaded(global);
    reloaded.reloadAllChains();
    EXPECT_EQ(uuidLists(reloaded), QList<QStringList>({{"A"}, {}}));
    EXPECT_EQ(reloaded.timerChains().first()->repeats(), -1);
    EXPECT_EQ(reloaded.timerChains().first()->repeatedCyclesSoFar(), 0);
}

TEST_F(ChainTest, ThirtyChainsLeaveNoSlotUntilOneIsDeleted) {
    FTChainList list(global);
    list.reloadAllChains();
    // Each round fills the current slot with one timer and saves; every save must add a new slot
    // until the list holds 30 chains.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(list.timerChains().last()->timerUUIDs.isEmpty())
            << "no slot after " << i << " chains";
        list.timerChains().last()->timerUUIDs.append(QStringLiteral("T%1").arg(i));
        ASSERT_TRUE(list.saveChains());
    }
    EXPECT_EQ(list.timerChains().size(), 30);
    EXPECT_FALSE(list.timerChains().last()->timerUUIDs.isEmpty());
    EXPECT_EQ(global->timerChains().size(), 30);

    // Removing a chain leaves 29 filled ones, so the next save adds a slot again and the size is
    // back to 30.
    list.timerChains().removeAt(3);
    ASSERT_TRUE(list.saveChains());
    EXPECT_EQ(list.timerChains().size(), 30);
    EXPECT_TRUE(list.timerChains().last()->timerUUIDs.isEmpty());
}

TEST_F(ChainTest, ARefusedSaveLeavesBothKeysAsTheyWere) {
    // Only ChainRepeatCounts is refused, so the check below that TimerChains is unchanged shows
    // that saveChains does not leave the first key written when the second write fails.
    auto refusing = std::make_shared<RefusingStorage>(QStringLiteral("ChainRepeatCounts"));
    auto refusingGlobal = FTUserDefaults::initWithStorage(refusing, loop);
    // Written straight to the store, as this key is not refused.
    refusing->setObject(storedChains({{"A"}, {}}), QStringLiteral("TimerChains"));
    FTChainList list(refusingGlobal);
    list.reloadAllChains();
    list.timerChains().last()->timerUUIDs.append(QStringLiteral("B"));

    // The result tests false on failure and carries the store's error text.
    const StorageWriteResult saved = list.saveChains();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.error, QStringLiteral("disk full"));
    EXPECT_EQ(refusing->objectForKey("TimerChains"), QVariant(storedChains({{"A"}, {}})));
}

// ---- The chain document -------------------------------------------------------------------

TEST_F(ChainTest, ExportIsCompactJsonOfTheStoredProfilesWithoutTheEndingTime) {
    FTChain chain;
    chain.setRepeats(2);
    chain.timerUUIDs = {makeTimer("Tea", 180, "11111111-1111-4111-8111-111111111111"),
                        makeTimer("Rest", 30, "22222222-2222-4222-8222-222222222222")};
    // The first timer is running.
    global->timerUserDefaultsForUUID(chain.timerUUIDs.at(0))
        ->setExpectedEndingTime(Clock::dateFromReferenceSeconds(loop->now() + 100));
    global->timerUserDefaultsForUUID(chain.timerUUIDs.at(1))
        ->setCustomTimerEndedReminders({{QStringLiteral("1"), QStringLiteral("Stretch")}});

    // Returns an optional byte array, which is empty when encoding fails.
    const auto document = chain.jsonDataToShareWithGlobalUserDefaults(*global);
    ASSERT_TRUE(document);
    // No newline and no ": " separator, so the JSON is compact; the UUID prefix must not appear
    // either, so timers are carried only by their profile contents.
    EXPECT_FALSE(document->contains('\n'));
    EXPECT_FALSE(document->contains(": "));
    EXPECT_FALSE(document->contains("expectedEndingTime"));
    EXPECT_FALSE(document->contains("11111111"));

    const QJsonObject top = QJsonDocument::fromJson(*document).object();
    // QJsonObject lists its keys in sorted order, so this checks that "repeats" and "timers" are
    // the only top-level members.
    EXPECT_EQ(top.keys(), QStringList({"repeats", "timers"}));
    EXPECT_EQ(top.value("repeats").toInt(), 2);
    // makeTimer never sets EnableInitialDelay, yet each exported profile is expected to carry it
    // as false.
    const QJsonObject expectedFirst{{"TimerName", "Tea"},
                                    {"TimerFaceValue", 180},
                                    {"TimerEmoji", "🍵"},
                                    {"EnableInitialDelay", false}};
    const QJsonObject expectedSecond{{"TimerName", "Rest"},
                                     {"TimerFaceValue", 30},
                                     {"TimerEmoji", "🍵"},
                                     {"EnableInitialDelay", false},
                                     {"CustomTimerEndedReminders", QJsonObject{{"1", "Stretch"}}}};
    EXPECT_EQ(top.value("timers").toArray(), QJsonArray({expectedFirst, expectedSecond}));
    // The running timer itself keeps its ending time.
    EXPECT_TRUE(
        global->timerUserDefaultsForUUID(chain.timerUUIDs.at(0))->hasPersistedUnexpiredTimer());
}

// A raw byte value has no JSON form, so the export is expected to fail and log a line beginning
// "Error encoding dictionary: ".
TEST_F(ChainTest, AProfileValueWithoutJsonFormIsAnEncodingError) {
    FTChain chain;
    chain.timerUUIDs = {makeTimer("Tea", 180, "33333333-3333-4333-8333-333333333333")};
    global->timerUserDefaultsForUUID(chain.timerUUIDs.first())
        ->setObject(QByteArray("\x01\x02"), "SomeData");
    // Captures what is written to stderr while it exists, so the log line can be checked.
    StderrCapture log;
    EXPECT_FALSE(chain.jsonDataToShareWithGlobalUserDefaults(*global));
    EXPECT_TRUE(log.text().startsWith("Error encoding dictionary: ")) << log.text().toStdString();
}

TEST_F(ChainTest, ImportingTwiceMakesTwoIndependentChainsOfNewTimers) {
    FTChain original;
    original.setRepeats(1);
    original.timerUUIDs = {makeTimer("Tea", 3, "44444444-4444-4444-8444-444444444444"),
                           makeTimer("Rest", 2, "55555555-5555-4555-8555-555555555555")};
    const QByteArray document = *original.jsonDataToShareWithGlobalUserDefaults(*global);

    FTChainList list(global);
    list.reloadAllChains();
    // Each import is expected to write new profiles under new UUIDs, so importing the same
    // document twice gives two separate chains.
    auto first = FTChain::chainWithJsonData(document, *global);
    auto second = FTChain::chainWithJsonData(document, *global);
    ASSERT_TRUE(first && second);
    // The return value is the index the chain was placed at: the first import goes at 0 and the
    // second at 1, both before the slot.
    EXPECT_EQ(list.didFinishImportingChain(first), 0);
    EXPECT_EQ(list.didFinishImportingChain(second), 1);

    // Matches uppercase version-4 UUIDs: the third group starts with 4 and the fourth with 8, 9, A
    // or B.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    // Starts with the original UUIDs, so an import that reused one, or two imports that shared
    // one, would fail the check below.
    QSet<QString> seen(original.timerUUIDs.begin(), original.timerUUIDs.end());
    for (const auto& chain : {first, second}) {
        EXPECT_EQ(chain->repeats(), 1);
        EXPECT_EQ(chain->repeatedCyclesSoFar(), 0);
        ASSERT_EQ(chain->timerUUIDs.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            const QString& uuid = chain->timerUUIDs.at(i);
            EXPECT_TRUE(canonical.match(uuid).hasMatch()) << uuid.toStdString();
            EXPECT_FALSE(seen.contains(uuid)) << uuid.toStdString();
            seen.insert(uuid);
            // The stored profile of each copy must equal the whole dictionary of the timer it came
            // from, not just the fields the test set.
            EXPECT_EQ(
                storage->objectForKey(FTPerTimerDefaultsStorage::profileKeyForUUID(uuid)).toMap(),
                global->timerUserDefaultsForUUID(original.timerUUIDs.at(i))
                    ->dictionaryRepresentation());
        }
    }
    // Renaming the first copy must not rename the second copy or the original, since each has its
    // own profile.
    global->timerUserDefaultsForUUID(first->timerUUIDs.first())->setTimerName("Changed");
    EXPECT_EQ(global->timerUserDefaultsForUUID(second->timerUUIDs.first())->timerName(), "Tea");
    EXPECT_EQ(global->timerUserDefaultsForUUID(original.timerUUIDs.first())->timerName(), "Tea");

    // Stored: both before the slot, one repeat count per chain.
    EXPECT_EQ(global->timerChains(), storedChains({first->timerUUIDs, second->timerUUIDs, {}}));
    // Each import is stored with its repeats of 1, and the slot with 0.
    EXPECT_EQ(global->chainRepeatCounts(), numbers({1, 1, 0}));
}

struct OddButValidRow {
    const char* name;
    QByteArray document;
    int32_t repeats;
    int timers;
};

TEST_F(ChainTest, OddButValidDocumentsImport) {
    // Rows include 2.0 taken as the whole number 2, 1 taken for a boolean, and an unknown
    // top-level member such as "color" that is ignored.
    const QList<OddButValidRow> rows = {
        {"no timers, repeats 3", R"({"timers":[],"repeats":3})", 3, 0},
        {"no repeats", R"({"timers":[{"TimerName":"A"}]})", 0, 1},
        {"repeats forever", R"({"repeats":-1,"timers":[{}]})", -1, 1},
        {"empty object", "{}", 0, 0},
        {"white space and members in any order",
         " {\n \"timers\" : [ { } , { } ] ,\n \"repeats\" : 2.0 } ", 2, 2},
        {"booleans as numbers",
         R"({"repeats":0,"timers":[{"CountsUp":1,"EnableAutoRepeat":true}]})", 0, 1},
        {"a member of a newer version", R"({"repeats":0,"timers":[],"color":"red"})", 0, 0},
    };
    for (const OddButValidRow& row : rows) {
        SCOPED_TRACE(row.name);
        FTChainDecodeError error;
        // The error is passed in so its reason can be shown if a row fails to import.
        auto chain = FTChain::chainWithJsonData(row.document, *global, &error);
        ASSERT_TRUE(chain) << error.reason.toStdString();
        EXPECT_EQ(chain->repeats(), row.repeats);
        EXPECT_EQ(chain->timerUUIDs.size(), row.timers);
    }
}

TEST_F(ChainTest, ImportedProfilesKeepUnknownKeysAndReadTheirValues) {
    // The document carries a key no profile field knows, FutureSetting, holding nested arrays, a
    // string and a fraction.
    const QByteArray document =
        R"({"repeats":0,"timers":[{"TimerName":"Tea","TimerFaceValue":180,"ReminderFrequencyConfig":[5,10,30,60,300,600],)"
        R"("FutureSetting":{"nested":[1,"two",{"three":3.5}]},"EnableInitialDelay":true}]})";
    auto chain = FTChain::chainWithJsonData(document, *global);
    ASSERT_TRUE(chain);
    auto profile = global->timerUserDefaultsForUUID(chain->timerUUIDs.first());
    EXPECT_EQ(profile->timerName(), "Tea");
    EXPECT_EQ(profile->timerFaceValue(), 180);
    EXPECT_EQ(profile->reminderFrequencyConfig(), numbers({5, 10, 30, 60, 300, 600}));
    // An imported profile keeps the initial delay it carries.
    EXPECT_TRUE(profile->enableInitialDelay());
    // Unknown keys are read back through the general objectForKey, with an empty variant as the
    // default.
    const QVariantMap future = profile->objectForKey("FutureSetting", QVariant()).toMap();
    EXPECT_EQ(future.value("nested").toList().value(1).toString(), "two");
    EXPECT_EQ(future.value("nested").toList().value(2).toMap().value("three").toDouble(), 3.5);
}

struct InvalidRow {
    const char* name;
    QByteArray document;
    const char* logPrefix;
    const char* reasonFragment;
};

// Builds a document whose "Deep" value is `levels` nested arrays. The top object, the timers array
// and the timer object add three more levels, so nested(14) reaches 17 and is refused, while
// nested(13) reaches 16 and is accepted.
QByteArray nested(int levels) {
    return R"({"repeats":0,"timers":[{"Deep":)" + QByteArray(levels, '[') +
           QByteArray(levels, ']') + "}]}";
}

// A chain is saved first so the store is not empty; its snapshot is compared after every failed
// import.
TEST_F(ChainTest, ADocumentThatIsNotAChainDocumentChangesNothing) {
    FTChainList list(global);
    list.reloadAllChains();
    list.timerChains().last()->timerUUIDs.append(
        makeTimer("Kept", 60, "66666666-6666-4666-8666-666666666666"));
    ASSERT_TRUE(list.saveChains());
    const QVariantMap before = storage->dictionaryRepresentation();

    // Each row pairs the start of the expected log line with a fragment of the reason. Timers are
    // counted from 1, so the second element is "timer 2". 4294967296 is 2 to the 32nd. 5000 levels
    // is too deep for the JSON parser itself and fails as "not JSON". The last row pads a valid
    // document with kMaxChainDocumentBytes spaces to pass the limit.
    const QList<InvalidRow> rows = {
        {"not JSON", "{\"repeats\":1,", "Failed to decode JSON: {\"repeats\":1,", "not JSON"},
        {"empty file", "", "Failed to decode JSON: ", "not JSON"},
        {"top level an array", "[1,2]", "Unexpected data: [1,2]", "top level is not an object"},
        {"top level a number", "7", "Unexpected data: 7", "top level is not an object"},
        {"top level a string", "\"timers\"", "Unexpected data: \"timers\"",
         "top level is not an object"},
        {"timers an object", R"({"timers":{"TimerName":"A"}})",
         "Unexpected data: {\"TimerName\":\"A\"}", "\"timers\" is not an array"},
        {"timers a string", R"({"timers":"A"})", "Unexpected data: \"A\"",
         "\"timers\" is not an array"},
        {"an element a string", R"({"timers":[{},"A"]})", "Unexpected data: \"A\"",
         "timer 2 is not an object"},
        {"repeats a string", R"({"repeats":"2","timers":[]})", "Unexpected data: \"2\"",
         "\"repeats\" is not a number"},
        {"repeats a fraction", R"({"repeats":1.5,"timers":[]})", "Unexpected data: 1.5",
         "whole number of 32 bits"},
        {"repeats beyond 32 bits", R"({"repeats":4294967296,"timers":[]})",
         "Unexpected data: ", "whole number of 32 bits"},
        {"face value a word", R"({"timers":[{"TimerName":"A"},{"TimerFaceValue":"sixty"}]})",
         "Unexpected data: ", "timer 2: \"TimerFaceValue\" must be a whole number, not a string"},
        {"an ending time", R"({"timers":[{"expectedEndingTime":"2026-01-01T00:00:00Z"}]})",
         "Unexpected data: ", "\"expectedEndingTime\""},
        {"a name a number", R"({"timers":[{"TimerName":5}]})",
         "Unexpected data: ", "\"TimerName\" must be a string"},
        {"an enumeration negative", R"({"timers":[{"ReminderSpeed":-1}]})",
         "Unexpected data: ", "\"ReminderSpeed\" must be a whole number from 0"},
        {"a frequency of words", R"({"timers":[{"ReminderFrequencyConfig":[5,"ten"]}]})",
         "Unexpected data: ", "the values of \"ReminderFrequencyConfig\""},
        {"an end text a number", R"({"timers":[{"CustomTimerEndedReminders":{"1":5}}]})",
         "Unexpected data: ", "the values of \"CustomTimerEndedReminders\""},
        {"a null", R"({"timers":[{"Unknown":null}]})", "Unexpected data: ", "null"},
        {"nested too deep", nested(14), "Unexpected data: ", "nested deeper than 16 levels"},
        {"nested beyond the parser", nested(5000), "Failed to decode JSON: ", "not JSON"},
        {"over 1 MiB", "{\"timers\":[]}" + QByteArray(kMaxChainDocumentBytes, ' '),
         "Failed to decode JSON: ", "larger than 1048576 bytes"},
    };
    for (const InvalidRow& row : rows) {
        SCOPED_TRACE(row.name);
        StderrCapture log;
        FTChainDecodeError error;
        EXPECT_FALSE(FTChain::chainWithJsonData(row.document, *global, &error));
        EXPECT_TRUE(error.reason.contains(row.reasonFragment)) << error.reason.toStdString();
        const QStringList lines = log.lines();
        // Every failure logs exactly one line, and the line stays within 240 characters however
        // large the document is.
        ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
        EXPECT_TRUE(lines.first().startsWith(row.logPrefix)) << lines.first().toStdString();
        EXPECT_LE(lines.first().size(), 240);
        // The store must be unchanged after every row, even when earlier timers in the array were
        // valid, as in "face value a word".
        EXPECT_EQ(storage->dictionaryRepresentation(), before);
    }
    // One level less than the limit is a document.
    EXPECT_TRUE(FTChain::chainWithJsonData(nested(13), *global));
}

// ---- Files --------------------------------------------------------------------------------

TEST(ChainExportFileName, TheHourIsOnTheTwelveHourClock) {
    // Hours are written on the twelve-hour clock: 14 becomes 02, 0 and 12 both become 12, and 23
    // becomes 11.
    const struct {
        QTime time;
        const char* name;
    } rows[] = {
        {QTime(14, 5, 9), "Timer-Chain-2025-03-02-02-05-09.json"},
        {QTime(0, 30, 0), "Timer-Chain-2025-03-02-12-30-00.json"},
        {QTime(12, 0, 1), "Timer-Chain-2025-03-02-12-00-01.json"},
        {QTime(9, 59, 59), "Timer-Chain-2025-03-02-09-59-59.json"},
        {QTime(23, 1, 2), "Timer-Chain-2025-03-02-11-01-02.json"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(chainExportFileName(QDateTime(QDate(2025, 3, 2), row.time)),
                  QString::fromUtf8(row.name));
}

// The writer returns an empty result on success and an error on failure, which is why success is
// checked with ASSERT_FALSE.
TEST(ChainDocumentFile, WritingReplacesTheFileWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chain.json");
    ASSERT_FALSE(writeChainDocumentFile(path, R"({"repeats":0,"timers":[]})"));
    ASSERT_FALSE(writeChainDocumentFile(path, R"({"repeats":1,"timers":[]})"));
    EXPECT_EQ(readChainDocumentFile(path), QByteArray(R"({"repeats":1,"timers":[]})"));
    // The second write replaced the first, and only chain.json is left, with no temporary file
    // beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"chain.json"}));

    // A directory cannot be replaced by a file: the failure is logged and nothing is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    StderrCapture log;
    // The target path is an existing directory, so the write fails, and the directory listing
    // below shows no file left behind.
    const auto failure = writeChainDocumentFile(dir.filePath("taken"), "{}");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(log.text().startsWith("Error writing file: ")) << log.text().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"chain.json"}));
}

TEST(ChainDocumentFile, AFileOverTheLimitIsRefusedBeforeReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.json");
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing makes the file one byte over the limit, so the size check refuses it before any
    // reading.
    ASSERT_TRUE(big.resize(kMaxChainDocumentBytes + 1));
    big.close();
    StderrCapture log;
    QString reason;
    EXPECT_FALSE(readChainDocumentFile(path, &reason));
    EXPECT_TRUE(reason.contains("larger than 1048576 bytes")) << reason.toStdString();
    EXPECT_TRUE(log.text().startsWith("Error reading file: ")) << log.text().toStdString();

    // At exactly the limit the file is read.
    ASSERT_TRUE(big.resize(kMaxChainDocumentBytes));
    EXPECT_TRUE(readChainDocumentFile(path));
    // A missing file is refused with a reason that says so.
    EXPECT_FALSE(readChainDocumentFile(dir.filePath("missing.json"), &reason));
    EXPECT_TRUE(reason.contains("no such file")) << reason.toStdString();
}

}  // namespace
