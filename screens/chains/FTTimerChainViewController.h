#pragma once

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <memory>

#include "collections/FTTimerChainsCollection.h"
#include "core/Signal.h"
#include "screens/FTFullScreenViewController.h"
#include "screens/FTMultipleChoiceController.h"
#include "screens/advanced/FTBaseTimersViewController.h"
#include "screens/chains/FTChainCells.h"
#include "screens/chains/FTChainFileDesk.h"

class QMessageBox;

namespace tarnwick {

// The timer chains tab: one section per chain, its timers as cards linked one to the next and
// a tail cell closing it (add, export, share, import, the repeat counter), a wavy divider
// between chains. Edit / Done switch editing mode (cards show their move buttons and delete,
// tail cells move or delete their chain). Starting a card starts its chain (the chain's other
// timers stop); when a timer ends the next starts after a short gap, its link lit meanwhile.
// Every change goes through the collection (FTTimerChainsCollection); this screen only draws
// and asks. One card per timer, made on first need and kept until the timer leaves the
// chains or the time format changes.
// Thread: the GUI thread.
class FTTimerChainViewController final : public FTBaseTimersViewController,
                                         public FTCustomTimerCellViewDelegate,
                                         public FTChainTailCellDelegate,
                                         public FTFullScreenViewControllerDelegate,
                                         public FTMultipleChoiceControllerDelegate {
    Q_OBJECT
  public:
    // Resumes the chain timers that were running when the process ended, then shows the
    // chains. `fileDesk` answers export, import and share (none: the desktop's dialogs).
    FTTimerChainViewController(const FTCommonDeps& commonDeps,
                               std::shared_ptr<FTTimerChainsCollection> collection,
                               std::shared_ptr<FTChainFileDesk> fileDesk = nullptr,
                               QWidget* parent = nullptr);
    ~FTTimerChainViewController() override;

    const std::shared_ptr<FTTimerChainsCollection>& collection() const { return collection_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The card of `uuid`, made if needed; null for a timer in no chain.
    FTCustomTimerCellView* cardForUUID(const QString& uuid);
    FTCustomTimerCellView* cardAt(int section, int item);
    FTChainTailCell* tailCellAt(int section) const;
    FTChainLinkView* linkViewForUUID(const QString& uuid) const { return links_.value(uuid); }
    QList<FTChainCellFooterView*> footers() const;
    QAction* editAction() const { return editAction_; }
    QAction* doneAction() const { return doneAction_; }
    QAction* fullScreenAction() const { return fullScreenAction_; }
    bool isEditingChains() const { return editing_; }

    // Reads the chains again (at load, after a backup restore) and draws them.
    void reloadAllChains();
    // Forgets every card and draws them again (the time format changed).
    void didChangeTimeFormat(bool use24HourTimeFormat);
    void didTapStartEditing();
    void didTapDoneEditing();
    void didTapFullScreen();
    // Intents: starts the first chain timer of that name as a start tap does (its card is made
    // when it was not drawn yet); then the full-screen view when asked. False when no chain
    // timer has that name.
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
    // FTChainTailCellDelegate
    void didTapAddButtonInTailCell(FTChainTailCell* cell) override;
    void didTapExportButtonInTailCell(FTChainTailCell* cell) override;
    void didTapShareButtonInTailCell(FTChainTailCell* cell) override;
    void didTapImportButtonInTailCell(FTChainTailCell* cell) override;
    void didTapMoveToTopButtonInTailCell(FTChainTailCell* cell) override;
    void didTapMoveToBottomButtonInTailCell(FTChainTailCell* cell) override;
    void didTapDeleteButtonInTailCell(FTChainTailCell* cell) override;
    void didTapRepeatButtonInTailCell(FTChainTailCell* cell) override;
    // FTFullScreenViewControllerDelegate: stops a counting-down timer, else starts it again.
    std::shared_ptr<FTTalvanoModel> fullscreenVC(
        FTFullScreenViewController* view,
        const std::shared_ptr<FTTimerModel>& didRequestToPauseOrResumeTimer) override;
    // FTMultipleChoiceControllerDelegate: the repeat list's choice.
    void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier,
             const QVariant& didChangeTo) override;

    // NavigationPage
    QList<QAction*> leftBarActions() const override { return {fullScreenAction_}; }
    QList<QAction*> rightBarActions() const override { return {editAction_, doneAction_}; }
    void pageDidAppear() override;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyChange(const FTChainsChange& change);
    void syncItems();
    void relayout();
    void reloadTailCells();
    void recolorActions();
    int sectionOfTail(FTChainTailCell* cell) const;
    QMessageBox* makeDeleteSheet(QWidget* anchor, const QString& message,
                                 std::function<void()> onConfirm);

    const std::shared_ptr<FTTimerChainsCollection> collection_;
    const std::shared_ptr<FTChainFileDesk> fileDesk_;
    QScrollArea* scroll_;
    QWidget* content_;
    QAction* editAction_;
    QAction* doneAction_;
    QAction* fullScreenAction_;
    QHash<QString, QPointer<FTCustomTimerCellView>> cards_;
    QHash<QString, QPointer<FTChainLinkView>> links_;
    QList<FTChainTailCell*> tails_;
    QList<FTChainCellFooterView*> footers_;
    // The timer each pending next timer takes over from (the full-screen view follows).
    QHash<QString, QString> handOverFrom_;
    // The chain whose repeat list is open.
    std::weak_ptr<FTChain> repeatListChain_;
    bool editing_ = false;
    SubscriptionBag subscriptions_;
};

}  // namespace tarnwick
