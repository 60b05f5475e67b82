/*
 * Builds the chains screen from widgets placed by hand inside a scroll area, with no layout:
 * cards, link views, tail cells and footers sit in hashes and lists, and relayout sets their
 * geometry. Changes flow one way. Taps call the collection, the collection sends an FTChainsChange
 * through changeSignal, and applyChange rebuilds, refreshes the tail cells, lights a link at a
 * hand-over or updates one card's running timer. Cards and links are keyed by timer UUID and made
 * lazily by cardForUUID, and tail cells match sections by index. Delete, add and repeat callbacks
 * hold the chain weakly and look its section up again when they run, because chains can move or go
 * while a sheet, prompt or list is open.
 */
#include "screens/chains/FTTimerChainViewController.h"

#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "core/Localization.h"
#include "screens/NavigationStack.h"
#include "screens/Theme.h"
#include "screens/advanced/FTTimerEditors.h"
#include "screens/advanced/FTTimerGridView.h"
#include "screens/settings/FTTimerSettingsViewController.h"
#include "voice/FTTalvanoModel.h"

namespace tarnwick {

namespace {

// The vertical gap between card rows inside one chain. It is also passed to chainLinkRect so that
// links span exactly this gap.
constexpr double kLineSpacing = 20;
// The empty margin above the first chain and below the last.
constexpr double kContentInset = 20;

// The key is read as Latin-1 and the English fallback as UTF-8.
QString text(const char* key, const char* english) {
    return localizedString(QString::fromLatin1(key), QString::fromUtf8(english));
}

}  // namespace

FTTimerChainViewController::FTTimerChainViewController(
    const FTCommonDeps& commonDeps, std::shared_ptr<FTTimerChainsCollection> collection,
    std::shared_ptr<FTChainFileDesk> fileDesk, QWidget* parent)
    : FTBaseTimersViewController(commonDeps, collection, parent),
      collection_(std::move(collection)),
      fileDesk_(fileDesk ? std::move(fileDesk) : std::make_shared<FTDesktopChainFileDesk>()) {
    setObjectName(QStringLiteral("timer_chains"));
    setWindowTitle(text("ChainedTimersLongTitle", "Timer Chains"));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("chains_scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: relayout sets the content size itself from the grid, and a resizable scroll
    // area would stretch it over that size.
    scroll_->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("chains_content"));
    scroll_->setWidget(content_);
    scroll_->viewport()->setAutoFillBackground(false);
    // The filter lets eventFilter notice viewport resizes, which resizeEvent misses when only the
    // scroll bar appears.
    scroll_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);

    fullScreenAction_ = new QAction(this);
    fullScreenAction_->setObjectName(QStringLiteral("chains_full_screen"));
    fullScreenAction_->setText(
        text("A11yFullscreenButtonTitle", "Show remaining time in full screen"));
    fullScreenAction_->setToolTip(fullScreenAction_->text());
    connect(fullScreenAction_, &QAction::triggered, this,
            &FTTimerChainViewController::didTapFullScreen);
    editAction_ = new QAction(text("EditButton", "Edit"), this);
    editAction_->setObjectName(QStringLiteral("edit_chains"));
    connect(editAction_, &QAction::triggered, this,
            &FTTimerChainViewController::didTapStartEditing);
    doneAction_ = new QAction(text("DoneButton", "Done"), this);
    doneAction_->setObjectName(QStringLiteral("done_chains"));
    // Edit and Done share the same bar slot, and only one of them is visible at a time.
    doneAction_->setVisible(false);
    connect(doneAction_, &QAction::triggered, this,
            &FTTimerChainViewController::didTapDoneEditing);
    recolorActions();

    // The subscription can outlive this widget, so the callback checks the guard before touching
    // it.
    QPointer<FTTimerChainViewController> self(this);
    subscriptions_.add(collection_->changeSignal().subscribe([self](const FTChainsChange& change) {
        if (self) self->applyChange(change);
    }));

    // Chain timers that were running when the process ended run on; their cards show them.
    collection_->loadPersistedActiveTimers();
    reloadAllChains();
}

FTTimerChainViewController::~FTTimerChainViewController() {
    // Cleared first so that no change notification arrives while the cards and lists are being
    // torn down.
    subscriptions_.clear();
}

// Cells -----------------------------------------------------------------------------------------

FTCustomTimerCellView* FTTimerChainViewController::cardForUUID(const QString& uuid) {
    // A timer in no chain gets no card, not even a cached one. A cached card that has since been
    // deleted reads as null through its QPointer, so a fresh card is made in its place.
    if (!collection_->indexPathOfUUID(uuid)) return nullptr;
    if (FTCustomTimerCellView* card = cards_.value(uuid)) return card;
    auto* card = new FTCustomTimerCellView(commonDeps_, content_);
    card->setTimerUUID(uuid);
    card->setDelegate(this, this);
    // A new card takes on the current editing mode and running timer, so a card made mid-edit or
    // mid-run matches the others.
    card->setEditing(editing_);
    card->setActiveTimer(collection_->activeTimerForUUID(uuid));
    cards_.insert(uuid, card);
    // Every card gets its own link under the same UUID, the last card included, because its link
    // leads to the tail cell.
    auto* link = new FTChainLinkView(content_);
    links_.insert(uuid, link);
    return card;
}

FTCustomTimerCellView* FTTimerChainViewController::cardAt(int section, int item) {
    const auto chain = collection_->chainAtSection(section);
    // Item must index a timer. The tail cell's position, which equals the timer count, and any bad
    // section give null.
    return chain && item >= 0 && item < chain->timerUUIDs.size()
               ? cardForUUID(chain->timerUUIDs.at(item))
               : nullptr;
}

FTChainTailCell* FTTimerChainViewController::tailCellAt(int section) const {
    // Index equals section, because syncItems keeps one tail per chain and reloadTailCells gives
    // each tail the chain at its index.
    return section >= 0 && section < tails_.size() ? tails_.at(section) : nullptr;
}

QList<FTChainCellFooterView*> FTTimerChainViewController::footers() const {
    return footers_;
}

int FTTimerChainViewController::sectionOfTail(FTChainTailCell* cell) const {
    // Negative means the tail has no chain, or its chain is no longer in the collection; callers
    // treat any negative result as "ignore the tap".
    if (!cell || !cell->chain()) return -1;
    return collection_->sectionForChain(cell->chain());
}

// Brings the widgets in line with the collection. It keeps one tail per chain, one footer between
// each pair of chains and a shown card for every chain timer, and drops the cards and links of
// timers that left. It then refreshes the tails and lays everything out.
void FTTimerChainViewController::syncItems() {
    const int chains = collection_->chainCount();
    while (tails_.size() < chains) {
        auto* tail = new FTChainTailCell(content_);
        tail->setDelegate(this);
        tail->show();
        tails_.append(tail);
    }
    while (tails_.size() > chains) {
        FTChainTailCell* gone = tails_.takeLast();
        gone->hide();
        // deleteLater, not delete: the removed tail may be the one whose button tap caused the
        // change and is still on the stack.
        gone->deleteLater();
    }
    // One fewer footer than chains: for example 3 chains give 2 footers. The max keeps zero chains
    // at zero footers rather than -1.
    const int footerCount = std::max(0, chains - 1);
    while (footers_.size() < footerCount) {
        auto* footer = new FTChainCellFooterView(content_);
        footer->show();
        footers_.append(footer);
    }
    while (footers_.size() > footerCount) {
        FTChainCellFooterView* gone = footers_.takeLast();
        gone->hide();
        gone->deleteLater();
    }

    // Children added to an already visible content widget stay hidden until shown, so each card,
    // new or old, is shown here.
    for (const auto& chain : collection_->chains())
        for (const QString& uuid : chain->timerUUIDs) cardForUUID(uuid)->show();
    // Cards of timers no longer in a chain go, once nothing is sending from them.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!collection_->indexPathOfUUID(it.key())) {
            // The QPointer is null when the card was already destroyed, for example after
            // didChangeTimeFormat.
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            // The link goes with its card, so links_ never holds a UUID that cards_ lacks.
            if (FTChainLinkView* link = links_.take(it.key())) link->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    reloadTailCells();
    relayout();
}

// Bounded by both counts, because a TailsChanged change can arrive while tails_ does not yet match
// the chain count.
void FTTimerChainViewController::reloadTailCells() {
    const int chains = collection_->chainCount();
    for (int section = 0; section < chains && section < tails_.size(); ++section) {
        FTChainTailCell* tail = tails_.at(section);
        tail->setChain(collection_->chainAtSection(section));
        // Only the final chain's tail is told it is last, which the tail uses when choosing its
        // editing buttons.
        tail->setEditing(editing_, section == chains - 1);
        tail->setRepeatText(collection_->repeatCounterText(section),
                            collection_->repeatCounterAccessibilityValue(section));
    }
}

// Stacks the chains top to bottom. Each chain fills a grid of its timers plus one slot for the
// tail, and footers sit between the chains. The content widget is then sized to the total height.
void FTTimerChainViewController::relayout() {
    const int width = scroll_->viewport()->width();
    // Supplies the column count, card side, leading inset and column spacing for this width.
    const auto g = FTTimerGridView::geometryForWidth(scroll_->width(), width);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double y = kContentInset;
    const int chains = collection_->chainCount();
    for (int section = 0; section < chains; ++section) {
        const auto chain = collection_->chainAtSection(section);
        const int items = int(chain->timerUUIDs.size()) + 1;
        auto rectOf = [&](int index) {
            // For example, with 3 columns the tail of a 4-timer chain (index 4) lands at row 1,
            // column 1.
            const int column = index % g.columns;
            const int row = index / g.columns;
            double x = g.inset + column * (g.side + g.itemSpacing);
            // Right to left mirrors each slot within the viewport width, so column 0 sits at the
            // right edge.
            if (rtl) x = width - x - g.side;
            return QRectF(x, y + row * (g.side + kLineSpacing), g.side, g.side).toRect();
        };
        for (int item = 0; item < items - 1; ++item) {
            const QString& uuid = chain->timerUUIDs.at(item);
            FTCustomTimerCellView* card = cardForUUID(uuid);
            const QRect cardRect = rectOf(item);
            card->setGeometry(cardRect);
            if (FTChainLinkView* link = links_.value(uuid)) {
                link->setGeometry(
                    chainLinkRect(cardRect, item, g.columns, g.itemSpacing, kLineSpacing, rtl));
                link->show();
                // Raised so the link stays drawn above cards it overlaps, including cards made
                // after it.
                link->raise();
            }
        }
        // Relies on syncItems having sized tails_ and footers_ to the chain count before this
        // runs.
        tails_.at(section)->setGeometry(rectOf(items - 1));
        // Rows are rounded up: 5 items in 3 columns give 2 rows, so the chain is 2·side +
        // 1·kLineSpacing high.
        const int rows = (items + g.columns - 1) / g.columns;
        y += rows * g.side + (rows - 1) * kLineSpacing;
        if (section < chains - 1) {
            footers_.at(section)->setGeometry(
                QRectF(0, y, width, FTChainCellFooterView::kHeight).toRect());
            y += FTChainCellFooterView::kHeight;
        }
    }
    y += kContentInset;
    // The content is at least as tall as the viewport, so a short list still fills the scroll
    // area; ceil keeps the last fractional pixel.
    content_->resize(width, std::max(int(std::ceil(y)), scroll_->viewport()->height()));
}

void FTTimerChainViewController::applyChange(const FTChainsChange& change) {
    switch (change.kind) {
        case FTChainsChange::Kind::Reloaded:
            syncItems();
            break;
        case FTChainsChange::Kind::TailsChanged:
            reloadTailCells();
            break;
        case FTChainsChange::Kind::HandOver:
            // A timer ended: its outgoing link stays lit for the gap before the next starts. The
            // next card is made now, and the pair is recorded so the full-screen view can follow
            // the hand-over.
            if (FTChainLinkView* link = links_.value(change.uuid))
                link->highlightForDuration(commonDeps_.mainLoop, change.gap);
            // The next timer's card exists before it starts.
            cardForUUID(change.nextUUID);
            handOverFrom_.insert(change.nextUUID, change.uuid);
            break;
        case FTChainsChange::Kind::ActiveTimerChanged: {
            // The card is updated in place, or made when a timer with no card yet starts running.
            auto model = collection_->activeTimerForUUID(change.uuid);
            if (FTCustomTimerCellView* card = cards_.value(change.uuid))
                card->setActiveTimer(model);
            else if (model)
                cardForUUID(change.uuid);
            // take() removes the entry whether or not it is used, so each hand-over is followed at
            // most once.
            const QString ended = handOverFrom_.take(change.uuid);
            // The full-screen view showing the ended timer goes on with the next one.
            FTFullScreenViewController* shown = FTFullScreenViewController::presentedBy(this);
            // The full-screen view switches to the new timer only when it is still showing the
            // timer that just ended.
            if (model && shown && !ended.isEmpty() && shown->timerModel() &&
                shown->timerModel()->UUID() == ended)
                shown->setTimerModel(model, collection_->profileForUUID(change.uuid));
            break;
        }
    }
}

void FTTimerChainViewController::reloadAllChains() {
    collection_->reloadAllChains();
}

void FTTimerChainViewController::didChangeTimeFormat(bool) {
    // Copies first and clears the hashes, so syncItems builds every card anew with the new format
    // and its removal loop never sees the old ones.
    const auto oldCards = cards_;
    const auto oldLinks = links_;
    cards_.clear();
    links_.clear();
    syncItems();
    // The old cards are deleted only after the new ones exist. deleteLater covers a card that is
    // still inside an event.
    for (const QPointer<FTCustomTimerCellView>& card : oldCards)
        if (card) card->deleteLater();
    for (const QPointer<FTChainLinkView>& link : oldLinks)
        if (link) link->deleteLater();
}

// Editing mode --------------------------------------------------------------------------------

void FTTimerChainViewController::didTapStartEditing() {
    editing_ = true;
    editAction_->setVisible(false);
    doneAction_->setVisible(true);
    // as_const avoids detaching the shared hash while iterating.
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->setEditing(true);
    // Tails are refreshed so they swap between their normal and editing buttons.
    reloadTailCells();
}

void FTTimerChainViewController::didTapDoneEditing() {
    editing_ = false;
    doneAction_->setVisible(false);
    editAction_->setVisible(true);
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->setEditing(false);
    reloadTailCells();
}

// Card actions ----------------------------------------------------------------------------------

void FTTimerChainViewController::didTapMoveToFirstInCell(FTCustomTimerCellView* cell) {
    // Only forwards the move; the collection's change notification redraws the cards.
    if (cell) collection_->moveToFirst(cell->timerUUID());
}
void FTTimerChainViewController::didTapMoveToLastInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveToLast(cell->timerUUID());
}
void FTTimerChainViewController::didTapMoveFrontInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveFront(cell->timerUUID());
}
void FTTimerChainViewController::didTapMoveBackInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->moveBack(cell->timerUUID());
}

void FTTimerChainViewController::didTapDuplicateInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    // The new card is made at once, so its hints can show before the next layout pass.
    if (const auto uuid = collection_->duplicateTimer(cell->timerUUID()))
        if (FTCustomTimerCellView* card = cardForUUID(*uuid)) card->showHints();
}

void FTTimerChainViewController::didTapSettingsInCell(FTCustomTimerCellView* cell) {
    auto* stack = NavigationStack::of(this);
    // Ignored unless this page is on top, which stops a second tap from pushing two settings
    // pages. A timer that has already left its chain is ignored as well.
    if (!cell || !stack || stack->topPage() != this ||
        !collection_->indexPathOfUUID(cell->timerUUID()))
        return;
    stack->push(new FTTimerSettingsViewController(commonDeps_.globalUserDefaults,
                                                  FTTimerCategoryChained, cell->timerDefaults(),
                                                  cell->timerUUID(), commonDeps_));
}

void FTTimerChainViewController::didTapStartInCell(FTCustomTimerCellView* cell) {
    if (cell) collection_->didTapStart(cell->timerUUID());
}

void FTTimerChainViewController::didTapStopInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    collection_->didTapStop(cell->timerUUID());
    // The card drops its running timer at once instead of waiting for the collection's notice.
    cell->setActiveTimer(nullptr);
}

// Builds a non-blocking confirmation sheet with Cancel as both the default and the Escape button,
// and Delete in the theme's red. onConfirm runs only for Delete, and only while this screen still
// exists.
QMessageBox* FTTimerChainViewController::makeDeleteSheet(QWidget* anchor, const QString& message,
                                                         std::function<void()> onConfirm) {
    QMessageBox* sheet =
        makeAlert(anchor, text("DeleteAlertTitle", "Delete Confirmation"), message);
    sheet->setObjectName(QStringLiteral("delete_confirmation"));
    QPushButton* remove =
        sheet->addButton(text("DeleteButton", "Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirm_delete"));
    QPalette red = remove->palette();
    red.setColor(QPalette::ButtonText, Theme::colorsFor(this).red);
    remove->setPalette(red);
    QPushButton* cancel = sheet->addButton(text("CancelButton", "Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    sheet->setDefaultButton(cancel);
    sheet->setEscapeButton(cancel);
    QPointer<FTTimerChainViewController> self(this);
    connect(sheet, &QMessageBox::buttonClicked, this,
            [self, remove, onConfirm = std::move(onConfirm)](QAbstractButton* button) {
                if (self && button == remove) onConfirm();
            });
    // open() returns at once; the answer comes later through buttonClicked.
    sheet->open();
    return sheet;
}

void FTTimerChainViewController::didTapDeleteInCell(FTCustomTimerCellView* cell) {
    if (!cell) return;
    const auto path = collection_->indexPathOfUUID(cell->timerUUID());
    if (!path) return;
    // The position is the one captured now; the collection refuses it when it left the chain.
    const auto chain = collection_->chainAtSection(path->first);
    const int item = path->second;
    // Held weakly: if the chain is deleted while the sheet is open, confirming does nothing.
    // Otherwise its section is looked up again when the user confirms.
    const std::weak_ptr<FTChain> weakChain = chain;
    auto collection = collection_;
    makeDeleteSheet(cell->deleteButton(), collection_->deleteTimerMessage(cell->timerUUID()),
                    [collection, weakChain, item] {
                        if (auto c = weakChain.lock())
                            collection->deleteTimerAt(collection->sectionForChain(c), item);
                    });
}

// Tail cell actions --------------------------------------------------------------------------------

void FTTimerChainViewController::didTapAddButtonInTailCell(FTChainTailCell* cell) {
    // The mode prompt answers later, so the callback rechecks the screen, the chosen mode and the
    // chain before adding.
    if (sectionOfTail(cell) < 0) return;
    const std::weak_ptr<FTChain> weakChain = cell->chain();
    QPointer<FTTimerChainViewController> self(this);
    promptForTimingMode(cell->addButton(), [self, weakChain](std::optional<FTTimingMode> mode) {
        auto chain = weakChain.lock();
        if (!self || !mode || !chain) return;
        const auto uuid = self->collection_->addTimer(self->collection_->sectionForChain(chain),
                                                      *mode);
        if (!uuid) return;
        if (FTCustomTimerCellView* card = self->cardForUUID(*uuid)) {
            card->showHints();
            const QRect r = card->geometry();
            // The margins are half the card's size around its centre, so the whole new card
            // scrolls into view.
            self->scroll_->ensureVisible(r.center().x(), r.center().y(), r.width() / 2,
                                         r.height() / 2);
        }
    });
}

void FTTimerChainViewController::didTapShareButtonInTailCell(FTChainTailCell* cell) {
    const int section = sectionOfTail(cell);
    if (section < 0) return;
    // The file is written into the share folder first. It is handed over only when writing
    // produced a path.
    if (const auto path = collection_->writeExportFile(section, fileDesk_->shareDirectory()))
        fileDesk_->share(this, *path);
}

void FTTimerChainViewController::didTapExportButtonInTailCell(FTChainTailCell* cell) {
    const int section = sectionOfTail(cell);
    if (section < 0) return;
    // The document is built before the dialog opens. A section with no document gives no dialog.
    const auto document = collection_->documentForSection(section);
    if (!document) return;
    const QString proposed =
        QDir(fileDesk_->exportDirectory()).filePath(collection_->exportFileNameForNow());
    const auto path = fileDesk_->chooseExportPath(this, proposed);
    if (!path) return;
    writeChainDocumentFile(*path, *document);
}

void FTTimerChainViewController::didTapImportButtonInTailCell(FTChainTailCell* cell) {
    if (sectionOfTail(cell) < 0) return;
    const auto path = fileDesk_->chooseImportPath(this);
    if (!path) return;
    // A file that is not a chain document changes nothing; the reason is in the log.
    collection_->importFile(*path);
}

void FTTimerChainViewController::didTapMoveToTopButtonInTailCell(FTChainTailCell* cell) {
    const int section = sectionOfTail(cell);
    // Forwarded only when the tail still maps to a section.
    if (section >= 0) collection_->moveChainToTop(section);
}

void FTTimerChainViewController::didTapMoveToBottomButtonInTailCell(FTChainTailCell* cell) {
    const int section = sectionOfTail(cell);
    if (section >= 0) collection_->moveChainToBottom(section);
}

void FTTimerChainViewController::didTapDeleteButtonInTailCell(FTChainTailCell* cell) {
    if (sectionOfTail(cell) < 0) return;
    // As with a single timer: held weakly and resolved to a section only when the user confirms.
    const std::weak_ptr<FTChain> weakChain = cell->chain();
    auto collection = collection_;
    makeDeleteSheet(cell->deleteButton(), FTTimerChainsCollection::deleteChainMessage(),
                    [collection, weakChain] {
                        if (auto c = weakChain.lock())
                            collection->deleteChainAt(collection->sectionForChain(c));
                    });
}

void FTTimerChainViewController::didTapRepeatButtonInTailCell(FTChainTailCell* cell) {
    auto* stack = NavigationStack::of(this);
    // Pushed only when this page is on top, which prevents a second list from a repeated tap.
    if (sectionOfTail(cell) < 0 || !stack || stack->topPage() != this) return;
    // Remembered so that mcc knows which chain the choice is for, since the list reports only the
    // value.
    repeatListChain_ = cell->chain();
    auto* list = new FTMultipleChoiceController(
        FTTableViewController::Style::InsetGrouped, FTTimerChainsCollection::repeatListTitle(),
        FTTimerChainsCollection::repeatChoiceValues(), FTTimerChainsCollection::repeatChoiceTexts(),
        {}, cell->chain()->repeats(), false, this);
    list->setObjectName(QStringLiteral("chain_repeat_list"));
    list->firstSectionSize = 2;
    stack->push(list);
}

void FTTimerChainViewController::mcc(FTMultipleChoiceController*, int64_t,
                                     const QVariant& value) {
    // A chain deleted while its list was open ignores the choice, and the section is looked up
    // afresh in case the chain moved.
    const auto chain = repeatListChain_.lock();
    if (!chain) return;
    const int section = collection_->sectionForChain(chain);
    if (section >= 0) collection_->setRepeats(section, value.toInt());
}

// Full screen and intents ----------------------------------------------------------------------------

void FTTimerChainViewController::didTapFullScreen() {
    std::shared_ptr<FTTimerModel> model = collection_->firstCountingDownTimer();
    // With no counting-down timer the view opens empty with the global defaults.
    FTFullScreenViewController::presentFrom(
        this, model, model ? model->userDefaults() : commonDeps_.globalUserDefaults, this, true);
}

std::shared_ptr<FTTalvanoModel> FTTimerChainViewController::fullscreenVC(
    FTFullScreenViewController*, const std::shared_ptr<FTTimerModel>& timer) {
    // Only timers drawn on this screen are handled. When the collection refuses to pause or
    // resume, the result is null.
    if (!timer || !cards_.value(timer->UUID())) return nullptr;
    if (!collection_->pauseOrResume(timer->UUID())) return nullptr;
    return std::dynamic_pointer_cast<FTTalvanoModel>(
        commonDeps_.chainTimersController->talvanoModelForID(timer->UUID(), false));
}

bool FTTimerChainViewController::startTimerByName(const QString& name, bool fullscreen) {
    if (!collection_->startTimerByName(name)) return false;
    if (fullscreen)
        QMetaObject::invokeMethod(this, &FTTimerChainViewController::didTapFullScreen,
                                  Qt::QueuedConnection);
    return true;
}

// Appearance -------------------------------------------------------------------------------------------

void FTTimerChainViewController::pageDidAppear() {
    for (const QPointer<FTCustomTimerCellView>& card : std::as_const(cards_))
        if (card) card->reloadProfile();
}

void FTTimerChainViewController::recolorActions() {
    fullScreenAction_->setIcon(makeIcon(IconKind::FullScreen, Theme::colorsFor(this).blue));
}

void FTTimerChainViewController::changeEvent(QEvent* event) {
    // The icon's blue comes from the theme, so a palette change has to redraw it.
    if (event->type() == QEvent::PaletteChange) recolorActions();
    QWidget::changeEvent(event);
}

void FTTimerChainViewController::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, and relayout then reads the new size.
    QWidget::resizeEvent(event);
    relayout();
}

bool FTTimerChainViewController::eventFilter(QObject* watched, QEvent* event) {
    // The viewport narrows when the scroll bar appears: the rows follow.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        content_->width() != scroll_->viewport()->width())
        relayout();
    // The event is always passed on, so the scroll area still handles its own viewport resize.
    return FTBaseTimersViewController::eventFilter(watched, event);
}

}  // namespace tarnwick
