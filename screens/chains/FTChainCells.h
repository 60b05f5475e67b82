#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>

#include "collections/FTChain.h"
#include "collections/FTTimerChainsCollection.h"
#include "core/RunLoop.h"
#include "screens/WeakDelegate.h"
#include "screens/advanced/FTCustomTimerCellView.h"

namespace tarnwick {

class FTChainTailCell;

// What a chain's tail cell asks of its screen. Each receives the tail cell (which carries
// its chain).
class FTChainTailCellDelegate {
  public:
    virtual ~FTChainTailCellDelegate() = default;
    virtual void didTapAddButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapExportButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapShareButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapImportButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapMoveToTopButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapMoveToBottomButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapDeleteButtonInTailCell(FTChainTailCell* cell) = 0;
    virtual void didTapRepeatButtonInTailCell(FTChainTailCell* cell) = 0;
};

// The link drawn from a chain's card to the next item of its chain: a straight line in a view
// at most 3 points high, else a round-capped curve from the top trailing corner down to the
// bottom leading corner (mirrored right to left). Grey, 1 wide; blue, 3 wide while
// highlighted. Ignores the mouse. Thread: the GUI thread.
class FTChainLinkView final : public QWidget {
    Q_OBJECT
  public:
    explicit FTChainLinkView(QWidget* parent = nullptr);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    // Highlighted now, back to normal after `seconds` on `loop`.
    void highlightForDuration(RunLoop* loop, double seconds);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool highlighted_ = false;
    uint64_t highlightGeneration_ = 0;
};

// Where a card's link goes in a grid with `cellsPerRow` columns: from the panel's trailing
// edge to the next card in the same row, or (when the card ends its row) curving down from
// below the panel to the first column of the next row. `card` is the card's rectangle;
// `itemSpacing` the room between columns, `lineSpacing` between rows. With one column the
// link runs straight down to the next row.
QRect chainLinkRect(const QRect& card, int cellIndex, int cellsPerRow, double itemSpacing,
                    double lineSpacing, bool rightToLeft);

// The cell closing each chain: add, export, share and import as icons in the top half, the
// repeat counter over the repeat image in the bottom half; while editing, "Move Chain To
// Top", "Move Chain To Bottom" and "Delete Chain" instead. The empty slot chain shows add,
// import and its counter (nothing while editing). Thread: the GUI thread.
class FTChainTailCell final : public QWidget {
    Q_OBJECT
  public:
    explicit FTChainTailCell(QWidget* parent = nullptr);

    void setDelegate(FTChainTailCellDelegate* delegate) { delegate_.reset(delegate); }
    void setChain(std::shared_ptr<FTChain> chain) { chain_ = std::move(chain); }
    const std::shared_ptr<FTChain>& chain() const { return chain_; }
    void setEditing(bool editing, bool isLastChain);
    bool isEditing() const { return editing_; }
    // The counter's text ("1 / 2") and what a screen reader says of it.
    void setRepeatText(const QString& text, const QString& accessibilityValue);

    QAbstractButton* addButton() const { return addButton_; }
    QAbstractButton* exportButton() const { return exportButton_; }
    QAbstractButton* shareButton() const { return shareButton_; }
    QAbstractButton* importButton() const { return importButton_; }
    QAbstractButton* repeatButton() const { return repeatButton_; }
    QAbstractButton* moveToTopButton() const { return moveToTopButton_; }
    QAbstractButton* moveToBottomButton() const { return moveToBottomButton_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    QRectF panelRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void relayout();
    void recolor();
    template <class Call>
    void tell(Call call) {
        if (auto* d = delegate_.get()) call(d);
    }

    WeakDelegate<FTChainTailCellDelegate> delegate_;
    std::shared_ptr<FTChain> chain_;
    bool editing_ = false;
    bool isLastChain_ = false;
    FTCardButton* addButton_;
    FTCardButton* exportButton_;
    FTCardButton* shareButton_;
    FTCardButton* importButton_;
    FTCardButton* repeatButton_;
    FTCardButton* moveToTopButton_;
    FTCardButton* moveToBottomButton_;
    FTCardButton* deleteButton_;
};

// Between two chains: a wavy grey line, 16 high, 12 below the top of a 48-high footer.
class FTChainCellFooterView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 48;
    explicit FTChainCellFooterView(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
