#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "collections/FTTimerCardEditing.h"
#include "device/FTCommonDeps.h"
#include "screens/NavigationStack.h"
#include "screens/advanced/FTCustomTimerCellView.h"
#include "settings/ReminderTypes.h"

namespace tarnwick {

// What the two collection screens share on screen: the timing-mode question of a new timer,
// the three editors of a card (name, emoji, face value) with the face value's input masks,
// and the "Editing Unavailable" alert. The values are stored through the subclass's
// collection (`cardEditing`), refused while a card's timer runs. Dialogs are window-modal and do not block; their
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

    FTBaseTimersViewController(const FTCommonDeps& commonDeps, std::shared_ptr<FTTimerCardEditing> cardEditing,
                               QWidget* parent = nullptr);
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
    // Whether the card's timer may be edited now (no running timer attached).
    bool isEditingAllowed(FTCustomTimerCellView* cell) const;

    // The screen's background, behind the cards.
    void paintEvent(QPaintEvent* event) override;

    FTCommonDeps commonDeps_;

  private:
    void afterStore(FTCustomTimerCellView* cell, FTEditResult result, QWidget* focusTarget);

    std::shared_ptr<FTTimerCardEditing> cardEditing_;

    QPointer<FTCustomTimerCellView> cellAwaitingEmoji_;
    EmojiPicker emojiPicker_;
};

}  // namespace tarnwick
