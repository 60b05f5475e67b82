#pragma once

#include <QString>
#include <memory>

namespace tarnwick {

class FTTimerModel;
class FTUserDefaults;

// Why an edit of a card was not stored.
enum class FTEditResult {
    Stored,
    // A timer model is attached to the card: "Editing is unavailable while the timer is
    // running." is shown instead of the editor.
    RefusedWhileRunning,
    // The value breaks the editor's rules (an emoji that is not one emoji); nothing stored.
    Invalid,
    // The timer is no longer in the list.
    NoSuchTimer,
};

// The three editors of a timer card (name, emoji, face value), stored into the timer's
// profile by the rules of FTTimerEditingRules and refused while a timer model is attached.
// Both timer collections (the advanced timers and the chains) answer which timers they list,
// their running models and their profiles. Thread: the main thread.
class FTTimerCardEditing {
  public:
    virtual ~FTTimerCardEditing() = default;

    // The model attached to the timer's card, or null.
    virtual std::shared_ptr<FTTimerModel> activeTimerForUUID(const QString& uuid) const = 0;
    // The timer's profile in the global store.
    virtual std::shared_ptr<FTUserDefaults> profileForUUID(const QString& uuid) const = 0;

    // Whether the editors may open (no timer model attached).
    bool isEditingAllowed(const QString& uuid) const { return !activeTimerForUUID(uuid); }
    FTEditResult setName(const QString& uuid, const QString& typedName);
    FTEditResult setEmoji(const QString& uuid, const QString& emoji);
    // `fieldText` as the face-value editor holds it; stored as FTTimerEditingRules says for
    // the timer's timing mode.
    FTEditResult setTimeFaceValue(const QString& uuid, const QString& fieldText);

  protected:
    // Whether the collection lists the timer now.
    virtual bool listsTimer(const QString& uuid) const = 0;

  private:
    // NoSuchTimer or RefusedWhileRunning when the edit may not go on, else Stored.
    FTEditResult mayEdit(const QString& uuid) const;
};

}  // namespace tarnwick
