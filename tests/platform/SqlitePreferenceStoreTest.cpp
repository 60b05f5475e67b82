/*
 * Tests the SQLite-backed preference store and the lookup of the data directory. Each fixture test
 * gets a fresh temporary directory. Its helpers open the store, read the raw file, list
 * moved-aside copies, and run SQL through separate sqlite3 connections, so a test can plant or
 * inspect content without going through the store. The tests cover typed round trips, removal,
 * visibility across connections, and moving an unreadable file aside. They also cover undecodable
 * values, an open that cannot create its file, surviving a SIGKILLed writer, full and read-only
 * disks, and a locked database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <limits>
#include <optional>
#include <thread>

#include "platform/linux/DataDirectory.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScratchMount.h"
#include "platform/linux/SqlitePreferenceStore.h"

using namespace tarnwick;
using tarnwick::testing::eventually;
using tarnwick::testing::ScratchMount;

namespace {

// Each test gets its own data directory; `path` is the store's file in it.
struct SqlitePreferenceStoreTest : ::testing::Test {
    // Removed when the fixture is destroyed, so files from one test never reach the next; the
    // corruption test also empties and recreates it between cases.
    QTemporaryDir dir;
    QString path;

    // ASSERT here stops the test before its body if no temporary directory could be made; path
    // only names the file, so the first open() creates it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("preferences.sqlite"));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; callers that
    // need the store follow with their own ASSERT_NE, and the store's error text is printed only
    // on failure.
    std::unique_ptr<SqlitePreferenceStore> open() {
        QString error;
        auto store = SqlitePreferenceStore::open(path, &error);
        EXPECT_NE(store, nullptr) << error.toStdString();
        return store;
    }

    // A file that cannot be opened yields an empty array, so before-and-after comparisons still
    // work when the file is missing.
    QByteArray fileBytes() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The wildcard matches the moved file and its -wal and -shm companions, but never the live
    // preferences.sqlite.
    QStringList movedAsideFiles() const {
        return QDir(dir.path())
            .entryList({QStringLiteral("preferences.sqlite.corrupt-*")}, QDir::Files);
    }

    // Runs SQL on the file through a connection of its own.
    void execute(const char* sql) {
        sqlite3* db = nullptr;
        // sqlite3_open creates the file when it is absent, which lets the corruption cases build
        // databases from nothing.
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        // sqlite3_exec runs every statement in the string in turn; on failure message holds
        // SQLite's text, shown with the failed expectation.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        // sqlite3_free accepts a null pointer, so this runs whether or not exec failed.
        sqlite3_free(message);
        sqlite3_close(db);
    }

    // The first result of a query on the file, through a read-only connection of its own.
    QString query(const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        QString result;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        // Finalize and close both accept null, so the same cleanup runs on every path.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }
};

// One row of the round-trip table: the key, the value to store and the meta-type the store must
// give back, which can differ from the value's own type, e.g. the int 60 must come back as
// LongLong.
struct TypedValue {
    const char* key;
    QVariant value;
    QMetaType::Type type;
};

// Each kind of value once plus edge cases: both booleans, the smallest signed and largest unsigned
// 64-bit numbers, a string outside the Basic Multilingual Plane, bytes including a zero byte, a
// nested list and map, and a null QString under a key with a space and Cyrillic letters.
std::vector<TypedValue> everyType() {
    return {
        {"Bool", true, QMetaType::Bool},
        {"BoolFalse", false, QMetaType::Bool},
        {"SignedMin", std::numeric_limits<qlonglong>::min(), QMetaType::LongLong},
        {"Int", 60, QMetaType::LongLong},
        {"UnsignedMax", std::numeric_limits<qulonglong>::max(), QMetaType::ULongLong},
        {"Double", 0.1, QMetaType::Double},
        {"String", QStringLiteral("Thé 🍵"), QMetaType::QString},
        {"Date", QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), QMetaType::QDateTime},
        {"Data", QByteArray("\0\xff", 2), QMetaType::QByteArray},
        {"Array", QVariantList{10, 30, 60}, QMetaType::QVariantList},
        {"Timer_0F2E", QVariantMap{{"TimerName", "Tea"}, {"EnableAutoRepeat", true}},
         QMetaType::QVariantMap},
        {"lowerCamel ключ", QString(), QMetaType::QString},
    };
}

// The type is asserted before the value, since comparing values alone would not show which
// meta-type came back.
void expectHoldsEveryType(const SqlitePreferenceStore& store) {
    for (const TypedValue& row : everyType()) {
        SCOPED_TRACE(row.key);
        const QVariant value = store.objectForKey(QString::fromUtf8(row.key));
        ASSERT_EQ(value.typeId(), int(row.type)) << value.typeName();
        EXPECT_EQ(value, row.value);
    }
    // Types must hold inside containers too: list elements as LongLong and a bool inside a map as
    // Bool.
    for (const QVariant& element : store.objectForKey(QStringLiteral("Array")).toList())
        EXPECT_EQ(element.typeId(), QMetaType::LongLong);
    const QVariantMap profile = store.objectForKey(QStringLiteral("Timer_0F2E")).toMap();
    EXPECT_EQ(profile.value(QStringLiteral("EnableAutoRepeat")).typeId(), QMetaType::Bool);
}

// The first block destroys its store before reopening, so the second half reads only what reached
// the file; the journal mode is read from the file directly and must be write-ahead logging.
TEST_F(SqlitePreferenceStoreTest, ValuesReadBackWithTheirTypesBeforeAndAfterReopening) {
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        // A new file starts with no keys.
        EXPECT_TRUE(store->dictionaryRepresentation().isEmpty());
        for (const TypedValue& row : everyType())
            store->setObject(row.value, QString::fromUtf8(row.key));
        expectHoldsEveryType(*store);
    }
    auto reopened = open();
    ASSERT_NE(reopened, nullptr);
    expectHoldsEveryType(*reopened);
    // Each row counts once, so the reopened store holds exactly the twelve keys of the table.
    EXPECT_EQ(reopened->dictionaryRepresentation().size(), qsizetype(everyType().size()));
    // An empty moved-aside path means the file opened as a good store.
    EXPECT_TRUE(reopened->movedAsidePath().isEmpty());
    EXPECT_FALSE(reopened->objectForKey(QStringLiteral("Absent")).isValid());
    EXPECT_EQ(query("PRAGMA journal_mode"), QStringLiteral("wal"));
}

// Storing an invalid QVariant removes a key, removing a key never set changes nothing, a write of
// another type replaces both value and type, and a refused QPoint leaves the old value.
TEST_F(SqlitePreferenceStoreTest, RemovalAndReplacementPersist) {
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        store->setObject(1, QStringLiteral("Kept"));
        store->setObject(2, QStringLiteral("Removed"));
        store->setObject(3, QStringLiteral("Retyped"));
        store->setObject(QVariant(), QStringLiteral("Removed"));
        store->setObject(QVariant(), QStringLiteral("NeverThere"));
        store->setObject(QStringLiteral("three"), QStringLiteral("Retyped"));
        // Not a property-list value: refused, the stored value stays.
        store->setObject(QVariant(QPoint(1, 2)), QStringLiteral("Kept"));
        EXPECT_FALSE(store->objectForKey(QStringLiteral("Removed")).isValid());
        EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(1)));
    }
    auto store = open();
    ASSERT_NE(store, nullptr);
    // After reopening only the two survivors remain, Kept still 1 as LongLong despite the refused
    // QPoint write.
    EXPECT_EQ(store->dictionaryRepresentation(),
              (QVariantMap{{"Kept", qlonglong(1)}, {"Retyped", QStringLiteral("three")}}));
    EXPECT_EQ(store->objectForKey(QStringLiteral("Retyped")).typeId(), QMetaType::QString);
}

// Two stores on one file each write a key; a third store opened afterwards must see both, and the
// first two must pick up each other's key without being reopened.
TEST_F(SqlitePreferenceStoreTest, AnotherConnectionSeesTheWritesOfTheFirst) {
    auto first = open();
    auto second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setObject(42, QStringLiteral("FromFirst"));
    second->setObject(true, QStringLiteral("FromSecond"));

    // A store opened now sees both at once.
    auto third = open();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->objectForKey(QStringLiteral("FromFirst")), QVariant(qlonglong(42)));
    EXPECT_EQ(third->objectForKey(QStringLiteral("FromSecond")), QVariant(true));

    // Open stores notice the other's change on their own (checked every 200 ms); a bounded
    // poll, since how soon is not the point.
    eventually(
        [&] {
            return second->objectForKey(QStringLiteral("FromFirst")).isValid() &&
                   first->objectForKey(QStringLiteral("FromSecond")).isValid();
        },
        std::chrono::seconds(10));
    EXPECT_EQ(second->objectForKey(QStringLiteral("FromFirst")), QVariant(qlonglong(42)));
    EXPECT_EQ(first->objectForKey(QStringLiteral("FromSecond")), QVariant(true));
    // Their own writes are still there after the reload.
    EXPECT_EQ(first->objectForKey(QStringLiteral("FromFirst")), QVariant(qlonglong(42)));
    // After reloading, both stores must agree on the whole contents, not only on the two keys.
    EXPECT_EQ(second->dictionaryRepresentation(), first->dictionaryRepresentation());
}

// Each case builds a different unreadable file, then checks that open moves it aside under a
// timestamped name, starts empty, and leaves a fresh file that reopens without moving anything.
TEST_F(SqlitePreferenceStoreTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        // make writes the bad file into the emptied directory; it takes the fixture so it can use
        // path and execute.
        std::function<void(SqlitePreferenceStoreTest&)> make;
    };
    const Case cases[] = {
        {"a few garbage bytes",
         [](SqlitePreferenceStoreTest& t) {
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not a database\n");
         }},
        {"pages of garbage",
         [](SqlitePreferenceStoreTest& t) {
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             QByteArray junk;
             // Fills 16384 bytes from a fixed formula, so every run writes the same content.
             for (int i = 0; i < 16384; ++i) junk.append(char((i * 7919) % 251));
             f.write(junk);
         }},
        {"garbage with a stale write-ahead log beside it",
         [](SqlitePreferenceStoreTest& t) {
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, '\x5a'));
             // A -wal file beside a main file that is not a database; the aside copy must carry
             // both.
             QFile wal(t.path + QStringLiteral("-wal"));
             ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
             wal.write(QByteArray(8192, '\x33'));
         }},
        {"a database of some other program",
         [](SqlitePreferenceStoreTest& t) {
             // A valid SQLite file with a preferences table of other columns, so finding a table
             // by that name is not enough for open to accept it.
             t.execute(
                 "CREATE TABLE preferences(a INTEGER, b BLOB); INSERT INTO preferences VALUES(1, "
                 "x'00');");
         }},
        {"a database of some other program without a preferences table",
         [](SqlitePreferenceStoreTest& t) {
             // A valid database without a preferences table; its own rows must be kept in the
             // aside copy, not dropped.
             t.execute(
                 "CREATE TABLE history(at INTEGER, what TEXT); INSERT INTO history VALUES(1, "
                 "'kept');");
         }},
        {"a malformed database of ours with its write-ahead log and index",
         [](SqlitePreferenceStoreTest& t) {
             // Builds 400 rows in write-ahead mode, enough for more than five 4096-byte pages,
             // then overwrites everything after the first page.
             t.execute(
                 "PRAGMA journal_mode=WAL; CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, "
                 "value TEXT NOT NULL); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                 "FROM "
                 "n WHERE i < 400) INSERT INTO preferences SELECT 'k' || i, '{\"s\":\"' || "
                 "hex(randomblob(40)) || '\"}' FROM n;");
             // The first page (the schema) stays readable; the table's pages do not.
             QFile f(t.path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_GT(f.size(), 5 * 4096);
             f.seek(4096);
             f.write(QByteArray(f.size() - 4096, '\xa5'));
             // Overwrites the log and the shared-memory index with filler, so neither can serve to
             // recover the rows.
             for (const char* suffix : {"-wal", "-shm"}) {
                 QFile companion(t.path + QLatin1String(suffix));
                 ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
                 companion.write(QByteArray(4096, '\x11'));
             }
         }},
    };
    // Expected aside name: preferences.sqlite.corrupt- then eight digits, T, six digits and Z, a
    // UTC timestamp; the anchors reject names with a -wal or -shm suffix.
    const QRegularExpression asidePattern(
        QStringLiteral("^preferences\\.sqlite\\.corrupt-\\d{8}T\\d{6}Z$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting and recreating the directory keeps files and aside copies of the previous case
        // from satisfying this case's checks, which the count of exactly one aside file at the end
        // relies on.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        c.make(*this);
        // The file and its write-ahead log as they were; the index (-shm) is SQLite's to rebuild.
        QMap<QString, QByteArray> originalBytes;
        // The null QString suffix stands for the main file; only files that exist are recorded, so
        // cases without a log compare only the main file.
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile original(path + suffix);
            if (original.open(QIODevice::ReadOnly))
                originalBytes.insert(suffix, original.readAll());
        }

        {
            auto store = open();
            ASSERT_NE(store, nullptr);
            EXPECT_TRUE(store->dictionaryRepresentation().isEmpty());
            const QString aside = store->movedAsidePath();
            // The aside path's file name must match the timestamped pattern.
            EXPECT_TRUE(asidePattern.match(QFileInfo(aside).fileName()).hasMatch())
                << aside.toStdString();
            for (auto it = originalBytes.constBegin(); it != originalBytes.constEnd(); ++it) {
                QFile moved(aside + it.key());
                ASSERT_TRUE(moved.open(QIODevice::ReadOnly)) << qPrintable(it.key());
                EXPECT_EQ(moved.readAll(), it.value())
                    << "the unreadable file is kept as it was, with its log beside it: "
                    << qPrintable(it.key());
            }
            // Nothing else was moved, and nothing of the old file stays beside the fresh one.
            const QString asideName = QFileInfo(aside).fileName();
            // Every aside entry must be the moved file or one of its two companions; any other
            // leftover fails the match.
            EXPECT_THAT(movedAsideFiles(), ::testing::Each(::testing::AnyOf(
                                               asideName, asideName + QStringLiteral("-wal"),
                                               asideName + QStringLiteral("-shm"))));
            // When a log was planted, whatever log now sits beside the live file must differ from
            // it, so the stale log cannot be replayed into the new database.
            if (originalBytes.contains(QStringLiteral("-wal"))) {
                QFile log(path + QStringLiteral("-wal"));
                EXPECT_NE(log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray(),
                          originalBytes.value(QStringLiteral("-wal")));
            }

            // One key is written so the reopen below proves the new file holds data, not only that
            // it opens.
            store->setObject(QStringLiteral("fresh"), QStringLiteral("Key"));
        }
        // The new file is a good store: it opens without moving anything.
        auto reopened = open();
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(reopened->movedAsidePath().isEmpty());
        EXPECT_EQ(reopened->objectForKey(QStringLiteral("Key")), QVariant(QStringLiteral("fresh")));
        // Exactly one name matches the anchored pattern, since the directory was emptied before
        // the case and companions carry suffixes the pattern rejects.
        EXPECT_EQ(movedAsideFiles().filter(asidePattern).size(), 1);
    }
}

// Damages one stored value with plain SQL: the store must open without moving the file aside, read
// the bad key as absent, keep the good one, and accept a new write to the bad key.
TEST_F(SqlitePreferenceStoreTest, AnUnreadableValueReadsAsAbsentAndKeepsTheRest) {
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        store->setObject(7, QStringLiteral("Good"));
        store->setObject(8, QStringLiteral("Bad"));
    }
    execute("UPDATE preferences SET value = '{\"i\":\"not a number\"}' WHERE key = 'Bad';");
    auto store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->movedAsidePath().isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Good")), QVariant(qlonglong(7)));
    EXPECT_FALSE(store->objectForKey(QStringLiteral("Bad")).isValid());
    store->setObject(9, QStringLiteral("Bad"));  // and it can be written again
    // A second store reads the file, showing that the rewrite reached disk.
    EXPECT_EQ(open()->objectForKey(QStringLiteral("Bad")), QVariant(qlonglong(9)));
}

// A parent directory that does not exist must make open return null with a non-empty error.
TEST_F(SqlitePreferenceStoreTest, OpeningWhereNoFileCanBeCreatedFails) {
    QString error;
    auto store = SqlitePreferenceStore::open(
        dir.filePath(QStringLiteral("missing/dir/preferences.sqlite")), &error);
    EXPECT_EQ(store, nullptr);
    EXPECT_FALSE(error.isEmpty());
}

// Runs a separate writer program, kills it with SIGKILL once it has printed at least 300 keys,
// then checks that every printed key is stored intact and that the file passes SQLite's integrity
// check.
TEST_F(SqlitePreferenceStoreTest, EveryReturnedWriteSurvivesAKillMidBurst) {
    // A QCoreApplication is created only if none exists, and the optional destroys it when the
    // test ends; argc and argv are static because QCoreApplication keeps references to them after
    // construction.
    std::optional<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app.emplace(argc, argv);

    QProcess writer;
    // PREFERENCE_WRITER must expand to a string literal naming the writer program; the store's
    // path is its only argument.
    writer.setProgram(QStringLiteral(PREFERENCE_WRITER));
    writer.setArguments({path});
    writer.start();
    ASSERT_TRUE(writer.waitForStarted(10000)) << writer.errorString().toStdString();

    QStringList printed;
    QByteArray buffer;
    // Appends new output to buffer and moves each complete line into printed; a trailing partial
    // line stays in buffer for the next call, so a key is never counted from half its text.
    auto takeLines = [&] {
        buffer += writer.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            printed << QString::fromLatin1(buffer.left(end));
            buffer.remove(0, end + 1);
        }
    };
    QElapsedTimer waited;
    waited.start();
    // Waits for 300 keys, but gives up when the writer exits or after a minute; the ASSERT below
    // then shows its stderr.
    while (printed.size() < 300 && writer.state() == QProcess::Running &&
           waited.elapsed() < 60000) {
        writer.waitForReadyRead(1000);
        takeLines();
    }
    ASSERT_GE(printed.size(), 300) << writer.readAllStandardError().toStdString();

    // SIGKILL cannot be caught, so the writer gets no chance to finish a write or close the
    // database.
    ASSERT_EQ(::kill(pid_t(writer.processId()), SIGKILL), 0);
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    takeLines();  // what it printed before the signal landed counts too

    auto store = open();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->movedAsidePath().isEmpty());
    EXPECT_TRUE(movedAsideFiles().isEmpty());
    // The writer must print k0, k1, and so on in order; each printed key must be stored with index
    // i and text k followed by i and -value.
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        ASSERT_EQ(printed[i], key) << "the writer prints keys in order";
        const QVariantMap value = store->objectForKey(key).toMap();
        ASSERT_EQ(value.value(QStringLiteral("index")), QVariant(qlonglong(i)))
            << key.toStdString();
        ASSERT_EQ(value.value(QStringLiteral("text")), QVariant(key + QStringLiteral("-value")));
    }
    // At most the one write in flight when the signal came is there beyond what was printed.
    const qsizetype stored = store->dictionaryRepresentation().size();
    EXPECT_GE(stored, printed.size());
    EXPECT_LE(stored, printed.size() + 1);
    // Destroys the store before the read-only integrity check runs on the file.
    store.reset();
    EXPECT_EQ(query("PRAGMA integrity_check"), QStringLiteral("ok"));
}

// The test is skipped, with the mount's error as its reason, when the scratch mount over the data
// directory is not available; otherwise it fills that disk and checks reads, refused writes and
// recovery.
TEST_F(SqlitePreferenceStoreTest, AFullDiskRefusesWritesAndKeepsEverything) {
    ScratchMount disk(dir.path());
    if (!disk.mounted()) GTEST_SKIP() << disk.error().toStdString();
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->setObject(5, QStringLiteral("Kept")));
        ASSERT_TRUE(store->setObject(QStringLiteral("2026-12-13"), QStringLiteral("Other")));
    }
    // Raw bytes before filling, compared after the refused write to show the file was not touched.
    const QByteArray before = fileBytes();
    ASSERT_TRUE(disk.fill());

    // Opening on a full disk reads the file as it is: nothing moved aside, deleted or reset.
    QString error;
    auto store = SqlitePreferenceStore::open(path, &error);
    ASSERT_NE(store, nullptr) << error.toStdString();
    EXPECT_TRUE(store->movedAsidePath().isEmpty());
    EXPECT_TRUE(movedAsideFiles().isEmpty());
    // A non-empty readOnlyReason marks a store that was opened but cannot write.
    EXPECT_FALSE(store->readOnlyReason().isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(5)));
    EXPECT_EQ(store->dictionaryRepresentation().size(), 2);

    StorageWriteResult refused = store->setObject(6, QStringLiteral("Kept"));
    EXPECT_FALSE(refused.stored);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(5)))
        << "a write that failed must not look saved";
    EXPECT_EQ(fileBytes(), before);

    // Once there is room again the next write goes through.
    disk.freeSpace();
    EXPECT_TRUE(store->setObject(7, QStringLiteral("Kept")));
    // Once a write succeeds the read-only reason is cleared.
    EXPECT_TRUE(store->readOnlyReason().isEmpty());

    // A store that was writable runs into the full disk in the middle of its work.
    ASSERT_TRUE(disk.fill());
    struct Write {
        const char* name;
        QVariant value;
        const char* key;
    };
    // A large new value, a changed value and a removal, each expected to fail on the full disk.
    const Write writes[] = {
        {"a new key", QString(20000, QLatin1Char('x')), "Lost"},
        {"a changed key", 8, "Kept"},
        {"a removed key", QVariant(), "Other"},
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        // held is what the store reports before the write, and the store must report the same
        // after the refused write, an invalid QVariant for the never-stored Lost.
        const QVariant held = store->objectForKey(QString::fromUtf8(write.key));
        StorageWriteResult result = store->setObject(write.value, QString::fromUtf8(write.key));
        EXPECT_FALSE(result.stored);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(store->objectForKey(QString::fromUtf8(write.key)), held);
    }
    store.reset();
    disk.freeSpace();
    auto reopened = open();
    ASSERT_NE(reopened, nullptr);
    // Kept holds 7 from the write that succeeded and Other is still there, so none of the three
    // refused writes reached the file.
    EXPECT_EQ(reopened->dictionaryRepresentation(),
              (QVariantMap{{"Kept", qlonglong(7)}, {"Other", QStringLiteral("2026-12-13")}}));
}

// Like the full-disk test but with the mount made read-only: open still succeeds and reads work,
// and writes are refused until the mount is writable again.
TEST_F(SqlitePreferenceStoreTest, AReadOnlyDataDirectoryIsReadAndNeverChanged) {
    ScratchMount disk(dir.path());
    if (!disk.canBeMadeReadOnly()) GTEST_SKIP() << disk.error().toStdString();
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->setObject(5, QStringLiteral("Kept")));
    }
    ASSERT_TRUE(disk.setReadOnly(true));
    QString error;
    auto store = SqlitePreferenceStore::open(path, &error);
    ASSERT_NE(store, nullptr) << error.toStdString();
    EXPECT_FALSE(store->readOnlyReason().isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(5)));
    StorageWriteResult refused = store->setObject(6, QStringLiteral("Kept"));
    EXPECT_FALSE(refused.stored);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(5)));

    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_TRUE(store->setObject(7, QStringLiteral("Kept")));
    // A second store confirms that the write made after the mount became writable reached disk.
    EXPECT_EQ(open()->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(7)));
}

// Another connection holds an exclusive lock: an open limited to a 200 ms wait must fail with an
// error saying the file is in use and move nothing aside, while a default-wait open must succeed
// once the lock is released.
TEST_F(SqlitePreferenceStoreTest, ABusyDatabaseIsWaitedForThenReportedWithoutMovingIt) {
    {
        auto store = open();
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->setObject(5, QStringLiteral("Kept")));
    }
    // Another program holding the file in exclusive locking mode keeps every reader out.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
    // In exclusive locking mode SQLite keeps its lock after the commit, so the file stays locked
    // until holder is closed.
    ASSERT_EQ(sqlite3_exec(holder,
                           "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                           " INSERT INTO preferences VALUES('Held', '{\"i\":\"1\"}'); COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder);

    QString error;
    // The third argument bounds how long open waits for the lock before giving up.
    EXPECT_EQ(SqlitePreferenceStore::open(path, &error, std::chrono::milliseconds(200)), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("in use"))) << error.toStdString();
    EXPECT_TRUE(movedAsideFiles().isEmpty());

    // Released within the wait: the file is read as it is.
    std::thread releaser([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_close(holder);
    });
    auto store = SqlitePreferenceStore::open(path, &error);
    // Joined before any ASSERT can leave the test, since destroying a joinable std::thread calls
    // std::terminate.
    releaser.join();
    ASSERT_NE(store, nullptr) << error.toStdString();
    EXPECT_TRUE(movedAsideFiles().isEmpty());
    EXPECT_EQ(store->objectForKey(QStringLiteral("Kept")), QVariant(qlonglong(5)));
    EXPECT_TRUE(store->setObject(6, QStringLiteral("Kept")));
}

// Saves the three environment variables, sets each case's values under a temporary base, checks
// the result of dataDirectory and that the directory now exists, then restores the saved values.
TEST(DataDirectoryTest, FromTheEnvironmentAndCreatedOnDemand) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const char* const variables[] = {"TARNWICK_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // An empty optional means the variable was unset, so restoring it unsets it rather than
    // setting it empty.
    std::optional<QByteArray> saved[3];
    for (int i = 0; i < 3; ++i)
        if (qEnvironmentVariableIsSet(variables[i])) saved[i] = qgetenv(variables[i]);

    struct Case {
        const char* name;
        const char* dataDir;  // null: unset
        const char* xdg;
        const char* expected;  // relative to the temporary base
    };
    // Lookup order: TARNWICK_DATA_DIR first, then XDG_DATA_HOME with tarnwick appended, then
    // HOME/.local/share/tarnwick; an empty value counts as unset.
    const Case cases[] = {
        {"explicit data directory", "explicit/data", "xdg", "explicit/data"},
        {"XDG data home", nullptr, "xdg", "xdg/tarnwick"},
        {"empty variables count as unset", "", "", "home/.local/share/tarnwick"},
        {"nothing set", nullptr, nullptr, "home/.local/share/tarnwick"},
    };
    // HOME points under the temporary base in all cases, so the fallback directory is created
    // there and never in the real home.
    qputenv("HOME", base.filePath(QStringLiteral("home")).toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value unsets the variable, an empty string sets it empty, and anything else
        // becomes an absolute path under base.
        auto set = [&](const char* variable, const char* relative) {
            if (!relative)
                qunsetenv(variable);
            else if (!*relative)
                qputenv(variable, "");
            else
                qputenv(variable, base.filePath(QString::fromLatin1(relative)).toUtf8());
        };
        set("TARNWICK_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdg);
        const QString expected = base.filePath(QString::fromLatin1(c.expected));
        EXPECT_EQ(dataDirectory(), expected);
        // dataDirectory must create the directory it returns.
        EXPECT_TRUE(QDir(expected).exists());
    }

    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            qputenv(variables[i], *saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

}  // namespace
