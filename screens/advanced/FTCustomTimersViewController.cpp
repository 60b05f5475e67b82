/*
 * Runs the advanced timers screen: a grid of timer cards followed by the add cell, plus the
 * full-screen, Edit and Done actions. Taps on a card reach this class through the delegate methods
 * and are passed on to the collection by the timer's UUID. The collection reports changes through
 * its change signal, and applyChange then calls syncItems, which gives the grid a fresh item list
 * and drops cards whose timers have left the list. Cards are kept in cards_, keyed by UUID, and
 * are made only when first needed by cardForUUID. Add and duplicate raise hintsForNextInsert_
 * around the collection call, so the insert that call announces shows its hints.
 */
#include "screens/advanced/FTCustomTimersViewController.h"

#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "screens/Theme.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "voice/FTTalvanoModel.h"

namespace tarnwick {

namespace {

// The key is read as Latin-1 and the English fallback as UTF-8 before both go to localizedString.
QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

}  // namespace

FTCustomTimersViewController::FTCustomTimersViewController(
    const FTCommonDeps& commonDeps, std::shared_ptr<FTAdvancedTimersCollection> collection,
    QWidget* parent)
    : FTBaseTimersViewController(commonDeps, collection, parent), collection_(std::move(collection)) {
    setObjectName(QStringLiteral("advanced_timers"));
    setWindowTitle(text("AdvancedTimersFullTitle", "Advanced Timers"));

    grid_ = new FTTimerGridView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid_);
    // The add cell is parented to the grid's content widget, the same parent as every card, so the
    // grid can place it among them.
    addCell_ = new FTAddNewItemCell(grid_->content());
    connect(addCell_, &FTAddNewItemCell::didTapAdd, this,
            &FTCustomTimersViewController::didTapAddInCell);
    // A drag in the grid changes nothing by itself: the collection reorders the list, and its
    // change signal then resyncs the grid.
    connect(grid_, &FTTimerGridView::moveRequested, this,
            [this](int from, int to) { collection_->moveTimer(from, to); });

    fullScreenAction_ = new QAction(this);
    fullScreenAction_->setObjectName(QStringLiteral("advanced_full_screen"));
    fullScreenAction_->setText(
        text("A11yFullscreenButtonTitle", "Show remaining time in full screen"));
    fullScreenAction_->setToolTip(fullScreenAction_->text());
    connect(fullScreenAction_, &QAction::triggered, this,
            &FTCustomTimersViewController::didTapFullScreen);
    editAction_ = new QAction(text("EditButton", "Edit"), this);
    editAction_->setObjectName(QStringLiteral("edit_arranging"));
    connect(editAction_, &QAction::triggered, this,
            &FTCustomTimersViewController::didTapStartArranging);
    doneAction_ = new QAction(text("DoneButton", "Done"), this);
    doneAction_->setObjectName(QStringLiteral("done_arranging"));
    doneAction_->setVisible(false);
    connect(doneAction_, &QAction::triggered, this,
            &FTCustomTimersViewController::didTapDoneArranging);
    recolorActions();

    // Each callback checks the guarded pointer first, so it does nothing once the screen has been
    // destroyed.
    QPointer<FTCustomTimersViewController> self(this);
    subscriptions_.add(
        collection_->changeSignal().subscribe([self](const FTCollectionChange& change) {
            if (self) self->applyChange(change);
        }));
    subscriptions_.add(
        collection_->activeTimerChangeSignal().subscribe([self](const QString& uuid) {
            if (!self) return;
            // Only cards that already exist are updated here; a card made later reads its model in
            // cardForUUID.
            if (FTCustomTimerCellView* card = self->cards_.value(uuid))
                card->setActiveTimer(self->collection_->activeTimerForUUID(uuid));
        }));

    // Timers that were running when the process ended run on; their cards show them.
    collection_->loadPersistedActiveTimers();
    // Persisted running timers are loaded before the list, so each card made from it finds its
    // model through activeTimerForUUID.
    reloadAllTimers();
}

FTCustomTimersViewController::~FTCustomTimersViewController() {
    // The subscriptions are dropped first, so no collection callback reaches the screen while its
    // members are being torn down.
    subscriptions_.clear();
}

FTCustomTimerCellView* FTCustomTimersViewController::cardForUUID(const QString& uuid) {
    // A UUID that is not listed gets no card, so a deleted timer's card is never made again.
    if (collection_->indexOf(uuid) < 0) return nullptr;
    // cards_ holds QPointers, so a card that was deleted reads as null here and a new one is made.
    if (FTCustomTimerCellView* card = cards_.value(uuid)) return card;
    auto* card = new FTCustomTimerCellView(commonDeps_, grid_->content());
    card->setTimerUUID(uuid);
    card->setDelegate(this, this);
    // A new card takes the current arranging state and running model, so it matches the cards made
    // before it.
    card->setEditing(arranging_);
    card->setActiveTimer(collection_->activeTimerForUUID(uuid));
    cards_.insert(uuid, card);
    return card;
}

FTCustomTimerCellView* FTCustomTimersViewController::cardAt(int index) {
    // Any index outside 0..count-1 gives null, for example index == count, which is where the add
    // cell sits.
    return index >= 0 && index < collection_->count()
               ? cardForUUID(collection_->timerUUIDs().at(index))
               : nullptr;
}

void FTCustomTimersViewController::syncItems() {
    QList<QWidget*> items;
    for (const QString& uuid : collection_->timerUUIDs()) items.append(cardForUUID(uuid));
    // While arranging, the add cell is both hidden and left out of the items, so it can't be
    // tapped or dragged.
    addCell_->setVisible(!arranging_);
    if (!arranging_) items.append(addCell_);
    grid_->setItems(items);
    // Cards of timers no longer listed go, once the grid has let go of them (a card may be
    // the sender of what brought us here).
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (collection_->indexOf(it.key()) < 0) {
            if (it.value()) it.value()->deleteLater();
            // erase returns the next iterator, which keeps the loop valid while it removes
            // entries.
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
}

void FTCustomTimersViewController::applyChange(const FTCollectionChange& change) {
    syncItems();
    // Only the insert that follows an add or duplicate gets hints. The flag is cleared at once, so
    // a later insert does not show them too.
    if (change.kind == FTCollectionChange::Kind::Inserted && hintsForNextInsert_) {
        hintsForNextInsert_ = false;
        if (FTCustomTimerCellView* card = cards_.value(change.uuid)) card->showHints();
        // change.to is the new timer's position in the grid.
        grid_->ensureItemVisible(change.to);
    }
}

void FTCustomTimersViewController::reloadAllTimers() {
    collection_->reloadAllTimers();
}

void FTCustomTimersViewController::didChangeTimeFormat(bool) {
    // cards_ is emptied before syncItems, so every listed timer gets a new card. The old cards are
    // deleted only after the grid has been given the new ones.
    const auto old = cards_;
    cards_.clear();
    syncItems();
    for (const QPointer<FTCustomTimerCellView>& card : old)
        if (card) card->deleteLater();
}

// Adding -------------------------------------------------------------------------------------

void FTCustomTimersViewController::didTapAddInCell() {
    QPointer<FTCustomTimersViewController> self(this);
    promptForTimingMode(addCell_->addButton(), [self](std::optional<FTTimingMode> mode) {
        // An empty mode means the prompt was dismissed, and nothing is added.
        if (!self || !mode) return;
        // The insert is announced before addTimer returns: the next insert is this one.
        self->hintsForNextInsert_ = true;
        self->collection_->addTimer(*mode);
        // The flag is reset even when addTimer inserted nothing, so a later unrelated insert gets
        // no hints.
        self->hintsForNextInsert_ = false;
    });
}

// Arranging ----------------------------------------------------------------------------------

void FTCustomTimersViewController::didTapStartArranging() {
    arranging_ = true;
    editAction_->setVisible(false);
    doneAction_->setVisible(true);
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->setEditing(true);
    // The syncItems that follows removes the add cell from the grid.
    grid_->setArranging(true);
    syncItems();
}

void FTCustomTimersViewController::didTapDoneArranging() {
    arranging_ = false;
    doneAction_->setVisible(false);
    editAction_->setVisible(true);
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->setEditing(false);
    // The syncItems that follows puts the add cell back at the end.
    grid_->setArranging(false);
    syncItems();
}

void FTCustomTimersViewController::didTapMoveToFirstInCell(FTCustomTimerCellView* cell) {
    // The move and its redraw both go through the collection's change signal; the card itself is
    // not moved here.
    if (cell) collection_->moveToFirst(cell->timerUUID());
}
void FTCustomTimersViewController::didTapMoveToLastInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveToLast(cell->timerUUID());
}
void FTCustomTimersViewController::didTapMoveFrontInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveFront(cell->timerUUID());
}
void FTCustomTimersViewController::didTapMoveBackInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveBack(cell->timerUUID());
}

// Card actions -------------------------------------------------------------------------------

void FTCustomTimersViewController::didTapDuplicateInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    hintsForNextInsert_ = true;
    collection_->duplicateTimer(cell->timerUUID());
    hintsForNextInsert_ = false;
}

void FTCustomTimersViewController::didTapSettingsInCell(FTCustomTimerCellView* cell) {
    auto* stack = NavigationStack::of(this);
    // Settings open only while this screen is the top page and the timer is still listed. A tap
    // that arrives while another page is pushed is ignored.
    if (!cell || !stack || stack->topPage() != this || collection_->indexOf(cell->timerUUID()) < 0)
        return;
    stack->push(new FTTimerSettingsViewController(commonDeps_.globalUserDefaults,
                                                  FTTimerCategoryAdvanced, cell->timerDefaults(),
                                                  cell->timerUUID(), commonDeps_));
}

void FTCustomTimersViewController::didTapStartInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->didTapStart(cell->timerUUID());
}

void FTCustomTimersViewController::didTapStopInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    collection_->didTapStop(cell->timerUUID());
    // The card detaches its model at once instead of waiting for the model to stop.
    cell->setActiveTimer(nullptr);
}

void FTCustomTimersViewController::didTapDeleteInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    const QString uuid = cell->timerUUID();
    // The position is read before the alert opens; an unlisted timer shows no alert.
    const int index = collection_->indexOf(uuid);
    if (index < 0) return;
    QMessageBox* sheet = makeAlert(cell->deleteButton(), collection_->deleteConfirmationTitle(),
                                   collection_->deleteConfirmationMessage(uuid));
    sheet->setObjectName(QStringLiteral("delete_confirmation"));
    QPushButton* remove =
        sheet->addButton(text("DeleteButton", "Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirm_delete"));
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, Theme::colorsFor(this).red);
    remove->setPalette(red);
    QPushButton* cancel = sheet->addButton(text("CancelButton", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel is both the default and the escape button, so Enter or Esc never deletes.
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    QPointer<FTCustomTimersViewController> self(this);
    // The position is the one captured now; the collection refuses it when it left the list.
    connect(sheet, &QMessageBox::buttonClicked, this,
            [self, remove, index](QAbstractButton* button) {
                if (self && button == remove) self->collection_->deleteTimerAtIndex(index);
            });
    // open() shows the alert as window-modal and returns at once; the choice arrives later through
    // buttonClicked.
    sheet->open();
}

// Full screen and intents --------------------------------------------------------------------

void FTCustomTimersViewController::didTapFullScreen() {
    // With no timer counting down, full screen is shown with a null model and the global defaults.
    std::shared_ptr<FTTimerModel> model = collection_->firstCountingDownTimer();
    FTFullScreenViewController::presentFrom(
        this, model, model ? model->userDefaults() : commonDeps_.globalUserDefaults, this, true);
}

std::shared_ptr<FTTalvanoModel> FTCustomTimersViewController::fullscreenVC(
    FTFullScreenViewController*, const std::shared_ptr<FTTimerModel>& timer) {
    if (!timer) return nullptr;
    // When the collection refuses the pause or resume, the full-screen view gets no model.
    if (!collection_->pauseOrResume(timer->UUID())) return nullptr;
    // The cast gives null when the controller's model for this ID is not an FTTalvanoModel.
    return std::dynamic_pointer_cast<FTTalvanoModel>(
        collection_->activeTimersController()->talvanoModelForID(timer->UUID(), false));
}

bool FTCustomTimersViewController::startTimerByName(const QString& name, bool fullscreen) {
    if (!collection_->startTimerByName(name)) return false;
    // The queued call opens full screen only after this intent call has returned to the event
    // loop.
    if (fullscreen)
        QMetaObject::invokeMethod(this, &FTCustomTimersViewController::didTapFullScreen,
                                  Qt::QueuedConnection);
    return true;
}

// Appearance ---------------------------------------------------------------------------------

void FTCustomTimersViewController::pageDidAppear() {
    // Settings pushed from a card may have changed what it shows.
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->reloadProfile();
}

void FTCustomTimersViewController::recolorActions() {
    // The icon is drawn in the theme's blue when it is made, so it is drawn again on each palette
    // change.
    fullScreenAction_->setIcon(makeIcon(IconKind::FullScreen, Theme::colorsFor(this).blue));
}

void FTCustomTimersViewController::changeEvent(QEvent* event) {
    // Palette changes are handled first; the base class still receives every event.
    if (event->type() == QEvent::PaletteChange) recolorActions();
    QWidget::changeEvent(event);
}

}  // namespace tarnwick
