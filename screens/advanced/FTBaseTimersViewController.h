#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "device/FTCommonDeps.h"
#include "screens/NavigationStack.h"
#include "screens/advanced/FTCustomTimerCellView.h"
#include "settings/ReminderTypes.h"

namespace tarnwick {

// Why an edit was not stored, as the collection answers it.
enum class FTCardEditOutcome { Stored, RefusedWhileRunning, Invalid, Gone };

// What the two collection screens share on screen: the timing-mode question of a new timer,
// the three editors of a card (name, emoji, face value) with the face value's input masks,
// and the "Editing Unavailable" alert. Where a value is stored is the subclass's: it answers
// the store* hooks through its collection. Dialogs are window-modal and do not block; their
// answers arrive later on the GUI thread and hold the screen weakly.
// Thread: the GUI thread.
class FTBaseTimersViewController : public QWidget,
                                   public NavigationPage,
                                   public FTCustomTimerCellViewTimerEditingDelegate {
    Q_OBJECT
  public:
    // How an emoji is chosen: the current one in, the choice (none: cancelled) out.
    using EmojiPicker =
        std::function<std::optional<QString>(QWidget* parent, const QString& current)>;

    explicit FTBaseTimersViewController(const FTCommonDeps& commonDeps, QWidget* parent = nullptr);
    ~FTBaseTimersViewController() override;

    // Asks "Choose Timing Mode" anchored at `sourceView`; `answer` gets the mode, or none
    // when cancelled.
    void promptForTimingMode(QWidget* sourceView,
                             std::function<void(std::optional<FTTimingMode>)> answer);

    // FTCustomTimerCellViewTimerEditingDelegate: each shows the alert instead while the card
    // has a running timer.
    void startEditingNameForCell(FTCustomTimerCellView* cell) override;
    void startEditingEmojiForCell(FTCustomTimerCellView* cell) override;
    void startEditingTimeForCell(FTCustomTimerCellView* cell) override;
    // The picker's choice for the card that asked.
    void didSelectEmoji(const QString& emoji);

    void showEditingNotAllowedAlert();
    void setEmojiPicker(EmojiPicker picker) { emojiPicker_ = std::move(picker); }
    const FTCommonDeps& commonDeps() const { return commonDeps_; }

  protected:
    // Stores an edited value of the card's timer; the card is reloaded after Stored.
    virtual FTCardEditOutcome storeName(const QString& uuid, const QString& text) = 0;
    virtual FTCardEditOutcome storeEmoji(const QString& uuid, const QString& emoji) = 0;
    virtual FTCardEditOutcome storeTimeFaceValue(const QString& uuid, const QString& fieldText) = 0;
    // Whether the card's timer may be edited now (no running timer attached).
    virtual bool isEditingAllowed(FTCustomTimerCellView* cell) const;

    FTCommonDeps commonDeps_;

  private:
    void afterStore(FTCustomTimerCellView* cell, FTCardEditOutcome outcome, QWidget* focusTarget);

    QPointer<FTCustomTimerCellView> cellAwaitingEmoji_;
    EmojiPicker emojiPicker_;
};

}  // namespace tarnwick
