#pragma once

#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/api/ApplicationBadge.h"
#include "platform/api/AudioSession.h"
#include "platform/api/IdleInhibitor.h"
#include "platform/api/LocationServiceControl.h"
#include "platform/api/SleepInhibitor.h"

// Doubles of the services that keep the device awake. They do nothing but record each call,
// in order, in one CallLog that several of them may share, so that a test compares the exact
// sequence across them. Thread: any.

namespace tarnwick {

class CallLog {
public:
    void append(const QString& entry) {
        std::lock_guard lock(mutex_);
        entries_.append(entry);
    }
    QStringList entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The entries so far, forgetting them.
    QStringList take() {
        std::lock_guard lock(mutex_);
        return std::exchange(entries_, {});
    }

private:
    mutable std::mutex mutex_;
    QStringList entries_;
};

// Records "idle inhibit" / "idle allow" on every change.
class RecordingIdleInhibitor final : public IdleInhibitor {
public:
    explicit RecordingIdleInhibitor(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}
    void setIdleInhibited(bool inhibited) override {
        if (inhibited == inhibited_) return;
        inhibited_ = inhibited;
        log_->append(inhibited ? QStringLiteral("idle inhibit") : QStringLiteral("idle allow"));
    }
    bool inhibited() const { return inhibited_; }

private:
    std::shared_ptr<CallLog> log_;
    bool inhibited_ = false;
};

// Records "sleep acquire" / "sleep release" on every change; sendSleep() plays the system.
class RecordingSleepInhibitor final : public SleepInhibitor {
public:
    explicit RecordingSleepInhibitor(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}
    void acquire() override {
        if (held_) return;
        held_ = true;
        log_->append(QStringLiteral("sleep acquire"));
    }
    void release() override {
        if (!held_) return;
        held_ = false;
        log_->append(QStringLiteral("sleep release"));
    }
    void setSleepHandler(std::function<void(bool)> handler) override { handler_ = std::move(handler); }

    bool held() const { return held_; }
    void sendSleep(bool sleeping) {
        if (handler_) handler_(sleeping);
    }

private:
    std::shared_ptr<CallLog> log_;
    bool held_ = false;
    std::function<void(bool)> handler_;
};

// Records "badge N".
class RecordingApplicationBadge final : public ApplicationBadge {
public:
    explicit RecordingApplicationBadge(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}
    void setBadgeCount(int64_t count) override { log_->append(QStringLiteral("badge %1").arg(count)); }

private:
    std::shared_ptr<CallLog> log_;
};

// Records "location start" / "location stop".
class RecordingLocationService final : public LocationServiceControl {
public:
    explicit RecordingLocationService(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}
    void tryToStart() override { log_->append(QStringLiteral("location start")); }
    void stop() override { log_->append(QStringLiteral("location stop")); }

private:
    std::shared_ptr<CallLog> log_;
};

// An audio session whose players play nothing. Records "category duck" / "category mix",
// "activate", "deactivate", "load <sound>" and, from its players, "play <sound>" /
// "stop <sound>" (<sound> is the resource's base name: "default", "tick-tock").
// interrupt() plays the system: Began stops every player of the session and keeps them from
// playing (play() is recorded but does not start) until Ended; each tells the handler.
class RecordingAudioSession final : public AudioSession {
public:
    class Player final : public AudioPlayer {
    public:
        Player(std::shared_ptr<CallLog> log, QString name, std::shared_ptr<std::atomic<bool>> interrupted)
            : log_(std::move(log)), name_(std::move(name)), interrupted_(std::move(interrupted)) {}
        void play() override {
            playing_ = !*interrupted_;
            log_->append(QStringLiteral("play ") + name_);
        }
        void stop() override {
            playing_ = false;
            log_->append(QStringLiteral("stop ") + name_);
        }
        bool isPlaying() const override { return playing_; }
        void setLooping(bool looping) override { looping_ = looping; }
        void setVolume(float) override {}
        double duration() const override { return 1.0; }

        bool looping() const { return looping_; }
        // Stopped by the system: nothing recorded.
        void interrupt() { playing_ = false; }
        const QString& name() const { return name_; }

    private:
        std::shared_ptr<CallLog> log_;
        const QString name_;
        const std::shared_ptr<std::atomic<bool>> interrupted_;
        std::atomic<bool> playing_{false};
        std::atomic<bool> looping_{false};
    };

    explicit RecordingAudioSession(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log_(std::move(log)) {}

    bool setCategory(bool ducksOthers, QString* error) override {
        if (failCategory) {
            if (error) *error = QStringLiteral("category refused");
            return false;
        }
        log_->append(ducksOthers ? QStringLiteral("category duck") : QStringLiteral("category mix"));
        return true;
    }
    bool setActive(bool active, QString*) override {
        log_->append(active ? QStringLiteral("activate") : QStringLiteral("deactivate"));
        return true;
    }
    std::shared_ptr<AudioPlayer> makePlayer(const QString& resource, QString* error) override {
        if (failLoad) {
            if (error) *error = QStringLiteral("cannot open ") + resource;
            return nullptr;
        }
        auto player = std::make_shared<Player>(log_, QFileInfo(resource).baseName(), interrupted_);
        log_->append(QStringLiteral("load ") + player->name());
        std::lock_guard lock(mutex_);
        players_.push_back(player);
        return player;
    }
    void setInterruptionHandler(std::function<void(AudioInterruption)> handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    // `notify` false: the system says nothing (an end that only a later recovery finds out).
    void interrupt(AudioInterruption kind, bool notify = true) {
        std::function<void(AudioInterruption)> handler;
        {
            std::lock_guard lock(mutex_);
            *interrupted_ = kind == AudioInterruption::Began;
            if (kind == AudioInterruption::Began)
                for (auto& weak : players_)
                    if (auto player = weak.lock()) player->interrupt();
            handler = handler_;
        }
        if (handler && notify) handler(kind);
    }

    std::atomic<bool> failCategory{false};
    std::atomic<bool> failLoad{false};

private:
    std::shared_ptr<CallLog> log_;
    const std::shared_ptr<std::atomic<bool>> interrupted_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::vector<std::weak_ptr<Player>> players_;
    std::function<void(AudioInterruption)> handler_;
};

}  // namespace tarnwick
