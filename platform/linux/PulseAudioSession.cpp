/*
 * Turns the ducker's reports into interruption events and wraps each player so that its
 * isPlaying() also reflects the session. create() builds the session first and then the ducker,
 * whose event callbacks hold only a weak pointer to it. Those callbacks update the lost-server and
 * held-stream flags under `mutex_`; update() then decides whether a Began or Ended edge is due and
 * calls the handler after releasing the lock. setActive() sends the duck decision to the ducker
 * the same way, outside the lock.
 */
#include "platform/linux/PulseAudioSession.h"

#include <atomic>

#include "platform/linux/SoundPlayer.h"

namespace tarnwick {

namespace {

// A player that reports not playing while its session is interrupted.
class SessionPlayer final : public AudioPlayer {
public:
    SessionPlayer(std::shared_ptr<AudioPlayer> player, std::weak_ptr<const PulseAudioSession> session)
        : player_(std::move(player)), session_(std::move(session)) {}

    void play() override {
        // Records the server-return count at the start of play. If the server goes away and comes
        // back, the count moves past this value and isPlaying() reports false until play() runs
        // again. For example, a player started at count 2 stops reporting playing once the count
        // reaches 3.
        if (auto session = session_.lock()) startedAfterReturn_ = session->serverReturns();
        player_->play();
    }
    void stop() override { player_->stop(); }
    bool isPlaying() const override {
        auto session = session_.lock();
        // With the session gone, only the underlying player is consulted.
        if (!session) return player_->isPlaying();
        return player_->isPlaying() && !session->isInterrupted() && startedAfterReturn_ == session->serverReturns();
    }
    void setLooping(bool looping) override { player_->setLooping(looping); }
    void setVolume(float volume) override { player_->setVolume(volume); }
    double duration() const override { return player_->duration(); }

private:
    const std::shared_ptr<AudioPlayer> player_;
    const std::weak_ptr<const PulseAudioSession> session_;
    // Starts at 0, which equals the count of a session whose server has never returned, so a
    // player that was never started still compares equal.
    std::atomic<uint64_t> startedAfterReturn_{0};
};

}  // namespace

std::shared_ptr<PulseAudioSession> PulseAudioSession::create(Options options) {
    std::shared_ptr<PulseAudioSession> session(new PulseAudioSession(std::move(options)));
    std::weak_ptr<PulseAudioSession> weak = session;
    PulseAudioDucker::Events events;
    // Weak captures mean that an event arriving after the session is destroyed finds nothing to
    // lock and is dropped.
    events.serverAvailability = [weak](bool available) {
        if (auto s = weak.lock()) s->serverAvailabilityChanged(available);
    };
    events.ownStreamHeld = [weak](bool held) {
        if (auto s = weak.lock()) s->ownStreamHeldChanged(held);
    };
    // The ducker is created only once the session is held by a shared_ptr, so the weak pointers
    // captured above are valid.
    session->ducker_ = PulseAudioDucker::create(
        {session->options_.server, session->options_.duckingRecordPath, session->options_.streamName}, std::move(events));
    return session;
}

PulseAudioSession::PulseAudioSession(Options options) : options_(std::move(options)) {}

// Only stored here; it takes effect at the next setActive().
bool PulseAudioSession::setCategory(bool ducksOthers, QString*) {
    std::lock_guard lock(mutex_);
    ducksOthers_ = ducksOthers;
    return true;
}

bool PulseAudioSession::setActive(bool active, QString*) {
    // The decision is computed under the lock and applied after releasing it, so the ducker's call
    // never runs while `mutex_` is held. Deactivating always stops ducking, whatever the category.
    bool duck;
    {
        std::lock_guard lock(mutex_);
        active_ = active;
        duck = active && ducksOthers_;
    }
    ducker_->setDucking(duck);
    return true;
}

std::shared_ptr<AudioPlayer> PulseAudioSession::makePlayer(const QString& resource, QString* error) {
    if (!options_.output) {
        if (error) *error = QStringLiteral("no audio output");
        return nullptr;
    }
    auto player = SoundPlayer::load(resource, options_.output->openStream(options_.streamName, AudioStreamRole::Sound),
                                    error);
    if (!player) return nullptr;
    // weak_from_this() means that a player does not keep the session alive.
    return std::make_shared<SessionPlayer>(std::move(player), weak_from_this());
}

void PulseAudioSession::setInterruptionHandler(std::function<void(AudioInterruption)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

uint64_t PulseAudioSession::serverReturns() const {
    std::lock_guard lock(mutex_);
    return serverReturns_;
}

bool PulseAudioSession::isInterrupted() const {
    std::lock_guard lock(mutex_);
    return serverLost_ || streamHeld_;
}

void PulseAudioSession::serverAvailabilityChanged(bool available) {
    {
        std::lock_guard lock(mutex_);
        // The count rises only on a lost-to-available edge, so repeated "available" reports add
        // nothing.
        if (available && serverLost_) ++serverReturns_;
        serverLost_ = !available;
    }
    update();
}

void PulseAudioSession::ownStreamHeldChanged(bool held) {
    {
        std::lock_guard lock(mutex_);
        streamHeld_ = held;
    }
    update();
}

void PulseAudioSession::update() {
    std::function<void(AudioInterruption)> handler;
    AudioInterruption interruption;
    {
        std::lock_guard lock(mutex_);
        const bool interrupted = serverLost_ || streamHeld_;
        // Began is reported only while the session is active. Ended is reported only after a
        // Began, so each Ended pairs with exactly one Began.
        if (interrupted && !reportedBegan_ && active_) {
            reportedBegan_ = true;
            interruption = AudioInterruption::Began;
        } else if (!interrupted && reportedBegan_) {
            reportedBegan_ = false;
            interruption = AudioInterruption::Ended;
        } else {
            return;
        }
        // The handler is copied so that it can run after the lock is released, even if
        // setInterruptionHandler() replaces it meanwhile.
        handler = handler_;
    }
    if (handler) handler(interruption);
}

}  // namespace tarnwick
