/*
 * Backs the chains screen. It owns a chain runner, maps screen sections straight onto the runner's
 * chain list (the empty slot chain included), and turns taps into list edits, starts and stops,
 * repeat choices, and export or import of chain documents. Each structural edit changes the list
 * in place; save() then writes it to the global store, applying the empty-slot rule, and sends an
 * FTChainsChange. Runner events are forwarded as changes through a subscription made in
 * initWithCommonDeps, so the collection must be created there to report runs and hand-overs.
 */
#include "collections/FTTimerChainsCollection.h"

#include <QDir>
#include <QUuid>
#include <algorithm>

#include "collections/FTTimerEditingRules.h"
#include "core/Localization.h"
#include "core/TemplateFormat.h"

namespace tarnwick {

namespace {

// The numbered choices run 1 to 99, i.e. 2 to 100 passes in all.
constexpr int kRepeatChoicesUpTo = 99;

QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

// Upper-case UUID text without braces, the form held in chains.
QString mintTimerUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// With the English template, 3 gives "Step 3".
QString stepName(qsizetype number) {
    return formatTemplate(text("StepNameTemplate", "Step %@"), QStringList{QString::number(number)});
}

}  // namespace

// The last chain, the empty slot, offers import in place of export and is never moved or deleted;
// editing hides add and repeat. Example: not editing and not last shows add, export/share and
// repeat.
FTChainTailButtons FTChainTailButtons::forState(bool editing, bool isLastChain) {
    FTChainTailButtons shown;
    shown.moveAndDelete = editing && !isLastChain;
    shown.add = !editing;
    shown.exportAndShare = !editing && !isLastChain;
    shown.import = !editing && isLastChain;
    shown.repeat = !editing;
    return shown;
}

FTTimerChainsCollection::FTTimerChainsCollection(const FTCommonDeps& deps)
    : deps_(deps),
      globalUserDefaults_(deps.globalUserDefaults),
      registry_(deps.chainTimersController),
      runner_(FTChainRunner::initWithCommonDeps(deps)),
      prompt_([](const QString&, std::function<void(unsigned)> answer) { answer(1); }) {}

std::shared_ptr<FTTimerChainsCollection> FTTimerChainsCollection::initWithCommonDeps(
    const FTCommonDeps& deps) {
    auto collection = std::make_shared<FTTimerChainsCollection>(deps);
    // The weak capture keeps the runner's signal from holding the collection alive; the
    // subscription is disposed in the destructor.
    std::weak_ptr<FTTimerChainsCollection> weak = collection;
    collection->runnerEvents_ =
        collection->runner_->eventSignal().subscribe([weak](const FTChainRunnerEvent& event) {
            if (auto self = weak.lock()) self->didRunnerEvent(event);
        });
    return collection;
}

FTTimerChainsCollection::~FTTimerChainsCollection() {
    runnerEvents_.dispose();
}

// A start becomes ActiveTimerChanged and a pass-count change becomes TailsChanged; a hand-over
// keeps its gap and next UUID.
void FTTimerChainsCollection::didRunnerEvent(const FTChainRunnerEvent& event) {
    switch (event.kind) {
        case FTChainRunnerEvent::Kind::TimerStarted:
            changes_.send({FTChainsChange::Kind::ActiveTimerChanged, event.uuid, 0, {}});
            break;
        case FTChainRunnerEvent::Kind::HandOver:
            changes_.send({FTChainsChange::Kind::HandOver, event.uuid, event.gap, event.nextUUID});
            break;
        case FTChainRunnerEvent::Kind::PassesChanged:
            changes_.send({FTChainsChange::Kind::TailsChanged, event.uuid, 0, {}});
            break;
    }
}

// Null for any section outside the list, which is how each section-taking operation rejects bad
// input.
std::shared_ptr<FTChain> FTTimerChainsCollection::chainAtSection(int section) const {
    return section >= 0 && section < chainCount() ? chains().at(section) : nullptr;
}

int FTTimerChainsCollection::sectionForChain(const std::shared_ptr<FTChain>& chain) const {
    return int(chains().indexOf(chain));
}

std::shared_ptr<FTUserDefaults> FTTimerChainsCollection::profileForUUID(const QString& uuid) const {
    // An empty UUID yields null instead of asking the store for a profile.
    if (uuid.isEmpty()) return nullptr;
    return globalUserDefaults_->timerUserDefaultsForUUID(uuid);
}

void FTTimerChainsCollection::save(FTChainsChange::Kind kind) {
    // saveChains applies the empty-slot rule, so after the first timer lands in the slot chain, a
    // new empty slot is added (when fewer than kMaxChainsFromScreen chains exist) before listeners
    // hear of it.
    runner_->chainList().saveChains();
    changes_.send({kind, QString(), 0, {}});
}

void FTTimerChainsCollection::reloadAllChains() {
    runner_->chainList().reloadAllChains();
    changes_.send({FTChainsChange::Kind::Reloaded, QString(), 0, {}});
}

QStringList FTTimerChainsCollection::loadPersistedActiveTimers() {
    // Only the first call resumes; later calls return an empty list, so persisted timers are not
    // resumed twice.
    if (resumedAtLoad_) return {};
    resumedAtLoad_ = true;
    return runner_->resumePersistedTimers();
}

// ---- Building ----------------------------------------------------------------------------------

std::optional<QString> FTTimerChainsCollection::addTimer(int section, FTTimingMode mode) {
    const auto chain = chainAtSection(section);
    if (!chain) return std::nullopt;
    const QString uuid = mintTimerUUID();
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid);
    // Numbered by the count after appending: a chain of two timers gets "Step 3".
    profile->setTimerName(stepName(chain->timerUUIDs.size() + 1));
    if (mode != FTTimingModeByDuration) profile->setTimingMode(mode);
    profile->setTimerEmoji(deps_.defaultEmojiRotation ? deps_.defaultEmojiRotation->nextEmoji()
                                                      : QString());
    // The default face value follows the mode; the ringing-sound reminder set next gives this
    // timer a 1 s gap before the chain's next timer.
    profile->setTimerFaceValue(mode == FTTimingModeByEndingTime
                                   ? FTTimerEditingRules::kDefaultTargetTimeFaceValue
                                   : FTTimerEditingRules::kDefaultDurationFaceValue);
    profile->setTimerEndedReminderType(FTTimerEndedReminderTypeRingingSound);
    chain->timerUUIDs.append(uuid);
    save();
    return uuid;
}

std::optional<QString> FTTimerChainsCollection::duplicateTimer(const QString& referenceUUID) {
    const auto path = indexPathOfUUID(referenceUUID);
    if (!path) return std::nullopt;
    const auto chain = chains().at(path->first);
    const QString uuid = mintTimerUUID();
    // The profile is requested with the reference UUID alongside. Its name is numbered by chain
    // size, not position: duplicating the first of three timers inserts "Step 4" at index 1.
    auto profile = globalUserDefaults_->timerUserDefaultsForUUID(uuid, referenceUUID);
    profile->setTimerName(stepName(chain->timerUUIDs.size() + 1));
    // The copy is a new timer: it does not inherit the reference's running state.
    profile->setExpectedEndingTime(std::nullopt);
    chain->timerUUIDs.insert(path->second + 1, uuid);
    save();
    return uuid;
}

bool FTTimerChainsCollection::deleteTimerAt(int section, int item) {
    const auto chain = chainAtSection(section);
    if (!chain || item < 0 || item >= chain->timerUUIDs.size()) return false;
    const QString uuid = chain->timerUUIDs.takeAt(item);
    // The timer's model leaves the registry with its card.
    registry_->removeTalvanoModelForUUID(uuid);
    save();
    return true;
}

bool FTTimerChainsCollection::deleteChainAt(int section) {
    const auto chain = chainAtSection(section);
    if (!chain) return false;
    // Every timer's model goes before the chain leaves the list; save() re-adds an empty slot when
    // the rule calls for one.
    for (const QString& uuid : chain->timerUUIDs) registry_->removeTalvanoModelForUUID(uuid);
    runner_->chainList().timerChains().removeAt(section);
    save();
    return true;
}

QString FTTimerChainsCollection::deleteTimerMessage(const QString& uuid) const {
    const auto profile = profileForUUID(uuid);
    return formatTemplate(
        text("DeleteAlertBodyTemplate",
             "Delete the timer named \"%@\"? The action can't be undone."),
        QStringList{profile ? profile->timerName() : QString()});
}

QString FTTimerChainsCollection::deleteChainMessage() {
    return text("DeleteTimerChainAlertBody", "Delete this timer chain? The action can't be undeone.");
}

// ---- Arranging -----------------------------------------------------------------------------------

bool FTTimerChainsCollection::moveTimer(int section, int from, int to) {
    const auto chain = chainAtSection(section);
    if (!chain) return false;
    const int count = int(chain->timerUUIDs.size());
    // Out-of-range or equal indices return false without saving. QList::move shifts the items in
    // between: from 0 to 2 in [A, B, C] gives [B, C, A].
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
    chain->timerUUIDs.move(from, to);
    save();
    return true;
}

bool FTTimerChainsCollection::moveFront(const QString& uuid) {
    const auto path = indexPathOfUUID(uuid);
    // The > 0 check keeps the first timer in place; moveBack relies on moveTimer to refuse the
    // last one, whose target equals the count.
    return path && path->second > 0 && moveTimer(path->first, path->second, path->second - 1);
}

bool FTTimerChainsCollection::moveBack(const QString& uuid) {
    const auto path = indexPathOfUUID(uuid);
    return path && moveTimer(path->first, path->second, path->second + 1);
}

bool FTTimerChainsCollection::moveToFirst(const QString& uuid) {
    const auto path = indexPathOfUUID(uuid);
    return path && moveTimer(path->first, path->second, 0);
}

bool FTTimerChainsCollection::moveToLast(const QString& uuid) {
    const auto path = indexPathOfUUID(uuid);
    return path && moveTimer(path->first, path->second,
                             int(chains().at(path->first)->timerUUIDs.size()) - 1);
}

void FTTimerChainsCollection::moveChainToTop(int section) {
    auto& list = runner_->chainList().timerChains();
    // Section 0 or an out-of-range index leaves the order unchanged, but the list is still saved
    // and a change sent.
    if (section > 0 && section < list.size()) list.move(section, 0);
    save();
}

void FTTimerChainsCollection::moveChainToBottom(int section) {
    auto& list = runner_->chainList().timerChains();
    if (section >= 0 && section < list.size()) {
        // When the last chain has timers there is no empty slot, so the chain goes to the end;
        // otherwise it goes just above the slot. Example: [A, B, slot] moving section 0 gives [B,
        // A, slot]. With fewer than three chains, or when the slot itself is chosen, nothing
        // moves.
        if (!list.last()->timerUUIDs.isEmpty()) {
            list.move(section, list.size() - 1);
        } else if (list.size() >= 3 && section < list.size() - 1) {
            // Just above the empty slot chain.
            list.move(section, list.size() - 2);
        }
    }
    save();
}

// ---- Repeating -------------------------------------------------------------------------------------

QVariantList FTTimerChainsCollection::repeatChoiceValues() {
    // Menu order: don't repeat, forever, then 1 through 99, 101 values in all.
    QVariantList values{0, FTChain::kRepeatsForever};
    for (int n = 1; n <= kRepeatChoicesUpTo; ++n) values.append(n);
    return values;
}

QString FTTimerChainsCollection::repeatChoiceText(int32_t repeats) {
    if (repeats == 0) return text("ChainRepeatDontRepeat", "Don't Repeat");
    if (repeats < 0) return text("ChainRepeatForever", "Repeat Forever");
    // Stored repeats count extra passes: 1 shows "Repeat 2 Times".
    return formatTemplate(text("ChainRepeatXTimesTemplate", "Repeat %@ Times"),
                          QStringList{QString::number(qint64(repeats) + 1)});
}

QStringList FTTimerChainsCollection::repeatChoiceTexts() {
    QStringList texts;
    for (const QVariant& value : repeatChoiceValues()) texts.append(repeatChoiceText(value.toInt()));
    return texts;
}

QString FTTimerChainsCollection::repeatListTitle() {
    return text("ChainRepeatOptionsFullTitle", "Chain Repeating Options");
}

void FTTimerChainsCollection::setRepeats(int section, int32_t repeats) {
    const auto chain = chainAtSection(section);
    if (!chain) return;
    // The pass count so far is kept; only the setting and the tails change.
    chain->setRepeats(repeats);
    save(FTChainsChange::Kind::TailsChanged);
}

QString FTTimerChainsCollection::repeatCounterText(int section) const {
    const auto chain = chainAtSection(section);
    return chain ? FTChainRunner::repeatCounterText(*chain) : QString();
}

QString FTTimerChainsCollection::repeatCounterAccessibilityValue(int section) const {
    const auto chain = chainAtSection(section);
    if (!chain) return QString();
    // The template takes the choice text, then the passes so far.
    return formatTemplate(text("A11yChainRepeatButtonTitleTemplate2",
                               "%@. Repeated %2$@ times so far."),
                          QStringList{repeatChoiceText(chain->repeats()),
                                      QString::number(chain->repeatedCyclesSoFar())});
}

// ---- Editing a card ----------------------------------------------------------------------------------

// ---- Running -----------------------------------------------------------------------------------------

void FTTimerChainsCollection::setStartOrResumePrompt(
    FTAdvancedTimersCollection::StartOrResumePrompt prompt) {
    if (prompt) prompt_ = std::move(prompt);
}

std::shared_ptr<FTTimerModel> FTTimerChainsCollection::didTapStart(const QString& uuid) {
    if (!indexPathOfUUID(uuid)) return nullptr;
    if (deps_.analytics) deps_.analytics->logEventWithID(int32_t(AnalyticsEvent::StartChain));
    if (!profileForUUID(uuid)->shouldPromptForStartOrResume()) {
        startNow(uuid, false);
    } else {
        std::weak_ptr<FTTimerChainsCollection> weak = weak_from_this();
        // Answer 0 cancels, 1 resumes, and any other value starts fresh. The timer is looked up
        // again because it may have been deleted while the prompt was open.
        prompt_(uuid, [weak, uuid](unsigned answer) {
            auto self = weak.lock();
            if (!self || answer == 0 || !self->indexPathOfUUID(uuid)) return;
            self->startNow(uuid, answer == 1);
        });
    }
    // With the default prompt, which answers at once, this is the started model; a prompt still
    // open leaves it null unless the timer was already counting down.
    return activeTimerForUUID(uuid);
}

void FTTimerChainsCollection::startNow(const QString& uuid, bool resume) {
    runner_->startTimer(uuid, resume);
    // TailsChanged, because the runner reset the chain's pass count.
    changes_.send({FTChainsChange::Kind::TailsChanged, uuid, 0, {}});
}

void FTTimerChainsCollection::didTapStop(const QString& uuid) {
    runner_->stopTimer(uuid);
    changes_.send({FTChainsChange::Kind::ActiveTimerChanged, uuid, 0, {}});
}

std::optional<QString> FTTimerChainsCollection::startTimerByName(const QString& name) {
    const auto uuid = registry_->timerUUIDForName(name);
    // Names resolve through the registry, but only timers listed in a chain are started; the UUID
    // is returned even when a prompt defers the start.
    if (!uuid || !indexPathOfUUID(*uuid)) return std::nullopt;
    didTapStart(*uuid);
    return uuid;
}

std::shared_ptr<FTTimerModel> FTTimerChainsCollection::activeTimerForUUID(
    const QString& uuid) const {
    auto pair = registry_->talvanoModelForID(uuid, false);
    // A held model that is not counting down counts as none, so its card stays editable and
    // pauseOrResume treats it as stopped.
    return pair && pair->timerModel()->isCountingDown() ? pair->timerModel() : nullptr;
}

std::shared_ptr<FTTimerModel> FTTimerChainsCollection::firstCountingDownTimer() const {
    // Screen order: chains first to last, then each chain's running order.
    for (const auto& chain : chains())
        for (const QString& uuid : chain->timerUUIDs)
            if (auto model = activeTimerForUUID(uuid)) return model;
    return nullptr;
}

std::shared_ptr<FTTimerModel> FTTimerChainsCollection::pauseOrResume(const QString& uuid) {
    // A counting-down timer is stopped and leaves the registry. Any other timer is started with
    // resume, which picks up a paused state when one is held.
    if (activeTimerForUUID(uuid)) {
        didTapStop(uuid);
        return nullptr;
    }
    startNow(uuid, true);
    return activeTimerForUUID(uuid);
}

// ---- Sharing -------------------------------------------------------------------------------------------

std::optional<QByteArray> FTTimerChainsCollection::documentForSection(int section) const {
    const auto chain = chainAtSection(section);
    if (!chain) return std::nullopt;
    return chain->jsonDataToShareWithGlobalUserDefaults(*globalUserDefaults_);
}

QString FTTimerChainsCollection::exportFileNameForNow() const {
    // Uses the injected clock when present, else the system's local time.
    const QDateTime now = deps_.clock ? deps_.clock->localNow() : QDateTime::currentDateTime();
    return chainExportFileName(now);
}

std::optional<QString> FTTimerChainsCollection::writeExportFile(int section,
                                                                const QString& directory,
                                                                QString* error) const {
    const auto document = documentForSection(section);
    if (!document) {
        // An encoding failure gets its own reason; a write failure passes on the reason from
        // writeChainDocumentFile.
        if (error) *error = QStringLiteral("The chain could not be encoded.");
        return std::nullopt;
    }
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(exportFileNameForNow());
    if (const auto failure = writeChainDocumentFile(path, *document)) {
        if (error) *error = *failure;
        return std::nullopt;
    }
    return path;
}

std::optional<int> FTTimerChainsCollection::importFile(const QString& path, QString* error) {
    // A read failure has already left its reason in *error.
    const auto bytes = readChainDocumentFile(path, error);
    if (!bytes) return std::nullopt;
    return importDocument(*bytes, error);
}

std::optional<int> FTTimerChainsCollection::importDocument(const QByteArray& document,
                                                           QString* error) {
    FTChainDecodeError decodeError;
    auto chain = FTChain::chainWithJsonData(document, *globalUserDefaults_, &decodeError);
    if (!chain) {
        if (error) *error = decodeError.reason;
        return std::nullopt;
    }
    // The chain is placed before the empty slot and saved; Reloaded is sent because the sections
    // after it shift.
    const int section = runner_->chainList().didFinishImportingChain(chain);
    changes_.send({FTChainsChange::Kind::Reloaded, QString(), 0, {}});
    return section;
}

}  // namespace tarnwick
