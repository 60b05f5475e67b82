#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/api/AudioOutput.h"

namespace tarnwick {

// A sound decoded to 16-bit mono samples (channels averaged).
struct DecodedSound {
    int sampleRate = 0;
    std::shared_ptr<const std::vector<int16_t>> samples;
    double duration() const { return sampleRate > 0 ? double(samples->size()) / sampleRate : 0.0; }
};

// Decodes a sound file's bytes (WAV, FLAC, Ogg … whatever libsndfile reads). None, with
// `error` set, when the bytes are not a sound it can read.
std::optional<DecodedSound> decodeSound(const QByteArray& bytes, QString* error);

// AudioPlayer over one AudioStream: the sound is decoded once at load and played from memory.
// Thread: any.
class SoundPlayer final : public AudioPlayer {
public:
    // Loads `path`, a file or a resource (":/sounds/ding.wav"), to play on `stream`. Null,
    // with `error` set, when it cannot be read or decoded.
    static std::shared_ptr<SoundPlayer> load(const QString& path, std::shared_ptr<AudioStream> stream,
                                             QString* error);
    SoundPlayer(DecodedSound sound, std::shared_ptr<AudioStream> stream);

    void play() override;
    void stop() override;
    bool isPlaying() const override;
    void setLooping(bool looping) override;
    void setVolume(float volume) override;
    double duration() const override { return sound_.duration(); }

private:
    const DecodedSound sound_;
    const std::shared_ptr<AudioStream> stream_;
    std::atomic<bool> looping_{false};
};

}  // namespace tarnwick
