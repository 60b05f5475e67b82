#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QWidget>
#include <memory>
#include <optional>

#include "screens/emoji/EmojiFont.h"
#include "screens/emoji/logic/EmojiCatalogue.h"

class QAbstractButton;
class QButtonGroup;
class QLineEdit;

namespace tarnwick {

// The catalogue of emoji the picker's font draws (EmojiFontCheck), built on first call and kept
// for the process. Thread: the GUI thread.
std::shared_ptr<const EmojiCatalogue> drawableEmojiCatalogue();

// The emoji of a catalogue shown in the grid: either one category or the matches of a search.
// Display role: the emoji's display form; tool tip and accessible text: its name. Thread: the GUI
// thread.
class EmojiListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EmojiListModel(std::shared_ptr<const EmojiCatalogue> catalogue,
                            QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows these catalogue indices (in this order).
    void setCatalogueIndices(QList<int> indices);
    const QList<int>& catalogueIndices() const { return indices_; }
    // The row showing catalogue entry `catalogueIndex`, or -1.
    int rowOf(int catalogueIndex) const { return int(indices_.indexOf(catalogueIndex)); }
    const EmojiEntry& entryAt(int row) const { return catalogue_->entries().at(indices_.at(row)); }

private:
    std::shared_ptr<const EmojiCatalogue> catalogue_;
    QList<int> indices_;
};

// The grid: Return and Enter activate the current emoji (and are not passed on to a dialog);
// typed text goes to the search field. Thread: the GUI thread.
class EmojiGridView final : public QListView {
    Q_OBJECT
public:
    explicit EmojiGridView(QWidget* parent = nullptr);

Q_SIGNALS:
    void textTyped(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Picks one emoji: a category bar (one button per category, showing its first emoji, named
// by the category's title), a search field (names, live, case-insensitive; while it holds text
// the grid shows the matches of every category) and the grid of 44 × 44 cells. Arrow keys move
// through the grid, Return or a double-click chooses (emojiChosen); Down in the search field
// moves to the grid and Return there chooses the current match. Thread: the GUI thread.
class EmojiPickerWidget final : public QWidget {
    Q_OBJECT
public:
    // Side of a grid cell, in pixels.
    static constexpr int kCellSide = 44;

    explicit EmojiPickerWidget(std::shared_ptr<const EmojiCatalogue> catalogue,
                               QWidget* parent = nullptr);

    // Shows the category of `emoji` with it current and scrolled into view; an empty or unknown
    // emoji shows the first category with its first emoji current.
    void setCurrentEmoji(const QString& emoji);
    // The emoji current in the grid, or none (no match for the search).
    std::optional<QString> currentEmoji() const;

    // Shows one category (clears the search).
    void showCategory(EmojiCategory category);
    std::optional<EmojiCategory> shownCategory() const { return shownCategory_; }

    QLineEdit* searchField() const { return searchField_; }
    EmojiGridView* gridView() const { return grid_; }
    EmojiListModel* model() const { return model_; }
    QAbstractButton* categoryButton(EmojiCategory category) const;

Q_SIGNALS:
    // The user chose `emoji` (Return or a double-click).
    void emojiChosen(const QString& emoji);
    // The current emoji changed (none while a search has no match).
    void currentEmojiChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySearch(const QString& text);
    void setCurrentRow(int row);
    void checkCategoryButton(std::optional<EmojiCategory> category);
    void chooseCurrent();
    void applyColors();

    std::shared_ptr<const EmojiCatalogue> catalogue_;
    QButtonGroup* categoryButtons_;
    QLineEdit* searchField_ = nullptr;
    EmojiGridView* grid_ = nullptr;
    EmojiListModel* model_;
    // The category shown while no search text is typed; none while a search shows matches.
    std::optional<EmojiCategory> shownCategory_;
    EmojiCategory categoryBeforeSearch_ = EmojiCategory::SmileysAndPeople;
};

}  // namespace tarnwick
