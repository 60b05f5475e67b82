#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "collections/FTAdvancedTimersCollection.h"
#include "collections/FTChainRunner.h"
#include "core/Signal.h"
#include "device/FTCommonDeps.h"

namespace tarnwick {

// A change of the chains, as the chains screen applies it: everything reloaded, the tail
// cells' texts changed (pass counts, repeat settings), a chain's timer handed over to the next
// (`uuid` the ended timer, `nextUUID` the next, `gap` seconds until it starts), or a timer attached or
// detached (`uuid`).
struct FTChainsChange {
    enum class Kind { Reloaded, TailsChanged, HandOver, ActiveTimerChanged };
    Kind kind = Kind::Reloaded;
    QString uuid;
    double gap = 0;
    QString nextUUID;
};

// Which of a tail cell's buttons show, by editing mode and whether the chain is the last one
// (the empty slot chain).
struct FTChainTailButtons {
    bool add = false;
    bool exportAndShare = false;
    bool import = false;
    bool repeat = false;
    bool moveAndDelete = false;

    static FTChainTailButtons forState(bool editing, bool isLastChain);
    bool operator==(const FTChainTailButtons&) const = default;
};

// The timer chains without their widgets: the list of chains (FTChainList through the
// runner), building and arranging them (adding "Step n" timers, duplicating, moving within a
// chain, deleting timers and chains, moving chains, the repeat setting), the cards' start and
// stop through the runner (one timer per chain), the chain document's export and import, and
// the texts of the tail cell. The chains screen draws what this holds and calls these
// operations for its taps.
//
// Every change of the list is saved (with the empty-slot rule) before it is announced on
// changeSignal(). Sections are chain positions, items timer positions within a chain.
// Thread: the main thread; every signal sends on it.
class FTTimerChainsCollection : public std::enable_shared_from_this<FTTimerChainsCollection>,
                                public FTTimerCardEditing {
  public:
    // Over the bundle's global store, the chains' registry and a runner of its own.
    static std::shared_ptr<FTTimerChainsCollection> initWithCommonDeps(const FTCommonDeps& deps);
    ~FTTimerChainsCollection();

    const std::shared_ptr<FTChainRunner>& runner() const { return runner_; }
    const QList<std::shared_ptr<FTChain>>& chains() const {
        return runner_->chainList().timerChains();
    }
    int chainCount() const { return int(chains().size()); }
    // The chain at `section`, or null.
    std::shared_ptr<FTChain> chainAtSection(int section) const;
    // A chain's position by identity, or -1.
    int sectionForChain(const std::shared_ptr<FTChain>& chain) const;
    // (section, item) of `uuid`, or none.
    std::optional<std::pair<int, int>> indexPathOfUUID(const QString& uuid) const {
        return runner_->indexPathOfUUID(uuid);
    }
    std::shared_ptr<FTUserDefaults> profileForUUID(const QString& uuid) const override;
    Signal<FTChainsChange> changeSignal() const { return changes_.signal(); }

    // Reads the chains again from the store (at load, after a backup restore).
    void reloadAllChains();
    // Resumes, once per process, the chain timers the last process left running; each goes on
    // with its chain when it ends. The UUIDs resumed now.
    QStringList loadPersistedActiveTimers();

    // ---- Building -----------------------------------------------------------------------------
    // A new timer at the end of the chain at `section`, named "Step n" (n = its timers + 1),
    // ending with the ringing sound, in `mode` with that mode's default face value and the
    // next default emoji. Adding to the empty slot chain makes it a chain, and a new slot
    // follows while fewer than 30 chains exist. None when `section` is not a chain.
    std::optional<QString> addTimer(int section, FTTimingMode mode);
    // A copy of the timer's whole profile right after it, named "Step n" (n = the chain's
    // timers + 1), not running.
    std::optional<QString> duplicateTimer(const QString& uuid);
    // Removes the timer at (`section`, `item`) as captured when the confirmation opened: it
    // stops and leaves the registry; its profile stays until the launch clean-up. False when
    // that position holds no timer now.
    bool deleteTimerAt(int section, int item);
    // Removes the chain at `section`, stopping its timers. False when there is none.
    bool deleteChainAt(int section);
    QString deleteTimerMessage(const QString& uuid) const;
    static QString deleteChainMessage();

    // ---- Arranging -----------------------------------------------------------------------------
    // Moves the timer within its chain; false when nothing moved.
    bool moveTimer(int section, int from, int to);
    bool moveFront(const QString& uuid);
    bool moveBack(const QString& uuid);
    bool moveToFirst(const QString& uuid);
    bool moveToLast(const QString& uuid);
    // The tail cell's "Move Chain To Top" / "Move Chain To Bottom" (the bottom is just above
    // the empty slot chain when there is one). Saved even when nothing moved.
    void moveChainToTop(int section);
    void moveChainToBottom(int section);

    // ---- Repeating ------------------------------------------------------------------------------
    // The choices in order: 0, -1, 1 … 99, and their texts; the first section holds two.
    static QVariantList repeatChoiceValues();
    static QStringList repeatChoiceTexts();
    static QString repeatChoiceText(int32_t repeats);
    static QString repeatListTitle();
    // Sets the chain's repeat setting (its pass count stays), then saves.
    void setRepeats(int section, int32_t repeats);
    // "- / -", "1 / 2", "3 / ∞"; and what a screen reader says of it.
    QString repeatCounterText(int section) const;
    QString repeatCounterAccessibilityValue(int section) const;

    // ---- Editing a card: FTTimerCardEditing (refused while its timer runs) ----------------------

    // ---- Running ---------------------------------------------------------------------------------
    // As the advanced timers' prompt: 0 cancels, 1 resumes, another value starts over.
    void setStartOrResumePrompt(FTAdvancedTimersCollection::StartOrResumePrompt prompt);
    // The card's start: analytics event 45, the prompt when the timer holds a paused state,
    // then the runner's start (the chain's other timers stop, its pass count goes to 0).
    // The running model, or null (cancelled, answered later, or in no chain).
    std::shared_ptr<FTTimerModel> didTapStart(const QString& uuid);
    // The card's stop: the timer stops and leaves the registry; its chain is not touched.
    void didTapStop(const QString& uuid);
    // The first chain timer (chains in order, timers in order) named `name` ignoring case,
    // started as a start tap would; none when no chain timer has that name.
    std::optional<QString> startTimerByName(const QString& name);
    // The model of `uuid` while it counts down (overtime included), else null.
    std::shared_ptr<FTTimerModel> activeTimerForUUID(const QString& uuid) const override;
    // The first counting-down timer, chains and timers in order, or null.
    std::shared_ptr<FTTimerModel> firstCountingDownTimer() const;
    // Stops it if it counts down (null returned), else starts it and returns its model.
    std::shared_ptr<FTTimerModel> pauseOrResume(const QString& uuid);

    // ---- Sharing -----------------------------------------------------------------------------------
    // The chain document of the chain at `section`; none when it cannot be encoded.
    std::optional<QByteArray> documentForSection(int section) const;
    // Writes the export file of the chain at `section` into `directory`, named for the current
    // local time ("Timer-Chain-….json"). The path, or the reason (already logged).
    std::optional<QString> writeExportFile(int section, const QString& directory,
                                           QString* error = nullptr) const;
    // The export file's name for now.
    QString exportFileNameForNow() const;
    // Reads and imports a chain document file: the new chain goes before the empty slot
    // chain and the list is saved. Its section, or the reason (already logged) with nothing
    // changed.
    std::optional<int> importFile(const QString& path, QString* error = nullptr);
    std::optional<int> importDocument(const QByteArray& document, QString* error = nullptr);

    explicit FTTimerChainsCollection(const FTCommonDeps& deps);

  protected:
    bool listsTimer(const QString& uuid) const override { return indexPathOfUUID(uuid).has_value(); }

  private:
    void save(FTChainsChange::Kind kind = FTChainsChange::Kind::Reloaded);
    void startNow(const QString& uuid, bool resume);
    void didRunnerEvent(const FTChainRunnerEvent& event);

    const FTCommonDeps deps_;
    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const std::shared_ptr<FTActiveTimersController> registry_;
    std::shared_ptr<FTChainRunner> runner_;
    FTAdvancedTimersCollection::StartOrResumePrompt prompt_;
    bool resumedAtLoad_ = false;
    Subject<FTChainsChange> changes_;
    Subscription runnerEvents_;
};

}  // namespace tarnwick
