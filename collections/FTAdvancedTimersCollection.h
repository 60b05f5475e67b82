#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "collections/FTTimerCardEditing.h"
#include "core/Signal.h"
#include "device/FTCommonDeps.h"
#include "engine/FTActiveTimersController.h"
#include "engine/FTTimerModel.h"
#include "settings/FTUserDefaults.h"
#include "settings/ReminderTypes.h"

namespace tarnwick {

// A change of the list of advanced timers, as the grid applies it: one item inserted at
// `to`, moved from `from` to `to`, removed from `from`, or everything reloaded.
struct FTCollectionChange {
    enum class Kind { Inserted, Moved, Removed, Reloaded };
    Kind kind = Kind::Reloaded;
    QString uuid;
    int from = -1;
    int to = -1;

    bool operator==(const FTCollectionChange&) const = default;
};

// The advanced timers collection without its widgets: the ordered list of timers mirrored to
// "AllTimerUUIDs", creating (default name, round-robin emoji, default face value),
// duplicating, deleting and moving timers, the card editors' rules, and the cards' start,
// stop and clear, all through the advanced timers' registry. The screen draws what this
// holds and calls these operations for its taps; the terminal's --timers, --add-timer and
// --advanced go through the same operations.
//
// A card's `activeTimer` is kept here: a timer model is attached from a start or a resume
// until it stops counting down or the user stops it; while one is attached, the editors are
// refused (activeTimerForUUID(), activeTimerSignal()).
//
// Indices are positions in timerUUIDs(), 0-based. Every change of the list is stored before
// it is announced on changeSignal().
// Thread: the main thread; every signal sends on it.
class FTAdvancedTimersCollection : public std::enable_shared_from_this<FTAdvancedTimersCollection>,
                                   public FTTimerCardEditing {
  public:
    // Over the bundle's global store, its advanced timers' registry and its emoji rotation.
    // Reads the list ("AllTimerUUIDs") at once; resumes nothing (loadPersistedActiveTimers()).
    static std::shared_ptr<FTAdvancedTimersCollection> initWithCommonDeps(const FTCommonDeps& deps);
    ~FTAdvancedTimersCollection();

    // ---- The list ----------------------------------------------------------------------------
    const QStringList& timerUUIDs() const { return timerUUIDs_; }
    int count() const { return int(timerUUIDs_.size()); }
    // The position of `uuid`, or -1.
    int indexOf(const QString& uuid) const { return int(timerUUIDs_.indexOf(uuid)); }
    // The timer's profile (cached by the global store); null for an empty UUID.
    std::shared_ptr<FTUserDefaults> profileForUUID(const QString& uuid) const override;
    // Every change of the list, after it was stored.
    Signal<FTCollectionChange> changeSignal() const { return changes_.signal(); }

    // Reads the list again from "AllTimerUUIDs" (at load and after a backup restore);
    // announces Reloaded. Entries that are not non-empty strings are left out.
    void reloadAllTimers();

    // The resume step of the screen's load, run at most once per process (the shell calls it
    // at launch when the registry has a persisted unexpired timer; the screen's load calls it
    // again and nothing more happens): every timer of persistedTimersToResume() is resumed
    // with cause 3 and attached. Returns the UUIDs resumed now.
    QStringList loadPersistedActiveTimers();

    // ---- Creating and removing --------------------------------------------------------------
    // A new timer at `index` (clamped to the list; none: the end) in the answered timing
    // mode, named "Timer n" with n = count() + 1, the next default emoji, the default face
    // value of the mode. Returns its UUID.
    QString addTimer(FTTimingMode mode, std::optional<int> index = std::nullopt);
    // The same with the caller's name (stored through FTTimerEditingRules::storedName; empty:
    // "Timer n"), face value (none: the mode's default) and emoji (none: the next default;
    // it must be one emoji, else nothing is created and none is returned). The command line's
    // --add-timer.
    std::optional<QString> addTimer(const QString& name, FTTimingMode mode,
                                    std::optional<int64_t> faceValue, std::optional<QString> emoji,
                                    std::optional<int> index = std::nullopt);
    // A copy of the timer's whole profile (emoji, face value, settings) right after it, named
    // "Timer n" with n = count() + 1; its persisted ending time is not copied, so the copy is
    // never resumed as running. None when `uuid` is not listed.
    std::optional<QString> duplicateTimer(const QString& uuid);
    // Removes the timer at `index` (as captured when the confirmation opened): the list entry
    // and its registry pair (the timer stops); its profile stays until the launch clean-up.
    // False when `index` is outside the list now.
    bool deleteTimerAtIndex(int index);
    // The confirmation's title and message for the timer ("Delete the timer named …").
    QString deleteConfirmationTitle() const;
    QString deleteConfirmationMessage(const QString& uuid) const;

    // ---- Moving (arranging mode) ------------------------------------------------------------
    // Moves the timer at `from` to `to` (both inside the list); false otherwise or when equal.
    bool moveTimer(int from, int to);
    // The card's four move buttons: one towards the front or back (nothing at the ends), to
    // the first or the last position. False when nothing moved.
    bool moveFront(const QString& uuid);
    bool moveBack(const QString& uuid);
    bool moveToFirst(const QString& uuid);
    bool moveToLast(const QString& uuid);

    // ---- Editing a card ---------------------------------------------------------------------
    // isEditingAllowed, setName, setEmoji and setTimeFaceValue: FTTimerCardEditing.
    // The editor texts of the running-timer alert.
    static QString editingUnavailableTitle();
    static QString editingUnavailableMessage();

    // ---- Running --------------------------------------------------------------------------
    // Asked before a start when the timer holds a paused state (a duration timer that was
    // stopped): the handler gets 0 (cancel), 1 (resume) or another value (start over). The
    // default answers 1 at once; a screen may install its own question.
    using StartOrResumePrompt =
        std::function<void(const QString& uuid, std::function<void(unsigned)> answer)>;
    void setStartOrResumePrompt(StartOrResumePrompt prompt);
    // The card's start: analytics event 44, the prompt when it applies, then the registry's
    // start (other timers are not touched) and the model attached. Nothing for an unlisted
    // timer. The attached model, or null (cancelled, or not started yet by a later answer).
    std::shared_ptr<FTTimerModel> didTapStart(const QString& uuid);
    // The card's stop: the registry drops the pair (the timer stops, keeping a paused state
    // when more than a second remained) and the model is detached.
    void didTapStop(const QString& uuid);
    // The card's clear: forgets the paused state.
    void didTapClear(const QString& uuid);
    // Starts the first timer named `name` (ignoring case) as a start tap would; none when no
    // timer has that name.
    std::optional<QString> startTimerByName(const QString& name);
    // The timer model attached to the card of `uuid`, or null.
    std::shared_ptr<FTTimerModel> activeTimerForUUID(const QString& uuid) const override;
    // Tells the UUID whenever a model is attached or detached.
    Signal<QString> activeTimerChangeSignal() const { return activeTimerChanges_.signal(); }
    // The first timer of the list whose model counts down (for the full-screen view), or null.
    std::shared_ptr<FTTimerModel> firstCountingDownTimer() const;
    // Stops it if it counts down (null returned), else starts it and returns its model.
    std::shared_ptr<FTTimerModel> pauseOrResume(const QString& uuid);

    const std::shared_ptr<FTActiveTimersController>& activeTimersController() const {
        return registry_;
    }

    explicit FTAdvancedTimersCollection(const FTCommonDeps& deps);

  protected:
    bool listsTimer(const QString& uuid) const override { return indexOf(uuid) >= 0; }

  private:
    // "AllTimerUUIDs" without the entries that are not non-empty strings.
    QStringList storedList() const;
    void storeList();
    void startNow(const QString& uuid, bool resume);
    void attach(const QString& uuid, const std::shared_ptr<FTTimerModel>& model);
    void detach(const QString& uuid);
    QString createProfile(const QString& name, FTTimingMode mode, int64_t faceValue,
                          const QString& emoji);

    const std::shared_ptr<FTUserDefaults> globalUserDefaults_;
    const std::shared_ptr<FTActiveTimersController> registry_;
    const std::shared_ptr<FTDefaultEmojiRotation> emojiRotation_;
    FTAnalytics* const analytics_;
    QStringList timerUUIDs_;
    bool resumedAtLoad_ = false;
    StartOrResumePrompt prompt_;

    struct Attached {
        std::shared_ptr<FTTimerModel> model;
        Subscription countingDown;
    };
    QHash<QString, std::shared_ptr<Attached>> attached_;
    Subject<FTCollectionChange> changes_;
    Subject<QString> activeTimerChanges_;
};

}  // namespace tarnwick
