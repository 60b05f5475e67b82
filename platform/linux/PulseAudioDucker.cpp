/*
 * Lowers the playback volume of other applications' streams on a PulseAudio server while ducking
 * is wanted, and puts it back when it is not. All requests, answers, events and timers run in a
 * Core on the connection's event thread, under the connection's lock. Each lowered stream is
 * written to a record file before its volume is set. A later connection, or repairLeftovers() in a
 * later run, uses that file to put back what a crashed or disconnected run left lowered, and that
 * repair finishes before new ducking starts. Streams that end while lowered are kept as owed, and
 * the next new stream of their group gets the original volume back.
 */
#include "platform/linux/PulseAudioDucker.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "platform/linux/DataDirectory.h"
#include "platform/linux/DuckingRecordFile.h"
#include "platform/linux/DuckingRepairPlan.h"
#include "core/Log.h"
#include "platform/linux/OwnStreamHoldDetector.h"
#include "platform/linux/PulseConnection.h"
#include "platform/linux/TerminationSignals.h"

namespace tarnwick {

namespace {

// Delay before reconnecting after a loss. The availability report below waits a little longer than
// this interval, and it is only sent if the connection is still ready when its timer fires.
constexpr pa_usec_t kRetryIntervalUsec = 1 * PA_USEC_PER_SEC;
// Longer than the output's one-second retry interval: see the class comment.
constexpr pa_usec_t kAvailableReportDelayUsec = 1100 * PA_USEC_PER_MSEC;
// The detector's delay count is read as milliseconds. A count of 200, for instance, would become
// 200 000 microseconds here.
constexpr pa_usec_t kHeldConfirmDelayUsec = pa_usec_t(OwnStreamHoldDetector::kConfirmDelay.count()) * PA_USEC_PER_MSEC;

// Placed in dataDirectory() unless Options::recordPath names a file of its own.
const QString kRecordFileName = QStringLiteral("ducked-streams.json");

// Gives an empty string both for a null property list and for a key that is not set, so callers
// cannot tell the two apart.
QString propertyOf(const pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// The key the sound server's stream-restore module remembers a stream's volume under: streams
// of one group start with the volume the last of them had.
QString streamRestoreGroup(const pa_proplist* properties) {
    // Tried in this order, and the first non-empty property wins. A stream with no role but an
    // application name "player" gets "player" prefixed with "name:". The prefixes keep a role and
    // a name of equal text in different groups.
    const std::pair<const char*, const char*> keys[] = {{PA_PROP_MEDIA_ROLE, "role:"},
                                                        {PA_PROP_APPLICATION_ID, "id:"},
                                                        {PA_PROP_APPLICATION_NAME, "name:"},
                                                        {PA_PROP_MEDIA_NAME, "media:"}};
    for (const auto& [key, prefix] : keys) {
        const QString value = propertyOf(properties, key);
        if (!value.isEmpty()) return QString::fromLatin1(prefix) + value;
    }
    // A stream with none of these properties has an empty group.
    return {};
}

// The view of a live stream that the repair plan and the gone-stream matching compare against
// recorded entries.
SeenStream seenStream(const pa_sink_input_info& info) {
    return {info.index, propertyOf(info.proplist, PA_PROP_APPLICATION_NAME),
            propertyOf(info.proplist, PA_PROP_APPLICATION_PROCESS_ID), streamRestoreGroup(info.proplist), info.volume};
}

// A pid of zero or less counts as gone. So does our own pid, which makes this process repair a
// record it left behind at a lost connection.
bool processIsGone(qint64 pid) {
    if (pid <= 0 || pid == qint64(getpid())) return true;
    // Signal 0 only checks that the process exists. EPERM (the process exists under another user)
    // does not count as gone; only ESRCH does.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Whether a record was left by a process that is still running: that one puts its streams
// back itself.
bool ownerIsRunning(const DuckingRecord& record) { return !processIsGone(record.owner); }

// An empty recordPath selects the default file in the data directory.
QString recordPathOf(const PulseAudioDucker::Options& options) {
    return options.recordPath.isEmpty() ? dataDirectory() + QLatin1Char('/') + kRecordFileName : options.recordPath;
}

}  // namespace

// The sound-server side of ducking: requests, answers, events and timers on the client's event
// thread. What it keeps on disk is DuckingRecordFile's; what a repair puts back is decided by
// planDuckingRepair(); whether our own stream is held, by OwnStreamHoldDetector.
// Thread: every member under the connection's lock (Guard from outside, held already in callbacks).
class PulseAudioDucker::Core {
public:
    // `repairOnly`: made to repair and go, never to duck (only the log line differs).
    Core(Options options, Events events, bool repairOnly = false);
    // Unless the client never started or this is a repair-only core, restores every lowered stream
    // and waits up to one second for the server's answers.
    ~Core();

    void start();
    void setDucking(bool ducking);
    bool isDucking();
    bool waitUntilSettled(double timeoutSeconds);
    bool isConnected();
    int duckedStreamCount();

private:
    // Takes the connection's lock for the lifetime of a scope; used by the public entry points,
    // never inside callbacks, which hold the lock already.
    class Guard {
    public:
        explicit Guard(Core& core) : core_(core) { core_.lock(); }
        ~Guard() { core_.unlock(); }

    private:
        Core& core_;
    };
    void lock() { connection_.lock(); }
    void unlock() { connection_.unlock(); }
    pa_context* context() const { return connection_.context(); }

    void connectionLost(const QString& reason);
    void onReady();
    void reportAvailability(bool available);
    void scheduleRetry();

    void track(pa_operation* operation);
    void operationDone();

    bool isOwn(const pa_sink_input_info& info) const;
    bool isOwnWatchedStream(const pa_sink_input_info& info) const;
    void duckAll();
    void considerForDucking(const pa_sink_input_info& info);
    bool takeBackFromGone(const pa_sink_input_info& info);
    void streamGone(uint32_t index);
    void restoreAll();
    void ownStreamSeen(const pa_sink_input_info& info, bool appeared);
    static DuckedStream describe(const pa_sink_input_info& info);

    void startRepair();
    void finishRepair();
    void writeRecord();
    void rememberGone(const DuckedStream& stream);

    static void subscribeCallback(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void successCallback(pa_context*, int success, void* self);
    static void restoreSuccessCallback(pa_context*, int success, void* request);
    static void duckListCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self);
    static void newStreamCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self);
    static void changedStreamCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self);
    // The answer to a new (`appeared`) or changed stream's query, shared by both callbacks.
    void streamInfoArrived(const pa_sink_input_info* info, int eol, bool appeared);
    static void heldConfirmCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self);
    static void repairListCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self);
    static void retryTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void availableTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
    static void heldTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);

    pa_time_event* newTimer(pa_usec_t delay, pa_time_event_cb_t callback);
    void freeTimer(pa_time_event*& timer);
    void freeTimers();

    const Options options_;
    const Events events_;
    // Only changes which log line a first connection failure writes; the destructor also skips
    // restoring for it.
    const bool repairOnly_;
    const DuckingRecordFile record_;
    // Compared as text with each stream's process-id property, which is how our own streams are
    // recognised.
    const QString ownProcessId_;

    // The state asked for by the caller. It is applied when the connection is ready and no repair
    // is running, and otherwise later by startRepair() or finishRepair().
    bool wantDucking_ = false;
    // True from the repair's stream list request until finishRepair(). While it is set, ducking is
    // deferred and stream events are ignored.
    bool repairing_ = false;
    // Tracked requests whose answer has not come. waitUntilSettled() waits for this to reach zero.
    int inFlight_ = 0;
    // Restores still out. restoring_ is cleared only when this drops to zero.
    int restoresInFlight_ = 0;
    // Streams we lowered, by sink-input index, with their original and lowered volumes.
    std::map<uint32_t, DuckedStream> ducked_;
    // Being put back, kept in the record until the server has confirmed.
    std::map<uint32_t, DuckedStream> restoring_;
    // One per restore request still out, to tell its callback which stream it was for
    // (addresses stay put in a list). Cancelled requests call back no more.
    struct RestoreRequest {
        Core* core;
        uint32_t index;
    };
    std::list<RestoreRequest> restoreRequests_;
    // Lowered streams that ended while lowered: the server may start the next stream of their
    // group with the lowered volume it remembered. Kept on record until such a stream is seen.
    std::vector<DuckedStream> gone_;
    // Entries read from a dead owner's record (lowered and gone alike), awaiting the repair list.
    std::vector<DuckedStream> repairEntries_;
    // Writable streams of other processes seen by the repair list, matched against repairEntries_.
    std::vector<SeenStream> seenForRepair_;
    // Starts true, so the first failure reports unavailability and a first connection reports
    // nothing.
    bool reportedAvailable_ = true;
    // Set at the first ready connection. The "no sound server" lines are logged only before then.
    bool hadServer_ = false;
    OwnStreamHoldDetector holdDetector_;
    // Each timer pointer is null when not pending; freeTimer() resets it.
    pa_time_event* retryTimer_ = nullptr;
    pa_time_event* availableTimer_ = nullptr;
    pa_time_event* heldTimer_ = nullptr;
    // After the members its callbacks use, so that it is torn down before them.
    PulseConnection connection_;
};

// The connection's ready, lost and closing callbacks run on its event thread with the lock held.
// Each is routed to onReady(), connectionLost() or freeTimers().
PulseAudioDucker::Core::Core(Options options, Events events, bool repairOnly)
    : options_(std::move(options)),
      events_(std::move(events)),
      repairOnly_(repairOnly),
      record_(recordPathOf(options_)),
      ownProcessId_(QString::number(getpid())),
      holdDetector_([this](bool held) {
          // Forwards the detector's verdict unchanged; with no handler it is dropped.
          if (events_.ownStreamHeld) events_.ownStreamHeld(held);
      }),
      connection_("Tarnwick.Ducking", "Tarnwick ducking",
                  {.ready = [this] { onReady(); },
                   .lost = [this](const QString& reason, bool) { connectionLost(reason); },
                   .closing = [this] { freeTimers(); }}) {
    // A client that does not start leaves isRunning() false, and every public entry point then
    // returns without doing anything.
    if (!connection_.start())
        logOnce(QStringLiteral("ducking"),
                QStringLiteral("Tarnwick: cannot lower other applications: cannot start the sound-server client"));
}

PulseAudioDucker::Core::~Core() {
    // A repair alone lowered nothing, and its owner has waited for it as long as it would.
    if (!connection_.isRunning() || repairOnly_) return;
    setDucking(false);
    waitUntilSettled(1.0);
}

// ---- Connection -------------------------------------------------------------------------------

void PulseAudioDucker::Core::start() {
    // Lets connect() run under the lock, like every other touch of the connection.
    if (!connection_.isRunning()) return;
    Guard guard(*this);
    connection_.connect(options_.server);
}

// Resets every piece of per-connection state, then schedules a reconnect. The record file is left
// untouched.
void PulseAudioDucker::Core::connectionLost(const QString& reason) {
    // The streams went with the server: what was lowered stays in the record file for the
    // repair at the next connection. Requests still out were cancelled with the context.
    ducked_.clear();
    restoring_.clear();
    restoreRequests_.clear();
    gone_.clear();
    repairEntries_.clear();
    seenForRepair_.clear();
    repairing_ = false;
    // The cancelled requests will never answer, so their count is dropped to let waiters settle.
    inFlight_ = 0;
    restoresInFlight_ = 0;
    freeTimer(availableTimer_);
    // retryTimer_ is kept: it may already be pending and is reused by scheduleRetry().
    freeTimer(heldTimer_);
    holdDetector_.reset();
    if (!hadServer_ && repairOnly_)
        logOnce(QStringLiteral("ducking-repair-server"),
                QStringLiteral("Tarnwick: cannot put back the volume of other applications left lowered by an earlier "
                               "run: no sound server (%1)")
                    .arg(reason));
    else if (!hadServer_)
        logOnce(QStringLiteral("ducking"),
                QStringLiteral("Tarnwick: cannot lower other applications: no sound server (%1)").arg(reason));
    reportAvailability(false);
    // A lost connection therefore retries every second until a server answers.
    scheduleRetry();
}

void PulseAudioDucker::Core::scheduleRetry() {
    // At most one retry is pending; a second loss before it fires does not add another.
    if (!retryTimer_) retryTimer_ = newTimer(kRetryIntervalUsec, &Core::retryTimerCallback);
}

void PulseAudioDucker::Core::retryTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* core = static_cast<Core*>(self);
    // Cleared first, so a failed connect() can schedule the next retry.
    core->freeTimer(core->retryTimer_);
    // Reconnects only from Unavailable, so an attempt already under way is not started twice.
    if (core->connection_.state() == PulseConnection::State::Unavailable)
        core->connection_.connect(core->options_.server);
}

void PulseAudioDucker::Core::onReady() {
    // A connection that became ready by other means no longer needs the pending retry.
    freeTimer(retryTimer_);
    hadServer_ = true;
    // The handler is installed before subscribing, so no event from the subscription is missed.
    pa_context_set_subscribe_callback(context(), &Core::subscribeCallback, this);
    track(pa_context_subscribe(context(), PA_SUBSCRIPTION_MASK_SINK_INPUT, &Core::successCallback, this));
    // Availability is reported only after a loss. If the connection drops before the timer fires,
    // connectionLost() frees the timer and nothing is reported.
    if (!reportedAvailable_) availableTimer_ = newTimer(kAvailableReportDelayUsec, &Core::availableTimerCallback);
    // Every new connection first repairs what the record holds; ducking starts after that.
    startRepair();
}

void PulseAudioDucker::Core::availableTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*,
                                                    void* self) {
    auto* core = static_cast<Core*>(self);
    core->freeTimer(core->availableTimer_);
    // Reports nothing if the connection was lost again in the meantime.
    if (core->connection_.state() == PulseConnection::State::Ready) core->reportAvailability(true);
}

void PulseAudioDucker::Core::reportAvailability(bool available) {
    // Only changes reach the handler, so repeated losses during retries report once.
    if (available == reportedAvailable_) return;
    reportedAvailable_ = available;
    if (events_.serverAvailability) events_.serverAvailability(available);
}

bool PulseAudioDucker::Core::isConnected() {
    Guard guard(*this);
    return connection_.state() == PulseConnection::State::Ready;
}

// ---- Requests in flight -----------------------------------------------------------------------

void PulseAudioDucker::Core::track(pa_operation* operation) {
    // A request that could not be sent gets no answer, so it is not counted.
    if (!operation) return;
    ++inFlight_;
    // Dropping our reference does not cancel the request; its callback still comes and calls
    // operationDone().
    pa_operation_unref(operation);
}

void PulseAudioDucker::Core::operationDone() {
    // Never goes below zero, so an answer after the count was reset cannot make it negative.
    if (inFlight_ > 0) --inFlight_;
    // Wakes any waitUntilSettled() caller so it re-checks its condition.
    connection_.signal();
}

// Success and failure count the same: only the answer's arrival matters here.
void PulseAudioDucker::Core::successCallback(pa_context*, int, void* self) { static_cast<Core*>(self)->operationDone(); }

bool PulseAudioDucker::Core::waitUntilSettled(double timeoutSeconds) {
    // Without a running client nothing can be in flight.
    if (!connection_.isRunning()) return true;
    // Called on the event thread itself, it returns false at once instead of waiting.
    if (connection_.inThread()) return false;
    // Every change of these signals the connection: its own state changes, and operationDone()
    // after each answer (the repair's end included).
    return connection_.waitUntil(
        [this] { return connection_.state() != PulseConnection::State::Connecting && inFlight_ == 0 && !repairing_; },
        timeoutSeconds);
}

// ---- Ducking ----------------------------------------------------------------------------------

bool PulseAudioDucker::Core::isOwn(const pa_sink_input_info& info) const {
    return propertyOf(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) == ownProcessId_;
}

// An empty ownStreamName means no stream of ours is watched.
bool PulseAudioDucker::Core::isOwnWatchedStream(const pa_sink_input_info& info) const {
    return isOwn(info) && !options_.ownStreamName.isEmpty() &&
           propertyOf(info.proplist, PA_PROP_MEDIA_NAME) == options_.ownStreamName;
}

// Both volumes start as the current one; considerForDucking() lowers the ducked copy,
// takeBackFromGone() overwrites it.
DuckedStream PulseAudioDucker::Core::describe(const pa_sink_input_info& info) {
    DuckedStream stream;
    stream.index = info.index;
    stream.application = propertyOf(info.proplist, PA_PROP_APPLICATION_NAME);
    stream.processId = propertyOf(info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
    stream.media = propertyOf(info.proplist, PA_PROP_MEDIA_NAME);
    stream.group = streamRestoreGroup(info.proplist);
    stream.original = info.volume;
    stream.ducked = info.volume;
    return stream;
}

void PulseAudioDucker::Core::setDucking(bool ducking) {
    if (!connection_.isRunning()) return;
    Guard guard(*this);
    // A repeated request is a no-op, even while disconnected.
    if (ducking == wantDucking_) return;
    wantDucking_ = ducking;
    // While repairing, the repair's end starts the ducking: a list taken before the repaired
    // volumes are set would record lowered volumes as the originals.
    if (connection_.state() != PulseConnection::State::Ready || repairing_) return;
    if (ducking)
        duckAll();
    else
        restoreAll();
}

bool PulseAudioDucker::Core::isDucking() {
    Guard guard(*this);
    return wantDucking_;
}

int PulseAudioDucker::Core::duckedStreamCount() {
    Guard guard(*this);
    return int(ducked_.size());
}

void PulseAudioDucker::Core::duckAll() {
    // Lowers every existing stream. Streams that start later are handled through the subscription
    // events.
    track(pa_context_get_sink_input_info_list(context(), &Core::duckListCallback, this));
}

void PulseAudioDucker::Core::duckListCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto* core = static_cast<Core*>(self);
    if (eol != 0) {
        core->operationDone();
        return;
    }
    // Checked per entry, so entries answering after setDucking(false) lower nothing more.
    if (info && core->wantDucking_) core->considerForDucking(*info);
}

void PulseAudioDucker::Core::considerForDucking(const pa_sink_input_info& info) {
    // Our own streams and streams whose volume cannot be set are never lowered.
    if (isOwn(info) || !info.has_volume || !info.volume_writable) return;
    // A stream already lowered is skipped, which keeps its recorded original from becoming the
    // lowered volume. A muted stream is skipped as well.
    if (ducked_.count(info.index) || pa_cvolume_is_muted(&info.volume)) return;
    DuckedStream stream = describe(info);
    // Each channel is scaled separately and rounded. Were kDuckFactor 0.25, a channel at 65536
    // (PA_VOLUME_NORM) would become 16384.
    for (unsigned i = 0; i < stream.ducked.channels; ++i)
        stream.ducked.values[i] = pa_volume_t(std::lround(double(info.volume.values[i]) * kDuckFactor));
    ducked_[info.index] = stream;
    // Recorded before the volume is set: a crash in between leaves a record the repair
    // checks against the actual volume.
    writeRecord();
    track(pa_context_set_sink_input_volume(context(), info.index, &stream.ducked, &Core::successCallback, this));
}

// Returns true when a new stream was matched to a stream that ended while lowered. Either way the
// gone entry is used up.
bool PulseAudioDucker::Core::takeBackFromGone(const pa_sink_input_info& info) {
    if (isOwn(info) || !info.has_volume || !info.volume_writable) return false;
    const SeenStream seen = seenStream(info);
    auto entry = std::find_if(gone_.begin(), gone_.end(), [&](const DuckedStream& gone) {
        // Matched by restore group, because the new stream has a new index.
        return matchesLowered(gone, seen, RepairMatch::SameGroup);
    });
    if (entry == gone_.end()) return false;
    if (wantDucking_) {
        // Started lowered by the server's memory: lowered already, and owed the original.
        DuckedStream stream = *entry;
        // The new stream keeps the gone entry's original but takes its own index. Its current,
        // already lowered volume becomes its ducked volume, and nothing is sent to the server.
        stream.index = info.index;
        stream.ducked = info.volume;
        ducked_[info.index] = stream;
    } else {
        // With ducking off, the owed volume is worked out from the entry and the stream's current
        // volume, then set.
        const pa_cvolume original = volumeToPutBack(*entry, info.volume);
        track(pa_context_set_sink_input_volume(context(), info.index, &original, &Core::successCallback, this));
    }
    // Each gone entry answers for one new stream only.
    gone_.erase(entry);
    writeRecord();
    return true;
}

void PulseAudioDucker::Core::streamGone(uint32_t index) {
    // Only streams we lowered matter; any other removal is ignored here.
    auto it = ducked_.find(index);
    if (it == ducked_.end()) return;
    // Kept as owed, since the server may start this stream's group at the lowered volume.
    rememberGone(it->second);
    ducked_.erase(it);
    writeRecord();
}

void PulseAudioDucker::Core::rememberGone(const DuckedStream& stream) {
    // With more than 32 entries the oldest is dropped. The 33rd push removes the first entry.
    constexpr size_t kMaxGone = 32;
    gone_.push_back(stream);
    if (gone_.size() > kMaxGone) gone_.erase(gone_.begin());
}

void PulseAudioDucker::Core::restoreAll() {
    for (auto& [index, stream] : ducked_) {
        // The request goes into the list first, so its stable address can be passed as the
        // callback's data.
        RestoreRequest& request = restoreRequests_.emplace_back(RestoreRequest{this, index});
        pa_operation* operation = pa_context_set_sink_input_volume(context(), index, &stream.original,
                                                                   &Core::restoreSuccessCallback, &request);
        // A request that could not be sent is dropped and its stream is not kept in restoring_.
        if (!operation) {
            restoreRequests_.pop_back();
            continue;
        }
        ++restoresInFlight_;
        restoring_[index] = stream;
        // Counted in inFlight_ as well, so waitUntilSettled() also waits for restores.
        track(operation);
    }
    // From here the record lists the streams in restoring_ until their answers come.
    ducked_.clear();
    writeRecord();
}

void PulseAudioDucker::Core::restoreSuccessCallback(pa_context*, int success, void* userdata) {
    auto* request = static_cast<RestoreRequest*>(userdata);
    Core* core = request->core;
    // A failed restore means the stream ended while it was still lowered, and the server's
    // notice of its end may come after this answer or may already have been handled: either
    // way it is owed its volume when its application starts a stream again.
    if (!success) {
        // Looked up by index, since the stream itself may already have ended.
        auto it = core->restoring_.find(request->index);
        if (it != core->restoring_.end()) core->rememberGone(it->second);
    }
    // The entry is found by address, so restores of the same index stay apart.
    core->restoreRequests_.remove_if([request](const RestoreRequest& r) { return &r == request; });
    // restoring_ is cleared only after the last restore answers. Until then a crash leaves all of
    // them in the record.
    if (core->restoresInFlight_ > 0 && --core->restoresInFlight_ == 0) {
        core->restoring_.clear();
        core->writeRecord();
    }
    core->operationDone();
}

// ---- Events -----------------------------------------------------------------------------------

void PulseAudioDucker::Core::subscribeCallback(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                                               void* self) {
    auto* core = static_cast<Core*>(self);
    // Only sink-input events are of interest; the subscription mask asks for nothing else.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
    case PA_SUBSCRIPTION_EVENT_NEW:
        // New and changed streams are fetched so their properties and volume can be checked.
        core->track(pa_context_get_sink_input_info(context, index, &Core::newStreamCallback, core));
        break;
    case PA_SUBSCRIPTION_EVENT_CHANGE:
        core->track(pa_context_get_sink_input_info(context, index, &Core::changedStreamCallback, core));
        break;
    case PA_SUBSCRIPTION_EVENT_REMOVE:
        // A removed stream cannot be queried, so it is handled from the index alone.
        core->streamGone(index);
        core->holdDetector_.streamRemoved(index);
        break;
    default:
        break;
    }
}

void PulseAudioDucker::Core::newStreamCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    static_cast<Core*>(self)->streamInfoArrived(info, eol, true);
}

void PulseAudioDucker::Core::changedStreamCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    static_cast<Core*>(self)->streamInfoArrived(info, eol, false);
}

void PulseAudioDucker::Core::streamInfoArrived(const pa_sink_input_info* info, int eol, bool appeared) {
    if (eol != 0) {
        operationDone();
        return;
    }
    // During a repair the repair's own list decides about every stream, and finishRepair() ducks
    // afterwards.
    if (!info || repairing_) return;
    // Our watched stream is only observed for holding, never lowered.
    if (isOwnWatchedStream(*info)) {
        ownStreamSeen(*info, appeared);
        return;
    }
    // Only a new stream can be one the server started at the volume it remembered for a gone one.
    if (appeared && takeBackFromGone(*info)) return;
    // Catches streams that start, or change, while ducking. A stream already lowered is skipped by
    // considerForDucking().
    if (wantDucking_) considerForDucking(*info);
}

void PulseAudioDucker::Core::ownStreamSeen(const pa_sink_input_info& info, bool appeared) {
    // A stream counts as held when it is muted or corked.
    const bool held = info.mute || info.corked;
    if (appeared)
        holdDetector_.streamAppeared(info.index, held);
    else if (holdDetector_.streamChanged(info.index, held) == OwnStreamHoldDetector::Next::ConfirmLater)
        heldTimer_ = newTimer(kHeldConfirmDelayUsec, &Core::heldTimerCallback);
}

void PulseAudioDucker::Core::heldTimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* core = static_cast<Core*>(self);
    core->freeTimer(core->heldTimer_);
    // The detector names the stream whose state should be checked again, or none.
    const std::optional<uint32_t> candidate = core->holdDetector_.confirmationDue();
    if (!candidate || core->connection_.state() != PulseConnection::State::Ready) return;
    // The stream is fetched again so the detector confirms against its state now, not the state
    // that started the timer.
    core->track(pa_context_get_sink_input_info(core->context(), *candidate, &Core::heldConfirmCallback, core));
}

void PulseAudioDucker::Core::heldConfirmCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto* core = static_cast<Core*>(self);
    if (eol != 0) {
        core->operationDone();
        return;
    }
    if (info) core->holdDetector_.confirm(info->mute || info->corked);
}

// ---- Record and repair ------------------------------------------------------------------------

void PulseAudioDucker::Core::writeRecord() {
    DuckingRecord record;
    // Our pid as owner tells a later run whether the streams are still being looked after.
    record.owner = qint64(getpid());
    // Both lowered and still-restoring streams are written, because neither is back at its
    // original yet.
    for (const auto* map : {&ducked_, &restoring_})
        for (const auto& [index, stream] : *map) record.lowered.push_back(stream);
    record.gone = gone_;
    QString error;
    // A failed save is logged once, and ducking goes on without the file.
    if (!record_.save(record, &error))
        logOnce(QStringLiteral("ducking-record"),
                QStringLiteral("Tarnwick: cannot write %1: %2").arg(record_.path(), error));
}

void PulseAudioDucker::Core::startRepair() {
    // Leftovers from an earlier connection are dropped before the record is read again.
    repairEntries_.clear();
    if (record_.exists()) {
        DuckingRecord record = record_.load();
        // A record whose owner still runs belongs to that process, so it is neither repaired nor
        // replaced here.
        if (ownerIsRunning(record)) {
            // Another running instance lowered these and will put them back itself.
            if (wantDucking_) duckAll();
            return;
        }
        repairEntries_ = std::move(record.lowered);
        // Owed gone entries are repaired alongside the lowered ones.
        repairEntries_.insert(repairEntries_.end(), record.gone.begin(), record.gone.end());
        // An empty record has nothing to repair and is deleted.
        if (repairEntries_.empty()) record_.remove();
    }
    if (repairEntries_.empty()) {
        if (wantDucking_) duckAll();
        return;
    }
    // Set before the list request, so setDucking() and stream events wait for the repair.
    repairing_ = true;
    seenForRepair_.clear();
    track(pa_context_get_sink_input_info_list(context(), &Core::repairListCallback, this));
}

void PulseAudioDucker::Core::repairListCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    auto* core = static_cast<Core*>(self);
    if (eol != 0) {
        // finishRepair() runs before operationDone() signals, so a woken waiter already sees
        // repairing_ false.
        core->finishRepair();
        core->operationDone();
        return;
    }
    // Only streams whose volume we could set are offered to the plan.
    if (info && info->has_volume && info->volume_writable && !core->isOwn(*info))
        core->seenForRepair_.push_back(seenStream(*info));
}

void PulseAudioDucker::Core::finishRepair() {
    // The plan decides which streams get which volume back and which entries stay owed.
    const DuckingRepairPlan plan = planDuckingRepair(std::move(repairEntries_), std::move(seenForRepair_));
    for (const VolumeRepair& repair : plan.repairs)
        track(pa_context_set_sink_input_volume(context(), repair.index, &repair.volume, &Core::successCallback, this));
    // Owed entries become gone_, so a new stream of their group is still put back later.
    gone_ = plan.stillOwed;
    repairEntries_.clear();
    seenForRepair_.clear();
    repairing_ = false;
    // Replaces the dead owner's record with ours.
    writeRecord();
    if (!plan.repairs.empty())
        logOnce(QStringLiteral("ducking-repair"),
                QStringLiteral("Tarnwick: put back the volume of %1 other application stream(s) left lowered by an "
                               "earlier run")
                    .arg(int(plan.repairs.size())));
    // The ducking that was deferred during the repair starts only after the repaired volumes were
    // requested, so the list records true originals.
    if (wantDucking_) duckAll();
}

// ---- Timers -----------------------------------------------------------------------------------

pa_time_event* PulseAudioDucker::Core::newTimer(pa_usec_t delay, pa_time_event_cb_t callback) {
    // Timers fire once at an absolute time, now plus the delay, with the core as their data.
    pa_mainloop_api* api = connection_.api();
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, delay);
    return api->time_new(api, &when, callback, this);
}

void PulseAudioDucker::Core::freeTimer(pa_time_event*& timer) {
    if (!timer) return;
    // The pointer is cleared, so a pending check stays false after the timer is freed.
    connection_.api()->time_free(timer);
    timer = nullptr;
}

// Run while the connection closes, so no timer fires into a torn-down core.
void PulseAudioDucker::Core::freeTimers() {
    freeTimer(retryTimer_);
    freeTimer(availableTimer_);
    freeTimer(heldTimer_);
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<PulseAudioDucker> PulseAudioDucker::create(Options options, Events events) {
    // Started at once; the connection proceeds on its own thread.
    auto core = std::make_shared<Core>(std::move(options), std::move(events));
    core->start();
    std::weak_ptr<Core> weak = core;
    // The cleanup holds only a weak reference, so it neither keeps the core alive nor touches one
    // that is gone.
    TerminationSignals::addCleanup([weak] {
        if (auto c = weak.lock()) {
            c->setDucking(false);
            // On a termination signal, lowered streams are restored for up to one second.
            c->waitUntilSettled(1.0);
        }
    });
    return std::shared_ptr<PulseAudioDucker>(new PulseAudioDucker(std::move(core)));
}

// Runs only when a record exists, its owner is gone and it lists something.
void PulseAudioDucker::repairLeftovers(Options options, double timeoutSeconds) {
    const DuckingRecordFile file(recordPathOf(options));
    if (!file.exists()) return;
    const DuckingRecord record = file.load();
    if (ownerIsRunning(record) || record.isEmpty()) return;
    // A repair-only core without event handlers. Its destructor restores nothing, as the repair
    // lowered nothing.
    Core core(std::move(options), {}, true);
    core.start();
    // Returns when the repair has settled or the timeout has passed.
    core.waitUntilSettled(timeoutSeconds);
}

PulseAudioDucker::PulseAudioDucker(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PulseAudioDucker::~PulseAudioDucker() = default;

void PulseAudioDucker::setDucking(bool ducking) { core_->setDucking(ducking); }

bool PulseAudioDucker::isDucking() const { return core_->isDucking(); }

// Unlike setDucking(false), blocks until the restores are answered or the timeout passes.
void PulseAudioDucker::restoreNow(double timeoutSeconds) {
    core_->setDucking(false);
    core_->waitUntilSettled(timeoutSeconds);
}

bool PulseAudioDucker::waitUntilSettled(double timeoutSeconds) { return core_->waitUntilSettled(timeoutSeconds); }

bool PulseAudioDucker::isConnected() const { return core_->isConnected(); }

int PulseAudioDucker::duckedStreamCount() const { return core_->duckedStreamCount(); }

}  // namespace tarnwick
