/*
 * Builds the emoji picker: a category bar, a search field and a grid view over a list model that
 * shows part of a shared catalogue through a list of indices. showCategory and applySearch are the
 * two ways the model's index list is replaced, and each then makes row 0 current. The grid turns
 * Return into activation and printable keys into search text, while the widget's event filter
 * handles Down and Return in the search field. Activation and Return both emit emojiChosen with
 * the entry's stored form, not its display form. Theme colours are applied at construction and
 * again when the palette changes.
 */
#include "screens/emoji/EmojiPickerWidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Localization.h"
#include "screens/Theme.h"

namespace tarnwick {

namespace {

// Insets around the grid, in pixels.
constexpr int kGridInset = 16;
// The emoji inside a cell and on a category button, in pixels.
constexpr int kCellEmojiPixelSize = 30;
constexpr int kCategoryEmojiPixelSize = 20;

// Draws one emoji centred in its cell, on a rounded highlight when selected.
class EmojiCellDelegate final : public QStyledItemDelegate {
public:
    // The cell font is made once per delegate and also used for every cached layout.
    explicit EmojiCellDelegate(QObject* parent)
        : QStyledItemDelegate(parent), font_(emojiFont(kCellEmojiPixelSize)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Two pixels off each side, so a 44-pixel cell gives a 40 × 40 highlight and neighbouring
        // highlights keep a gap.
        const QRectF cell = QRectF(option.rect).adjusted(2, 2, -2, -2);
        if (option.state & QStyle::State_Selected) {
            QColor highlight = option.palette.color(QPalette::Highlight);
            highlight.setAlphaF(0.3);
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlight);
            painter->drawRoundedRect(cell, 8, 8);
        }
        // The focus ring is drawn over any selection fill, on the same rounded rectangle.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(cell, 8, 8);
        }
        painter->setFont(font_);
        painter->setPen(option.palette.color(QPalette::Text));
        const QStaticText& text = laidOut(index.data(Qt::DisplayRole).toString());
        // Top-left is the cell centre minus half the text size: in a cell from x 0 to 44, text 36
        // wide starts at 22 − 18 = 4.
        painter->drawStaticText(
            QRectF(option.rect).center() - QPointF(text.size().width(), text.size().height()) / 2,
            text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {EmojiPickerWidget::kCellSide, EmojiPickerWidget::kCellSide};
    }

private:
    // Laying out a colour emoji loads its bitmap; each is laid out once.
    const QStaticText& laidOut(const QString& emoji) const {
        // operator[] inserts an empty QStaticText on the first lookup; its empty text marks it as
        // not yet laid out. The cache grows by one entry for each distinct emoji painted.
        QStaticText& text = laidOut_[emoji];
        if (text.text().isEmpty()) {
            text.setText(emoji);
            text.setTextFormat(Qt::PlainText);
            // Prepared once with the cell font, so later paints reuse the layout.
            text.prepare(QTransform(), font_);
        }
        return text;
    }

    QFont font_;
    mutable QHash<QString, QStaticText> laidOut_;
};

}  // namespace

std::shared_ptr<const EmojiCatalogue> drawableEmojiCatalogue() {
    // A function-local static: the font check and catalogue are built on the first call only. The
    // check lives only while the catalogue is built; the lambda uses it during fromUnicodeData and
    // is not kept.
    static const std::shared_ptr<const EmojiCatalogue> catalogue = [] {
        const EmojiFontCheck fontCheck(emojiFont(kCellEmojiPixelSize));
        return EmojiCatalogue::fromUnicodeData(
            [&fontCheck](const QString& emoji) { return fontCheck.draws(emoji); });
    }();
    return catalogue;
}

// EmojiListModel ------------------------------------------------------------------------------

EmojiListModel::EmojiListModel(std::shared_ptr<const EmojiCatalogue> catalogue, QObject* parent)
    : QAbstractListModel(parent), catalogue_(std::move(catalogue)) {}

int EmojiListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(indices_.size());
}

QVariant EmojiListModel::data(const QModelIndex& index, int role) const {
    // A row past the index list gives no data.
    if (!index.isValid() || index.row() >= indices_.size()) return {};
    const EmojiEntry& entry = entryAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            // The display form drops variation selector 16; entryAt(...).emoji keeps the stored
            // form that is emitted on choosing.
            return emojiForDisplay(entry.emoji);
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return entry.name;
        default:
            return {};
    }
}

void EmojiListModel::setCatalogueIndices(QList<int> indices) {
    // A reset drops the view's current index and selection, which is why callers set the current
    // row afterwards.
    beginResetModel();
    indices_ = std::move(indices);
    endResetModel();
}

// EmojiGridView -------------------------------------------------------------------------------

EmojiGridView::EmojiGridView(QWidget* parent) : QListView(parent) {
    // Icon mode with left-to-right wrapping and a fixed grid size lays the emoji out as cells that
    // reflow when the width changes; uniform sizes let the view skip asking each item for its
    // size.
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setGridSize({EmojiPickerWidget::kCellSide, EmojiPickerWidget::kCellSide});
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows wrap to the width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new EmojiCellDelegate(this));
    setAccessibleName(
        localizedString(QStringLiteral("EmojiPickerTitle"), QStringLiteral("Emojis")));
}

void EmojiGridView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return goes through activated, the same path as a double-click, and is accepted so that
        // a surrounding dialog's default button does not also take it.
        if (currentIndex().isValid()) Q_EMIT activated(currentIndex());
        event->accept();
        return;
    }
    const QString text = event->text();
    // Keys with Ctrl, Alt or Meta are left to the base class for shortcuts and navigation.
    const bool plainText =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Only a printable, non-space first character starts a search; arrows, Space and other keys
    // fall through to QListView's navigation.
    if (plainText && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
        Q_EMIT textTyped(text);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// EmojiPickerWidget ---------------------------------------------------------------------------

EmojiPickerWidget::EmojiPickerWidget(std::shared_ptr<const EmojiCatalogue> catalogue,
                                     QWidget* parent)
    : QWidget(parent),
      catalogue_(std::move(catalogue)),
      categoryButtons_(new QButtonGroup(this)),
      model_(new EmojiListModel(catalogue_, this)) {
    // Children are made in the order Tab visits them: the category bar, the search field, the
    // grid.
    auto* categoryBar = new QHBoxLayout;
    categoryBar->setSpacing(2);
    categoryButtons_->setExclusive(true);
    const QFont categoryFont = emojiFont(kCategoryEmojiPixelSize);
    // Each button's id is the category's integer value, so idClicked maps back by a cast.
    for (int i = 0; i < kEmojiCategoryCount; ++i) {
        const auto category = EmojiCategory(i);
        const QList<int>& members = catalogue_->indicesOf(category);
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFont(categoryFont);
        // An empty category gets a blank button, disabled below.
        button->setText(members.isEmpty()
                            ? QString()
                            : emojiForDisplay(catalogue_->entries().at(members.first()).emoji));
        button->setToolTip(EmojiCatalogue::title(category));
        button->setAccessibleName(EmojiCatalogue::title(category));
        button->setFixedSize(44, 36);
        // Reached by Tab also where the desktop tabs through text fields and push buttons only.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setEnabled(!members.isEmpty());
        button->setObjectName(QStringLiteral("emojiCategory%1").arg(i));
        categoryButtons_->addButton(button, i);
        categoryBar->addWidget(button);
    }
    categoryBar->addStretch();
    // Made after the buttons to keep the Tab order of bar, search field, grid.
    searchField_ = new QLineEdit(this);
    grid_ = new EmojiGridView(this);
    connect(categoryButtons_, &QButtonGroup::idClicked, this, [this](int id) {
        showCategory(EmojiCategory(id));
        // Focus goes to the grid so arrow keys move through the newly shown category.
        grid_->setFocus(Qt::OtherFocusReason);
    });

    searchField_->setPlaceholderText(
        localizedString(QStringLiteral("EmojiSearchPlaceholder"), QStringLiteral("Search")));
    searchField_->setAccessibleName(localizedString(QStringLiteral("A11yEmojiSearchField"),
                                                    QStringLiteral("Search emoji by name")));
    searchField_->setClearButtonEnabled(true);
    // The filter sees Down and Return before the line edit does.
    searchField_->installEventFilter(this);
    // Every edit reruns the search; an empty or blank text returns to the earlier category.
    connect(searchField_, &QLineEdit::textChanged, this, &EmojiPickerWidget::applySearch);

    grid_->setModel(model_);
    grid_->setMinimumWidth(8 * kCellSide);
    connect(grid_, &QListView::activated, this, [this](const QModelIndex& index) {
        // The stored form of the entry is emitted, not the display form.
        if (index.isValid()) Q_EMIT emojiChosen(model_->entryAt(index.row()).emoji);
    });
    // The selection model exists only after setModel, so this connection must follow it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Q_EMIT currentEmojiChanged(); });
    connect(grid_, &EmojiGridView::textTyped, this, [this](const QString& text) {
        // Focus moves first and the text is then inserted at the cursor, which triggers
        // textChanged and so applySearch.
        searchField_->setFocus(Qt::OtherFocusReason);
        searchField_->insert(text);
    });

    // The grid sits on its own background with insets on every side.
    auto* gridBackground = new QWidget(this);
    gridBackground->setObjectName(QStringLiteral("emojiGridBackground"));
    gridBackground->setAutoFillBackground(true);
    auto* gridLayout = new QVBoxLayout(gridBackground);
    // Sixteen pixels on the left, top and bottom, eight on the right.
    gridLayout->setContentsMargins(kGridInset, kGridInset, kGridInset - 8, kGridInset);
    gridLayout->addWidget(grid_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(categoryBar);
    layout->addWidget(searchField_);
    layout->addWidget(gridBackground, 1);
    // Focusing the widget focuses the grid.
    setFocusProxy(grid_);
    // applyColors looks up the background by object name, so it must run after that child exists.
    applyColors();
    showCategory(EmojiCategory::SmileysAndPeople);
}

QAbstractButton* EmojiPickerWidget::categoryButton(EmojiCategory category) const {
    return categoryButtons_->button(int(category));
}

void EmojiPickerWidget::setCurrentEmoji(const QString& emoji) {
    // The lookup ignores variation selector 16 and skin tones, so a stored emoji with a tone finds
    // its base entry.
    const std::optional<int> index = catalogue_->indexOf(emoji);
    if (!index) {
        showCategory(EmojiCategory::SmileysAndPeople);
        return;
    }
    showCategory(catalogue_->entries().at(*index).category);
    // The entry's index is in its own category's list, so after showCategory its row is found.
    setCurrentRow(model_->rowOf(*index));
}

std::optional<QString> EmojiPickerWidget::currentEmoji() const {
    const QModelIndex index = grid_->currentIndex();
    if (!index.isValid()) return std::nullopt;
    return model_->entryAt(index.row()).emoji;
}

void EmojiPickerWidget::showCategory(EmojiCategory category) {
    // Cleared with signals blocked, so textChanged does not run applySearch, which would call
    // showCategory again.
    if (!searchField_->text().isEmpty()) {
        const QSignalBlocker blocker(searchField_);
        searchField_->clear();
    }
    shownCategory_ = category;
    // Remembered so that clearing the search returns to this category.
    categoryBeforeSearch_ = category;
    checkCategoryButton(category);
    model_->setCatalogueIndices(catalogue_->indicesOf(category));
    setCurrentRow(0);
}

void EmojiPickerWidget::applySearch(const QString& text) {
    // A query of only spaces counts as empty and restores the category shown before the search.
    if (text.trimmed().isEmpty()) {
        showCategory(categoryBeforeSearch_);
        return;
    }
    // Matches span all categories, so no category counts as shown and no button stays checked.
    shownCategory_.reset();
    checkCategoryButton(std::nullopt);
    model_->setCatalogueIndices(catalogue_->search(text));
    setCurrentRow(0);
}

void EmojiPickerWidget::setCurrentRow(int row) {
    // Out of range, for example row 0 of a search with no match, clears the current index and
    // tells listeners there is none.
    if (row < 0 || row >= model_->rowCount()) {
        grid_->setCurrentIndex(QModelIndex());
        Q_EMIT currentEmojiChanged();
        return;
    }
    const QModelIndex index = model_->index(row);
    grid_->setCurrentIndex(index);
    grid_->scrollTo(
        index, row == 0 ? QAbstractItemView::PositionAtTop : QAbstractItemView::PositionAtCenter);
}

void EmojiPickerWidget::checkCategoryButton(std::optional<EmojiCategory> category) {
    // An exclusive group keeps one button checked; unchecking all needs it non-exclusive.
    categoryButtons_->setExclusive(false);
    for (QAbstractButton* button : categoryButtons_->buttons())
        button->setChecked(category && categoryButtons_->id(button) == int(*category));
    categoryButtons_->setExclusive(true);
}

bool EmojiPickerWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Down hands focus to the grid and is consumed.
        if (key->key() == Qt::Key_Down) {
            grid_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return chooses the current match and is consumed even when there is none, so it goes
            // nowhere else.
            if (const std::optional<QString> emoji = currentEmoji()) Q_EMIT emojiChosen(*emoji);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmojiPickerWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Theme colours are reapplied after a palette change.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

void EmojiPickerWidget::applyColors() {
    const ThemeColors& colors = Theme::colorsFor(this);
    auto* gridBackground = findChild<QWidget*>(QStringLiteral("emojiGridBackground"));
    QPalette background = gridBackground->palette();
    // The inset background and the grid's base get the same colour, so they show as one area; Text
    // and Highlight feed the cell delegate's emoji pen, fill and focus ring.
    background.setColor(QPalette::Window, colors.secondaryBackground);
    gridBackground->setPalette(background);
    QPalette gridPalette = grid_->palette();
    gridPalette.setColor(QPalette::Base, colors.secondaryBackground);
    gridPalette.setColor(QPalette::Text, colors.label);
    gridPalette.setColor(QPalette::Highlight, colors.blue);
    grid_->setPalette(gridPalette);
}

}  // namespace tarnwick
