#pragma once

// Helpers for the speech and sound tests: a delegate that records what a synthesizer reports,
// a private null sink with its monitor captured through parec, a private
// PulseAudio daemon, and the measures taken on captured sound.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/StderrCapture.h"
#include "platform/api/SpeechSynthesis.h"

extern char** environ;

namespace tarnwick::testing {

using SteadyClock = std::chrono::steady_clock;

inline double secondsBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Records the delegate callbacks of synthesizers, in order, with the time they came.
class RecordingDelegate : public SpeechSynthesizerDelegate {
public:
    enum class Kind { Start, Finish, Cancel };
    struct Event {
        Kind kind;
        const SpeechSynthesizer* synthesizer;
        std::shared_ptr<const SpeechUtterance> utterance;  // held, so no address is reused
        SteadyClock::time_point at;
    };

    void didStartSpeechUtterance(SpeechSynthesizer& s, const std::shared_ptr<const SpeechUtterance>& u) override {
        record(Kind::Start, s, u);
    }
    void didFinishSpeechUtterance(SpeechSynthesizer& s, const std::shared_ptr<const SpeechUtterance>& u) override {
        record(Kind::Finish, s, u);
    }
    void didCancelSpeechUtterance(SpeechSynthesizer& s, const std::shared_ptr<const SpeechUtterance>& u) override {
        record(Kind::Cancel, s, u);
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The kinds reported for one utterance, in order.
    std::vector<Kind> kindsFor(const SpeechUtterance* utterance) const {
        std::vector<Kind> kinds;
        for (const Event& event : events())
            if (event.utterance.get() == utterance) kinds.push_back(event.kind);
        return kinds;
    }
    std::optional<SteadyClock::time_point> timeOf(const SpeechUtterance* utterance, Kind kind) const {
        for (const Event& event : events())
            if (event.utterance.get() == utterance && event.kind == kind) return event.at;
        return std::nullopt;
    }
    bool waitFor(const SpeechUtterance* utterance, Kind kind, double seconds) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const Event& e) {
                return e.utterance.get() == utterance && e.kind == kind;
            });
        });
    }
    // Waits for the finish or the cancel of an utterance.
    bool waitForEnd(const SpeechUtterance* utterance, double seconds) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const Event& e) {
                return e.utterance.get() == utterance && e.kind != Kind::Start;
            });
        });
    }

private:
    void record(Kind kind, SpeechSynthesizer& s, const std::shared_ptr<const SpeechUtterance>& u) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(Event{kind, &s, u, SteadyClock::now()});
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

inline std::shared_ptr<const SpeechUtterance> makeUtterance(const QString& text, const SpeechVoice& voice,
                                                            float rate = 0.5f, float volume = 1.0f) {
    auto utterance = std::make_shared<SpeechUtterance>();
    utterance->text = text;
    utterance->voice = voice;
    utterance->rate = rate;
    utterance->volume = volume;
    return utterance;
}

// Runs a command and returns its standard output, or none when it fails.
inline std::optional<std::string> runCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

// Starts a program with stdout (and stderr) sent to files; stop() ends it with SIGTERM.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    bool start(const std::vector<std::string>& arguments, const std::string& stdoutPath,
               const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // "KEY=VALUE" in extraEnvironment replaces the inherited KEY; a bare "KEY" removes it.
        auto keyOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string inherited(*e);
            bool replaced = false;
            for (const std::string& extra : extraEnvironment) replaced = replaced || keyOf(extra) == keyOf(inherited);
            if (!replaced) environment.push_back(inherited);
        }
        for (const std::string& extra : extraEnvironment)
            if (extra.find('=') != std::string::npos) environment.push_back(extra);
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (stdoutPath + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int result = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) pid_ = -1;
        return pid_ > 0;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// True when `pactl info` reaches a sound server (the one PULSE_SERVER names, if set).
inline bool soundServerReachable() { return runCommand("pactl info").has_value(); }

inline std::string shellQuote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A null sink of its own on the current sound server, so that tests running in parallel do
// not hear each other. Unloaded at destruction.
class PrivateSink {
public:
    explicit PrivateSink(const std::string& server = {}) : server_(server) {
        static std::atomic<int> counter{0};
        name_ = "tarnwick_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (auto index = runCommand(pactl() + " load-module module-null-sink sink_name=" + name_)) module_ = *index;
        while (!module_.empty() && (module_.back() == '\n' || module_.back() == ' ')) module_.pop_back();
    }
    ~PrivateSink() {
        if (!module_.empty()) runCommand(pactl() + " unload-module " + module_);
    }
    bool loaded() const { return !module_.empty(); }
    std::string name() const { return name_; }
    std::string pactl() const {
        return server_.empty() ? std::string("pactl") : "pactl --server=" + shellQuote(server_);
    }

private:
    std::string server_;
    std::string name_;
    std::string module_;
};

// Captures a sink's monitor as 16-bit mono at kRate Hz through parec, from start() to stop().
class MonitorCapture {
public:
    static constexpr int kRate = 22050;

    // Starts parec and waits until samples flow. False when it does not come up.
    bool start(const std::string& sink, const std::string& server = {}) {
        path_ = dir_.filePath(QStringLiteral("capture.raw")).toStdString();
        std::vector<std::string> arguments{"parec", "--device=" + sink + ".monitor", "--raw", "--format=s16le",
                                           "--channels=1", "--rate=" + std::to_string(kRate), "--latency-msec=20"};
        if (!server.empty()) arguments.push_back("--server=" + server);
        if (!process_.start(arguments, path_)) return false;
        return eventually([this] { return QFile(QString::fromStdString(path_)).size() > 0; }, Seconds(5.0));
    }
    // Samples captured so far (the file grows in real time): a time mark for samplesSince().
    size_t capturedSamples() const { return size_t(QFile(QString::fromStdString(path_)).size() / 2); }
    // What was captured from a mark on, capture still running.
    std::vector<int16_t> samplesSince(size_t mark) const {
        QFile file(QString::fromStdString(path_));
        std::vector<int16_t> samples;
        if (file.open(QIODevice::ReadOnly) && file.seek(qint64(mark) * 2)) {
            const QByteArray bytes = file.readAll();
            samples.resize(size_t(bytes.size()) / 2);
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        }
        return samples;
    }
    std::vector<int16_t> stop() {
        process_.stop();
        QFile file(QString::fromStdString(path_));
        std::vector<int16_t> samples;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            samples.resize(size_t(bytes.size()) / 2);
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        }
        return samples;
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    ChildProcess process_;
};

// A PulseAudio daemon of the test's own on a socket in a temporary directory, which the test
// can stop and start again. Needs the pulseaudio program.
class PrivateDaemon {
public:
    PrivateDaemon() : socket_(dir_.filePath(QStringLiteral("native")).toStdString()) {
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        QDir(dir_.path()).mkpath(QStringLiteral("runtime"));
    }
    static bool available() { return runCommand("command -v pulseaudio").has_value(); }
    std::string server() const { return "unix:" + socket_; }

    bool start() {
        const std::string home = dir_.filePath(QStringLiteral("home")).toStdString();
        const std::string runtime = dir_.filePath(QStringLiteral("runtime")).toStdString();
        std::vector<std::string> arguments{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                           "--disallow-exit", "--use-pid-file=no",
                                           "-L", "module-null-sink sink_name=test",
                                           "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        if (!process_.start(arguments, dir_.filePath(QStringLiteral("daemon.log")).toStdString(),
                            // Off the session bus: the bus name of the test run's own daemon is taken.
                            {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + home + "/.config",
                             "DBUS_SESSION_BUS_ADDRESS"}))
            return false;
        return eventually([this] { return runCommand("pactl --server=" + shellQuote(server()) + " info").has_value(); }, Seconds(10.0));
    }
    void stop() { process_.stop(); }

private:
    QTemporaryDir dir_;
    std::string socket_;
    ChildProcess process_;
};

// The stretch of a recording that sounds: from the first to the last 10 ms window whose RMS
// is above `threshold` (of full scale 32767), in seconds from the recording's start.
struct Span {
    double start = 0;
    double end = 0;
    double length() const { return end - start; }
};

inline std::vector<double> windowRms(const std::vector<int16_t>& samples, int rate, double windowSeconds = 0.01) {
    const size_t window = std::max<size_t>(1, size_t(rate * windowSeconds));
    std::vector<double> levels;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        double sum = 0;
        for (size_t j = i; j < i + window; ++j) sum += double(samples[j]) * samples[j];
        levels.push_back(std::sqrt(sum / double(window)));
    }
    return levels;
}

inline std::optional<Span> soundingSpan(const std::vector<int16_t>& samples, int rate, double threshold = 200) {
    const std::vector<double> levels = windowRms(samples, rate);
    std::optional<size_t> first, last;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > threshold) {
            if (!first) first = i;
            last = i;
        }
    }
    if (!first) return std::nullopt;
    return Span{double(*first) * 0.01, double(*last + 1) * 0.01};
}

// Root mean square of the samples between two times (seconds).
inline double rmsBetween(const std::vector<int16_t>& samples, int rate, double from, double to) {
    const size_t a = std::min(samples.size(), size_t(std::max(0.0, from) * rate));
    const size_t b = std::min(samples.size(), size_t(std::max(0.0, to) * rate));
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a));
}

}  // namespace tarnwick::testing
