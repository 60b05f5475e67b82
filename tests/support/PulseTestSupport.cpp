/*
 * Runs a private PulseAudio daemon for a test, talks to it synchronously and plays other
 * applications' streams into it. PrivateSoundServer starts pulseaudio with its own home, runtime
 * directory and socket, then polls until a PulseProbe can connect. PulseProbe owns its own
 * libpulse main loop and iterates it by hand, so connecting and every query or change finish
 * before the call returns or its 3 s deadline runs out. OtherPlayer runs pacat against the
 * server's address, so start() must have succeeded before probes or players are made.
 */
#include "tests/support/PulseTestSupport.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <thread>

namespace tarnwick::testing {

// ---- PrivateSoundServer ----------------------------------------------------------------------

PrivateSoundServer::PrivateSoundServer(bool rememberVolumes)
    : rememberVolumes_(rememberVolumes), socket_(dir_.path() + QStringLiteral("/runtime/pulse/native")) {}

// stop() does nothing if the daemon was never started, so destruction is always possible.
PrivateSoundServer::~PrivateSoundServer() { stop(); }

// On every failure path the reason is written through `why` without a null check, so callers must
// pass a valid pointer.
bool PrivateSoundServer::start(QString* why) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        *why = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    if (!dir_.isValid()) {
        *why = QStringLiteral("no temporary directory");
        return false;
    }
    const QString runtime = dir_.path() + QStringLiteral("/runtime");
    const QString home = dir_.path() + QStringLiteral("/home");
    QDir().mkpath(runtime);
    QDir().mkpath(home);
    // Gives the runtime directory mode 0700.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // Keeps the daemon from inheriting a server address set by the surrounding session.
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: another daemon there (the test wrapper's) holds the server's name.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(env);
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps earlier log lines when start() runs again after stop(); the log is read back
    // below if the daemon does not come up.
    daemon_->setStandardOutputFile(dir_.path() + QStringLiteral("/pulseaudio.log"), QIODevice::Append);
    // -n skips the default configuration, so the only modules are those loaded with -L: the null
    // sink and a unix socket with anonymous authentication, which lets probes and pacat connect
    // without a cookie.
    QStringList arguments = {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                             QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=duck"),
                             QStringLiteral("-L"),
                             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_};
    if (rememberVolumes_) arguments << QStringLiteral("-L") << QStringLiteral("module-stream-restore restore_device=false");
    daemon_->start(program, arguments);
    if (!daemon_->waitForStarted(5000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + daemon_->errorString();
        return false;
    }
    // A daemon that has exited also ends the wait, so a crash is not waited out for the full 10 s.
    // The state check below tells an exit apart from readiness.
    const bool ready = eventually(
        [&] {
            if (daemon_->state() != QProcess::Running) return true;
            // Each poll makes a fresh probe, and the probe itself waits up to 3 s for its
            // connection.
            PulseProbe probe(address());
            return probe.connected();
        },
        std::chrono::seconds(10));
    if (!ready || daemon_->state() != QProcess::Running) {
        QFile log(dir_.path() + QStringLiteral("/pulseaudio.log"));
        log.open(QIODevice::ReadOnly);
        *why = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(log.readAll().right(400));
        return false;
    }
    return true;
}

void PrivateSoundServer::stop() {
    if (!daemon_) return;
    // Polite termination first; kill follows only if the daemon has not finished within 5 s.
    // Resetting the pointer makes a second stop() a no-op and lets start() create a new process.
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) {
        daemon_->kill();
        daemon_->waitForFinished(2000);
    }
    daemon_.reset();
}

// ---- PulseProbe ------------------------------------------------------------------------------

PulseProbe::PulseProbe(const QString& address) {
    // The loop is always created and freed in the destructor. context_ stays null on any failure,
    // which is what connected() reports.
    loop_ = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop_), "Test probe");
    const QByteArray server = address.toLocal8Bit();
    // NOAUTOSPAWN stops libpulse from spawning a daemon of its own when the socket is not there
    // yet.
    if (!context || pa_context_connect(context, server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (context) pa_context_unref(context);
        return;
    }
    const QDeadlineTimer deadline(3000);
    // Iterates without blocking and sleeps 1 ms between passes. It gives up on a failed or
    // terminated state or after 3 s.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired()) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            return;
        }
        pa_mainloop_iterate(loop_, 0, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    context_ = context;
}

PulseProbe::~PulseProbe() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_mainloop_free(loop_);
}

// Takes over the caller's reference to `operation` and releases it. Returns true only if the
// operation reached DONE within 3 s; a null operation gives false.
bool PulseProbe::run(pa_operation* operation) {
    if (!operation) return false;
    const QDeadlineTimer deadline(3000);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !deadline.hasExpired()) {
        pa_mainloop_iterate(loop_, 0, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

namespace {

// Returns an empty QString when the list or the key is absent.
QString property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// libpulse calls this once per sink input and then once more with eol set; that final call is
// skipped. `data` is the vector passed in sinkInputs().
void collect(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
    if (eol != 0 || !info) return;
    static_cast<std::vector<SinkInput>*>(data)->push_back(
        {info->index, property(info->proplist, PA_PROP_APPLICATION_NAME),
         property(info->proplist, PA_PROP_APPLICATION_PROCESS_ID), property(info->proplist, PA_PROP_MEDIA_NAME),
         info->volume, info->mute != 0, info->corked != 0});
}

void success(pa_context*, int ok, void* data) { *static_cast<bool*>(data) = ok != 0; }

}  // namespace

std::vector<SinkInput> PulseProbe::sinkInputs() {
    std::vector<SinkInput> list;
    // Returns an empty list when not connected or when the query fails or times out.
    if (context_) run(pa_context_get_sink_input_info_list(context_, &collect, &list));
    return list;
}

std::optional<SinkInput> PulseProbe::sinkInputOfProcess(qint64 pid) {
    for (const SinkInput& input : sinkInputs())
        if (input.processId == QString::number(pid)) return input;
    return std::nullopt;
}

std::optional<SinkInput> PulseProbe::sinkInputWithMedia(const QString& media) {
    for (const SinkInput& input : sinkInputs())
        if (input.media == media) return input;
    return std::nullopt;
}

bool PulseProbe::setMute(uint32_t index, bool mute) {
    bool ok = false;
    // Short-circuiting means `ok` is read only after run() has finished. The result is true only
    // when the server itself reported success.
    return context_ && run(pa_context_set_sink_input_mute(context_, index, mute, &success, &ok)) && ok;
}

bool PulseProbe::setVolume(uint32_t index, const pa_cvolume& volume) {
    bool ok = false;
    return context_ && run(pa_context_set_sink_input_volume(context_, index, &volume, &success, &ok)) && ok;
}

// ---- OtherPlayer -----------------------------------------------------------------------------

OtherPlayer::OtherPlayer(const QString& address, const QString& name, std::optional<pa_volume_t> volume, int channels) {
    // /dev/zero gives an endless stream of silence in the raw s16le format.
    process_.setStandardInputFile(QStringLiteral("/dev/zero"));
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments = {QStringLiteral("--server=") + address, QStringLiteral("--playback"), QStringLiteral("--raw"),
                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                             QStringLiteral("--channels=%1").arg(channels),
                             QStringLiteral("--property=application.name=") + name,
                             QStringLiteral("--property=media.name=") + name + QStringLiteral(" music")};
    // The raw pa_volume_t number is passed as is. Without it, the server picks the volume, for
    // example a remembered one.
    if (volume) arguments << QStringLiteral("--volume=%1").arg(*volume);
    process_.start(QStringLiteral("pacat"), arguments);
    // running() and pid() show whether the start succeeded.
    process_.waitForStarted(5000);
}

OtherPlayer::~OtherPlayer() {
    // Kills at once rather than terminating first.
    process_.kill();
    process_.waitForFinished(2000);
}

pa_cvolume stereo(pa_volume_t left, pa_volume_t right) {
    pa_cvolume volume;
    // pa_cvolume_init leaves zero channels, so both the count and the values are set here.
    pa_cvolume_init(&volume);
    volume.channels = 2;
    volume.values[0] = left;
    volume.values[1] = right;
    return volume;
}

}  // namespace tarnwick::testing
