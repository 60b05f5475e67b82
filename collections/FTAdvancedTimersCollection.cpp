/*
 * Keeps the ordered list of advanced timer UUIDs in step with the global store and the timer
 * registry. Each list operation edits timerUUIDs_, writes it back with storeList(), and only then
 * sends an FTCollectionChange, so a listener that reads the store already sees the new order. A
 * start goes from didTapStart through prompt_ to startNow and the registry. A model that counts
 * down is kept in attached_, whose subscription detaches it once the model stops, and each attach
 * or detach is announced on activeTimerChanges_. The callbacks hold weak_from_this(), so the
 * collection must be owned by a shared_ptr, as initWithCommonDeps makes it; otherwise they find no
 * object and do nothing.
 */
#include "collections/FTAdvancedTimersCollection.h"

#include <QUuid>
#include <QVariantList>
#include <algorithm>

#include "collections/FTTimerEditingRules.h"
#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// The analytics event ID sent for each start tap on a listed timer, before any prompt is answered.
constexpr int32_t kStartAdvancedEvent = 44;

// A random version-4 UUID in upper-case canonical form.
QString mintTimerUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

// A missing emoji rotation is replaced by a default one, so emojiRotation_ is never null; the
// default prompt answers 1 (resume) synchronously.
FTAdvancedTimersCollection::FTAdvancedTimersCollection(const FTCommonDeps& deps)
    : globalUserDefaults_(deps.globalUserDefaults),
      registry_(deps.customTimersController),
      emojiRotation_(deps.defaultEmojiRotation ? deps.defaultEmojiRotation
                                               : std::make_shared<FTDefaultEmojiRotation>()),
      analytics_(deps.analytics),
      // The base screen's hook: resume, without asking.
      prompt_([](const QString&, std::function<void(unsigned)> answer) { answer(1); }) {}

// make_shared is needed before any callback can take weak_from_this(). The list is read here
// rather than in the constructor.
std::shared_ptr<FTAdvancedTimersCollection> FTAdvancedTimersCollection::initWithCommonDeps(
    const FTCommonDeps& deps) {
    auto collection = std::make_shared<FTAdvancedTimersCollection>(deps);
    collection->timerUUIDs_ = collection->storedList();
    return collection;
}

// Disposes every attached model's subscription, so those models stop calling into entries of this
// collection.
FTAdvancedTimersCollection::~FTAdvancedTimersCollection() {
    for (auto& entry : attached_) entry->countingDown.dispose();
}

std::shared_ptr<FTUserDefaults> FTAdvancedTimersCollection::profileForUUID(
    const QString& uuid) const {
    // An empty UUID gives null without asking the store.
    if (uuid.isEmpty()) return nullptr;
    return globalUserDefaults_->timerUserDefaultsForUUID(uuid, QString());
}

void FTAdvancedTimersCollection::storeList() {
    QVariantList list;
    // The store takes a QVariantList, so each UUID is wrapped as a variant.
    for (const QString& uuid : timerUUIDs_) list.append(uuid);
    globalUserDefaults_->setCustomTimerUUIDs(list);
}

QStringList FTAdvancedTimersCollection::storedList() const {
    QStringList uuids;
    // Entries that are not strings, and empty strings, are dropped, so timerUUIDs_ holds only
    // non-empty UUIDs.
    for (const QVariant& entry : globalUserDefaults_->customTimerUUIDs())
        if (entry.typeId() == QMetaType::QString && !entry.toString().isEmpty())
            uuids.append(entry.toString());
    return uuids;
}

void FTAdvancedTimersCollection::reloadAllTimers() {
    timerUUIDs_ = storedList();
    // Reloaded carries no UUID and -1 for both indices; listeners redraw everything.
    changes_.send({FTCollectionChange::Kind::Reloaded, QString(), -1, -1});
}

QStringList FTAdvancedTimersCollection::loadPersistedActiveTimers() {
    // resumedAtLoad_ makes every later call return an empty list without asking the registry.
    if (resumedAtLoad_) return {};
    resumedAtLoad_ = true;
    QStringList resumed;
    for (const QString& uuid : registry_->persistedTimersToResume()) {
        auto pair = registry_->resumePersistedActiveTimerForUUID(uuid);
        // A timer the registry fails to resume is skipped and left out of the returned list.
        if (!pair) continue;
        attach(uuid, pair->timerModel());
        resumed.append(uuid);
    }
    return resumed;
}

// ---- Creating and removing ---------------------------------------------------------------

QString FTAdvancedTimersCollection::createProfile(const QString& name, FTTimingMode mode,
                                                  int64_t faceValue, const QString& emoji) {
    const QString uuid = mintTimerUUID();
    // A fresh UUID has nothing stored; the profile runs without the initial delay, as every
    // timer profile does.
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid);
    profile->setTimerName(name);
    // Only a mode other than by-duration is written; a by-duration profile keeps the mode the
    // store gives a fresh profile.
    if (mode != FTTimingModeByDuration) profile->setTimingMode(mode);
    profile->setTimerEmoji(emoji);
    profile->setTimerFaceValue(faceValue);
    return uuid;
}

QString FTAdvancedTimersCollection::addTimer(FTTimingMode mode, std::optional<int> index) {
    // The emoji is none, and a given emoji is the only case in which the other overload returns
    // none, so this dereference always has a value.
    return *addTimer(QString(), mode, std::nullopt, std::nullopt, index);
}

std::optional<QString> FTAdvancedTimersCollection::addTimer(const QString& typedName,
                                                            FTTimingMode mode,
                                                            std::optional<int64_t> faceValue,
                                                            std::optional<QString> emoji,
                                                            std::optional<int> index) {
    // The emoji is checked first, so a refused emoji creates no profile and changes no list.
    if (emoji && !FTTimerEditingRules::isSingleEmoji(*emoji)) return std::nullopt;
    QString name = FTTimerEditingRules::storedName(typedName);
    // The number is counted before the insert: with 3 timers listed, the new one is numbered 4.
    if (name.isEmpty()) name = FTTimerEditingRules::numberedTimerName(count() + 1);
    const int64_t value = faceValue.value_or(mode == FTTimingModeByEndingTime
                                                 ? FTTimerEditingRules::kDefaultTargetTimeFaceValue
                                                 : FTTimerEditingRules::kDefaultDurationFaceValue);
    const QString uuid =
        createProfile(name, mode, value, emoji ? *emoji : emojiRotation_->nextEmoji());
    // With 3 timers, index 7 gives 3 (the end), -2 gives 0, and none gives 3.
    const int position = std::clamp(index.value_or(count()), 0, count());
    timerUUIDs_.insert(position, uuid);
    storeList();
    changes_.send({FTCollectionChange::Kind::Inserted, uuid, -1, position});
    return uuid;
}

std::optional<QString> FTAdvancedTimersCollection::duplicateTimer(const QString& referenceUUID) {
    const int reference = indexOf(referenceUUID);
    if (reference < 0) return std::nullopt;
    const QString uuid = mintTimerUUID();
    // The store gets the reference's UUID next to the new one; the name and the ending time are
    // then overwritten.
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid, referenceUUID);
    profile->setTimerName(FTTimerEditingRules::numberedTimerName(count() + 1));
    // The copy is a new timer: it does not inherit the reference's running state.
    profile->setExpectedEndingTime(std::nullopt);
    // The copy goes right after its reference: a reference at 0 puts the copy at 1.
    const int position = reference + 1;
    timerUUIDs_.insert(position, uuid);
    storeList();
    changes_.send({FTCollectionChange::Kind::Inserted, uuid, -1, position});
    return uuid;
}

bool FTAdvancedTimersCollection::deleteTimerAtIndex(int index) {
    if (index < 0 || index >= count()) return false;
    // The entry is removed first. The registry's pair and any attached model go next, so a running
    // timer is not left attached to a card that no longer exists.
    const QString uuid = timerUUIDs_.takeAt(index);
    registry_->removeTalvanoModelForUUID(uuid);
    detach(uuid);
    storeList();
    changes_.send({FTCollectionChange::Kind::Removed, uuid, index, -1});
    return true;
}

QString FTAdvancedTimersCollection::deleteConfirmationTitle() const {
    return localizedString(QStringLiteral("DeleteAlertTitle"),
                           QStringLiteral("Delete Confirmation"));
}

QString FTAdvancedTimersCollection::deleteConfirmationMessage(const QString& uuid) const {
    const auto profile = profileForUUID(uuid);
    // An unknown UUID has no profile, so the message names an empty string.
    return formatTemplate(
        localizedString(
            QStringLiteral("DeleteAlertBodyTemplate"),
            QStringLiteral("Delete the timer named \"%@\"? The action can't be undone.")),
        QStringList{profile ? profile->timerName() : QString()});
}

// ---- Moving --------------------------------------------------------------------------------

bool FTAdvancedTimersCollection::moveTimer(int from, int to) {
    // Equal indices are refused, so no Moved change with from == to is ever stored or sent. `to`
    // is the final position: moving 0 to 2 in [a,b,c] gives [b,c] after takeAt, then [b,c,a].
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) return false;
    const QString uuid = timerUUIDs_.takeAt(from);
    timerUUIDs_.insert(to, uuid);
    storeList();
    changes_.send({FTCollectionChange::Kind::Moved, uuid, from, to});
    return true;
}

bool FTAdvancedTimersCollection::moveFront(const QString& uuid) {
    const int k = indexOf(uuid);
    // k > 0 rules out both an unlisted timer (-1) and the first one.
    return k > 0 && moveTimer(k, k - 1);
}

bool FTAdvancedTimersCollection::moveBack(const QString& uuid) {
    const int k = indexOf(uuid);
    // The last position is refused here, since there is nothing behind it.
    return k >= 0 && k < count() - 1 && moveTimer(k, k + 1);
}

bool FTAdvancedTimersCollection::moveToFirst(const QString& uuid) {
    const int k = indexOf(uuid);
    // A timer already first gives false through moveTimer's from == to check.
    return k >= 0 && moveTimer(k, 0);
}

bool FTAdvancedTimersCollection::moveToLast(const QString& uuid) {
    const int k = indexOf(uuid);
    return k >= 0 && moveTimer(k, count() - 1);
}

// ---- Editing -------------------------------------------------------------------------------

QString FTAdvancedTimersCollection::editingUnavailableTitle() {
    return localizedString(QStringLiteral("EditingUnavailableTitle"),
                           QStringLiteral("Editing Unavailable"));
}

QString FTAdvancedTimersCollection::editingUnavailableMessage() {
    return localizedString(QStringLiteral("EditingUnavailableBody"),
                           QStringLiteral("Editing is unavailable while the timer is running."));
}

// ---- Running -------------------------------------------------------------------------------

void FTAdvancedTimersCollection::setStartOrResumePrompt(StartOrResumePrompt prompt) {
    // An empty function is ignored, so prompt_ is always callable.
    if (prompt) prompt_ = std::move(prompt);
}

std::shared_ptr<FTTimerModel> FTAdvancedTimersCollection::didTapStart(const QString& uuid) {
    if (indexOf(uuid) < 0) return nullptr;
    // Logged before the prompt, so a start that is later cancelled still counts.
    if (analytics_) analytics_->logEventWithID(kStartAdvancedEvent);
    // The UUID is listed, so it is non-empty and profileForUUID returns a profile.
    if (!profileForUUID(uuid)->shouldPromptForStartOrResume()) {
        startNow(uuid, false);
    } else {
        std::weak_ptr<FTAdvancedTimersCollection> weak = weak_from_this();
        // The answer may come after the timer was deleted or the collection destroyed, so both are
        // checked again. 0 cancels, 1 resumes, and any other value starts over.
        prompt_(uuid, [weak, uuid](unsigned answer) {
            auto self = weak.lock();
            if (!self || answer == 0 || self->indexOf(uuid) < 0) return;
            self->startNow(uuid, answer == 1);
        });
    }
    // With the default prompt the start already happened and the model is returned; with an answer
    // still pending this is null.
    return activeTimerForUUID(uuid);
}

void FTAdvancedTimersCollection::startNow(const QString& uuid, bool resume) {
    auto pair = registry_->startTimerWithID(uuid, resume, nullptr);
    // Only a model that counts down is attached; a start that leaves it idle attaches nothing.
    if (pair && pair->timerModel()->isCountingDown()) attach(uuid, pair->timerModel());
}

void FTAdvancedTimersCollection::didTapStop(const QString& uuid) {
    registry_->removeTalvanoModelForUUID(uuid);
    detach(uuid);
}

void FTAdvancedTimersCollection::didTapClear(const QString& uuid) {
    // Nothing is attached or detached here, but the UUID is still announced, so the card redraws
    // without its paused state.
    if (auto profile = profileForUUID(uuid)) profile->inMemoryRestorableState.reset();
    activeTimerChanges_.send(uuid);
}

std::optional<QString> FTAdvancedTimersCollection::startTimerByName(const QString& name) {
    const auto uuid = registry_->timerUUIDForName(name);
    // The registry may know the name for a timer outside this list; such a timer is not started.
    if (!uuid || indexOf(*uuid) < 0) return std::nullopt;
    didTapStart(*uuid);
    return uuid;
}

std::shared_ptr<FTTimerModel> FTAdvancedTimersCollection::activeTimerForUUID(
    const QString& uuid) const {
    // QHash::value gives a null entry for a missing UUID.
    const auto entry = attached_.value(uuid);
    return entry ? entry->model : nullptr;
}

std::shared_ptr<FTTimerModel> FTAdvancedTimersCollection::firstCountingDownTimer() const {
    for (const QString& uuid : timerUUIDs_) {
        auto pair = registry_->talvanoModelForID(uuid, false);
        if (pair && pair->timerModel()->isCountingDown()) return pair->timerModel();
    }
    return nullptr;
}

std::shared_ptr<FTTimerModel> FTAdvancedTimersCollection::pauseOrResume(const QString& uuid) {
    auto pair = registry_->talvanoModelForID(uuid, false);
    // A running timer is stopped and null is returned, whether or not a model was attached for it.
    if (pair && pair->timerModel()->isCountingDown()) {
        didTapStop(uuid);
        return nullptr;
    }
    // The model is read from the registry again rather than from attached_, so it is returned even
    // when it did not start counting down and so was not attached.
    startNow(uuid, true);
    auto started = registry_->talvanoModelForID(uuid, false);
    return started ? started->timerModel() : nullptr;
}

void FTAdvancedTimersCollection::attach(const QString& uuid,
                                        const std::shared_ptr<FTTimerModel>& model) {
    // Attaching the same model again neither subscribes again nor sends anything.
    if (auto existing = attached_.value(uuid); existing && existing->model == model) return;
    // A different model for the UUID is detached first, which disposes its subscription and
    // announces the removal.
    detach(uuid);
    auto entry = std::make_shared<Attached>();
    entry->model = model;
    attached_.insert(uuid, entry);
    std::weak_ptr<FTAdvancedTimersCollection> weak = weak_from_this();
    std::weak_ptr<Attached> weakEntry = entry;
    // The counting-down signal sends its current value first: true for a model that runs.
    entry->countingDown =
        model->countingDownSignal().subscribe([weak, weakEntry, uuid](const bool& on) {
            // Only a change to not counting down matters; true values, including the first one
            // sent on subscribe, are ignored.
            if (on) return;
            auto self = weak.lock();
            auto attached = weakEntry.lock();
            // Comparing with this entry keeps a late callback from an older entry from detaching a
            // newer model for the same UUID.
            if (self && attached && self->attached_.value(uuid) == attached) self->detach(uuid);
        });
    // A model that is already stopped sends false during subscribe, and detach removes and
    // announces it at once. This check then skips a second, contradicting announcement.
    if (attached_.value(uuid) == entry) activeTimerChanges_.send(uuid);
}

void FTAdvancedTimersCollection::detach(const QString& uuid) {
    // take() both removes and returns the entry; for an absent UUID nothing is sent.
    auto entry = attached_.take(uuid);
    if (!entry) return;
    entry->countingDown.dispose();
    activeTimerChanges_.send(uuid);
}

}  // namespace tarnwick
