// The record of lowered streams on disk: what is written comes back, a replacement never
// leaves half a record, and a damaged record costs only what is damaged.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/linux/DuckingRecordFile.h"
#include "tests/support/ScratchMount.h"

using namespace tarnwick;
using tarnwick::testing::ScratchMount;

namespace {

pa_cvolume volumeOf(std::initializer_list<pa_volume_t> channels) {
    pa_cvolume volume;
    // Channels past the list keep what pa_cvolume_init gives them; channelsOf reads only the
    // counted ones, so comparisons never see them.
    pa_cvolume_init(&volume);
    volume.channels = uint8_t(channels.size());
    int i = 0;
    for (pa_volume_t v : channels) volume.values[i++] = v;
    return volume;
}

std::vector<pa_volume_t> channelsOf(const pa_cvolume& volume) {
    // Copies just the used channels, so two volumes compare equal only with the same count and the
    // same values.
    return {volume.values, volume.values + volume.channels};
}

DuckedStream stream(uint32_t index, const char* application, const char* group, pa_cvolume original,
                    pa_cvolume ducked) {
    DuckedStream s;
    s.index = index;
    s.application = QString::fromUtf8(application);
    // Derived from the index so every entry has distinct text: index 7 gives pid "4007" and media
    // "Playback of 7", and a field swapped between entries would fail the comparison.
    s.processId = QString::number(4000 + index);
    s.media = QStringLiteral("Playback of %1").arg(index);
    s.group = QString::fromUtf8(group);
    s.original = original;
    s.ducked = ducked;
    return s;
}

void expectSameStreams(const std::vector<DuckedStream>& actual, const std::vector<DuckedStream>& expected) {
    // Sizes must match first; the trace then names the position of a differing entry.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].index, expected[i].index);
        EXPECT_EQ(actual[i].application, expected[i].application);
        EXPECT_EQ(actual[i].processId, expected[i].processId);
        EXPECT_EQ(actual[i].media, expected[i].media);
        EXPECT_EQ(actual[i].group, expected[i].group);
        EXPECT_EQ(channelsOf(actual[i].original), channelsOf(expected[i].original));
        EXPECT_EQ(channelsOf(actual[i].ducked), channelsOf(expected[i].ducked));
    }
}

class DuckingRecordFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A fresh path per test; the file does not exist until a save.
        file = std::make_unique<DuckingRecordFile>(dir.filePath(QStringLiteral("ducked-streams.json")));
    }

    QByteArray bytesOnDisk() const {
        QFile f(file->path());
        // An absent or unreadable file reads as an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeBytes(const QByteArray& bytes) const {
        QFile f(file->path());
        // Truncate so shorter bytes replace longer ones completely.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Covers two stereo streams, a mono one at PA_VOLUME_MAX lowered to a third, a non-ASCII
    // application name, an empty group, and one stream in `gone`; 17333 and 13333 are thirds of
    // 52000 and 40000.
    static DuckingRecord sample() {
        DuckingRecord record;
        record.owner = 31337;
        record.lowered = {stream(7, "Music", "role:music", volumeOf({52000, 40000}), volumeOf({17333, 13333})),
                          stream(9, "Radiö ✓", "", volumeOf({PA_VOLUME_MAX}), volumeOf({PA_VOLUME_MAX / 3}))};
        record.gone = {stream(3, "Podcast", "name:Podcast", volumeOf({30000, 30000}), volumeOf({10000, 10000}))};
        return record;
    }

    QTemporaryDir dir;
    std::unique_ptr<DuckingRecordFile> file;
};

TEST_F(DuckingRecordFileTest, WhatIsSavedIsLoadedBackAndAnEmptyRecordRemovesTheFile) {
    QString error;
    ASSERT_TRUE(file->save(sample(), &error)) << error.toStdString();
    ASSERT_TRUE(file->exists());

    const DuckingRecord loaded = file->load();
    EXPECT_EQ(loaded.owner, 31337);
    expectSameStreams(loaded.lowered, sample().lowered);
    expectSameStreams(loaded.gone, sample().gone);

    // A record with an owner but no streams: the save succeeds and removes the file, and the owner
    // is not kept, so loading gives owner -1.
    DuckingRecord nothingLowered;
    nothingLowered.owner = 31337;
    EXPECT_TRUE(file->save(nothingLowered, &error));
    EXPECT_FALSE(file->exists()) << "nothing lowered: no record";
    EXPECT_TRUE(file->load().isEmpty());
    EXPECT_EQ(file->load().owner, -1);
}

TEST_F(DuckingRecordFileTest, ASaveReplacesTheFileWholeInsteadOfRewritingIt) {
    DuckingRecord first = sample();
    ASSERT_TRUE(file->save(first, nullptr));
    const QByteArray firstBytes = bytesOnDisk();
    // A reader that opened the record before the save, as the repair of another start may.
    QFile reader(file->path());
    // An open handle keeps the bytes of the file it opened. It still reads the first record after
    // a save that puts a new file in place, but not after one that truncates and rewrites the same
    // file.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    DuckingRecord second = sample();
    second.lowered.pop_back();
    second.gone.clear();
    ASSERT_TRUE(file->save(second, nullptr));

    EXPECT_EQ(reader.readAll(), firstBytes) << "the old file was written over in place";
    expectSameStreams(file->load().lowered, second.lowered);
    EXPECT_TRUE(file->load().gone.empty());
    // Hidden is included so a dot-named temporary file left behind would also be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("ducked-streams.json")})
        << "no temporary file is left behind";
}

TEST_F(DuckingRecordFileTest, AFailedSaveSaysWhyAndLeavesTheOldRecord) {
    // The test is skipped where the scratch mount cannot be made.
    ScratchMount disk(dir.path(), 64);
    if (!disk.mounted()) GTEST_SKIP() << disk.error().toStdString();
    ASSERT_TRUE(file->save(sample(), nullptr));
    const QByteArray before = bytesOnDisk();
    // Filled only after the first save, so the old record is already on disk.
    ASSERT_TRUE(disk.fill());

    DuckingRecord bigger = sample();
    // Adds 300 more entries so the new record is larger than the old one and cannot fit.
    for (uint32_t i = 100; i < 400; ++i)
        bigger.lowered.push_back(stream(i, "Music", "role:music", volumeOf({52000, 40000}), volumeOf({17333, 13333})));
    QString error;
    EXPECT_FALSE(file->save(bigger, &error));
    EXPECT_FALSE(error.isEmpty());
    // The old bytes must be untouched and still load as the same streams.
    EXPECT_EQ(bytesOnDisk(), before);
    EXPECT_EQ(file->load().lowered.size(), sample().lowered.size());
}

TEST_F(DuckingRecordFileTest, ARecordThatCannotBeCreatedIsAnErrorWithAReason) {
    // The "missing" directory is never created, so the save has no place to make its file. The
    // object is const, so save must be callable on a const record file.
    const DuckingRecordFile nowhere(dir.filePath(QStringLiteral("missing/ducked-streams.json")));
    QString error;
    EXPECT_FALSE(nowhere.save(sample(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DuckingRecordFileTest, ADamagedFileIsAnEmptyRecordOfNoKnownOwner) {
    // An empty file, JSON cut off inside a string, a JSON array instead of an object, and bytes
    // that are not JSON; each must load as empty with owner -1.
    const char* cases[] = {
        "",
        "{\"owner\": 4242, \"streams\": [{\"index\": 7, \"application\": \"Mu",
        "[1, 2, 3]",
        "\xff\xfe garbage",
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        writeBytes(QByteArray(bytes));
        const DuckingRecord record = file->load();
        EXPECT_TRUE(record.isEmpty());
        EXPECT_EQ(record.owner, -1);
    }
    // An absent file loads as empty too.
    EXPECT_TRUE(DuckingRecordFile(dir.filePath(QStringLiteral("absent.json"))).load().isEmpty());
}

TEST_F(DuckingRecordFileTest, ADamagedEntryIsLeftOutAndTheOthersKept) {
    const QByteArray good =
        R"({"index": 7, "application": "Music", "pid": "4007", "media": "m", "group": "role:music",
            "original": [52000, 40000], "ducked": [17333, 13333]})";
    // "[1" followed by PA_CHANNELS_MAX more ",1" gives PA_CHANNELS_MAX + 1 values, one more than a
    // pa_cvolume holds.
    QByteArray tooManyChannels = "[1";
    for (unsigned i = 1; i <= PA_CHANNELS_MAX; ++i) tooManyChannels += ",1";
    tooManyChannels += "]";
    struct Case {
        const char* name;
        QByteArray entry;
    };
    // Each entry is wrong in one way. 2147483648 is 2^31, one above PA_VOLUME_MAX, which is
    // UINT32_MAX / 2.
    const Case cases[] = {
        {"channel counts differ", R"({"index": 8, "original": [52000, 40000], "ducked": [17333]})"},
        {"no lowered volume", R"({"index": 8, "original": [52000, 40000]})"},
        {"no channels", R"({"index": 8, "original": [], "ducked": []})"},
        {"negative volume", R"({"index": 8, "original": [-1, 40000], "ducked": [0, 13333]})"},
        {"volume above the maximum", R"({"index": 8, "original": [2147483648], "ducked": [1]})"},
        {"volume not a number", R"({"index": 8, "original": ["loud"], "ducked": [1]})"},
        {"more channels than a stream can have",
         R"({"index": 8, "original": )" + tooManyChannels + R"(, "ducked": )" + tooManyChannels + "}"},
        {"not an object", R"("stream 8")"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The bad entry comes before the good one, so a load that stopped at the first bad entry
        // would lose entry 7.
        writeBytes("{\"owner\": 4242, \"streams\": [" + row.entry + ", " + good + "]}");
        const DuckingRecord record = file->load();
        EXPECT_EQ(record.owner, 4242);
        ASSERT_EQ(record.lowered.size(), 1u);
        EXPECT_EQ(record.lowered[0].index, 7u);
        EXPECT_EQ(channelsOf(record.lowered[0].original), (std::vector<pa_volume_t>{52000, 40000}));
        // Streams under the "streams" key load into lowered; none of them land in gone.
        EXPECT_TRUE(record.gone.empty());
    }
}

}  // namespace
