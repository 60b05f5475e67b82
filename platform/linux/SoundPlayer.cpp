/*
 * Decodes a whole sound file from memory and mixes it down to one channel of 16-bit samples.
 * libsndfile reads it through virtual I/O callbacks that move a position over a QByteArray.
 * SoundPlayer holds the decoded sound and forwards playback, stopping and volume to its
 * AudioStream. At each play(), looping_ chooses between handing the stream the sample vector to
 * loop and writing it once.
 */
#include "platform/linux/SoundPlayer.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

// A read-only libsndfile view of a byte array.
struct MemoryFile {
    // A reference: the array must stay alive until sf_close.
    const QByteArray& bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* data) { return static_cast<MemoryFile*>(data)->bytes.size(); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    // Clamped to the data: with 100 bytes, SEEK_END plus 10 gives 100, and SEEK_CUR minus 5 from
    // position 3 gives 0.
    file->position = std::clamp<sf_count_t>(base + offset, 0, file->bytes.size());
    return file->position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    // At most what remains: at position 90 of 100 bytes, a count of 32 copies 10 bytes.
    const sf_count_t n = std::clamp<sf_count_t>(file->bytes.size() - file->position, 0, count);
    std::memcpy(destination, file->bytes.constData() + file->position, size_t(n));
    file->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* data) { return static_cast<MemoryFile*>(data)->position; }

}  // namespace

std::optional<DecodedSound> decodeSound(const QByteArray& bytes, QString* error) {
    MemoryFile file{bytes};
    SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound) {
        if (error) *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return std::nullopt;
    }
    auto samples = std::make_shared<std::vector<int16_t>>();
    if (info.channels > 0 && info.frames > 0) {
        std::vector<short> frames(size_t(info.frames) * size_t(info.channels));
        const sf_count_t read = sf_readf_short(sound, frames.data(), info.frames);
        // Sized by the frames actually read, which may be fewer than info.frames; a negative
        // result leaves it empty.
        samples->resize(size_t(std::max<sf_count_t>(read, 0)));
        for (size_t i = 0; i < samples->size(); ++i) {
            int sum = 0;
            // Frames are interleaved; the channels are averaged with truncation toward zero, so a
            // stereo frame of 100 and -51 gives 24.
            for (int c = 0; c < info.channels; ++c) sum += frames[i * size_t(info.channels) + size_t(c)];
            (*samples)[i] = int16_t(sum / info.channels);
        }
    }
    sf_close(sound);
    // Checked after sf_close, so the handle is closed on this path too; zero channels or frames
    // end here.
    if (samples->empty() || info.samplerate <= 0) {
        if (error) *error = QStringLiteral("the sound has no samples");
        return std::nullopt;
    }
    return DecodedSound{info.samplerate, std::move(samples)};
}

std::shared_ptr<SoundPlayer> SoundPlayer::load(const QString& path, std::shared_ptr<AudioStream> stream,
                                               QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    QString decodeError;
    auto sound = decodeSound(file.readAll(), &decodeError);
    if (!sound) {
        if (error) *error = QStringLiteral("cannot decode %1: %2").arg(path, decodeError);
        return nullptr;
    }
    return std::make_shared<SoundPlayer>(std::move(*sound), std::move(stream));
}

SoundPlayer::SoundPlayer(DecodedSound sound, std::shared_ptr<AudioStream> stream)
    : sound_(std::move(sound)), stream_(std::move(stream)) {}

void SoundPlayer::play() {
    // looping_ is read only here, so setLooping takes effect at the next play().
    if (looping_) {
        stream_->loop(sound_.sampleRate, sound_.samples);
    } else {
        stream_->begin(sound_.sampleRate);
        stream_->write(sound_.samples->data(), sound_.samples->size());
        stream_->drain({});
    }
}

void SoundPlayer::stop() { stream_->stop(); }

bool SoundPlayer::isPlaying() const { return stream_->isPlaying(); }

void SoundPlayer::setLooping(bool looping) { looping_ = looping; }

void SoundPlayer::setVolume(float volume) { stream_->setVolume(volume); }

}  // namespace tarnwick
