#pragma once

#include <QAction>
#include <QHash>
#include <QPointer>
#include <memory>

#include "collections/FTAdvancedTimersCollection.h"
#include "core/Signal.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/advanced/FTBaseTimersViewController.h"
#include "screens/advanced/FTTimerGridView.h"

namespace tarnwick {

// The advanced timers tab: the collection's timers as a grid of cards followed by the "add"
// cell; Edit / Done switch arranging mode (the add cell goes, cards show their move buttons
// and delete, and can be dragged); the full-screen button shows the first counting-down timer.
// Every change goes through the collection (FTAdvancedTimersCollection), which stores the list
// and owns the running timers; this screen only draws and asks. One card per timer, made on
// first need and kept until the timer is deleted or the time format changes.
// Thread: the GUI thread.
class FTCustomTimersViewController final : public FTBaseTimersViewController,
                                           public FTCustomTimerCellViewDelegate,
                                           public FTFullScreenViewControllerDelegate {
    Q_OBJECT
  public:
    // Resumes the timers that were running when the process ended, then shows the list.
    FTCustomTimersViewController(const FTCommonDeps& commonDeps,
                                 std::shared_ptr<FTAdvancedTimersCollection> collection,
                                 QWidget* parent = nullptr);
    ~FTCustomTimersViewController() override;

    const std::shared_ptr<FTAdvancedTimersCollection>& collection() const { return collection_; }
    FTTimerGridView* grid() const { return grid_; }
    FTAddNewItemCell* addCell() const { return addCell_; }
    // The card of `uuid`, made if needed; null for a timer not in the list.
    FTCustomTimerCellView* cardForUUID(const QString& uuid);
    FTCustomTimerCellView* cardAt(int index);
    QAction* editAction() const { return editAction_; }
    QAction* doneAction() const { return doneAction_; }
    QAction* fullScreenAction() const { return fullScreenAction_; }
    bool isArranging() const { return arranging_; }

    // After a backup restore: the list is read again.
    void reloadAllTimers();
    // Forgets every card and draws them again (the time format changed).
    void didChangeTimeFormat(bool use24HourTimeFormat);
    // The add cell: asks the timing mode, then adds a timer at the end.
    void didTapAddInCell();
    void didTapStartArranging();
    void didTapDoneArranging();
    void didTapFullScreen();
    // Intents: starts the first timer of that name; false when there is none.
    bool startTimerByName(const QString& name, bool fullscreen);

    // FTCustomTimerCellViewDelegate
    void didTapMoveToFirstInCell(FTCustomTimerCellView* cell) override;
    void didTapMoveToLastInCell(FTCustomTimerCellView* cell) override;
    void didTapMoveFrontInCell(FTCustomTimerCellView* cell) override;
    void didTapMoveBackInCell(FTCustomTimerCellView* cell) override;
    void didTapDuplicateInCell(FTCustomTimerCellView* cell) override;
    void didTapSettingsInCell(FTCustomTimerCellView* cell) override;
    void didTapStartInCell(FTCustomTimerCellView* cell) override;
    void didTapStopInCell(FTCustomTimerCellView* cell) override;
    void didTapDeleteInCell(FTCustomTimerCellView* cell) override;
    // FTFullScreenViewControllerDelegate: stops a counting-down timer, else starts it again.
    std::shared_ptr<FTTalvanoModel> fullscreenVC(
        FTFullScreenViewController* view,
        const std::shared_ptr<FTTimerModel>& didRequestToPauseOrResumeTimer) override;

    // NavigationPage
    QList<QAction*> leftBarActions() const override { return {fullScreenAction_}; }
    QList<QAction*> rightBarActions() const override { return {editAction_, doneAction_}; }
    void pageDidAppear() override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyChange(const FTCollectionChange& change);
    void syncItems();
    void recolorActions();

    const std::shared_ptr<FTAdvancedTimersCollection> collection_;
    FTTimerGridView* grid_;
    FTAddNewItemCell* addCell_;
    QAction* editAction_;
    QAction* doneAction_;
    QAction* fullScreenAction_;
    QHash<QString, QPointer<FTCustomTimerCellView>> cards_;
    bool arranging_ = false;
    // A timer added or duplicated here gets its "Tap to Edit" hints once its card exists.
    bool hintsForNextInsert_ = false;
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
