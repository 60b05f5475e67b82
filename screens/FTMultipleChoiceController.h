#pragma once

#include <QAction>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewController.h"
#include "screens/WeakDelegate.h"

namespace tarnwick {

class FTMultipleChoiceController;

// Told when a value is chosen in a choice list.
class FTMultipleChoiceControllerDelegate {
public:
    virtual ~FTMultipleChoiceControllerDelegate() = default;
    // The list `mcc` (with its `identifier`) had `didChangeTo` chosen.
    virtual void mcc(FTMultipleChoiceController* mcc, int64_t valueWithIdentifier, const QVariant& didChangeTo) = 0;
};

// A screen that picks one value from a list: rows with a text and an optional detail below it,
// a checkmark on the selected row, in one or two sections with footers (or one section per
// item, its detail as the footer). A click selects the row's value and tells the delegate;
// then the list goes back (pops its navigation stack) unless it is sticky, in which case it
// stays and redraws. The rows are rebuilt whenever the screen is shown. Values are numbers or
// strings; numbers compare by value. Thread: the GUI thread.
class FTMultipleChoiceController final : public FTTableViewController {
    Q_OBJECT
public:

    // `detailTexts` may be empty or shorter than the values (missing details are empty).
    FTMultipleChoiceController(Style style, const QString& title, const QVariantList& choiceValues,
                               const QStringList& choiceTexts, const QStringList& detailTexts,
                               const QVariant& selectedValue, bool oneItemPerSection,
                               FTMultipleChoiceControllerDelegate* delegate, QWidget* parent = nullptr);

    // Identifies the list to its delegate.
    int64_t identifier = 0;
    // Stays open after a choice.
    bool sticky = false;
    // With 0 < firstSectionSize < the number of values, the first section holds that many.
    int firstSectionSize = 0;
    QString footerTextForFirstSection;
    QString footerTextForSecondSection;
    // Gives a row's detail text and may set its accessory; an empty answer keeps the item's
    // own detail, an answer equal to the row's text shows no detail.
    std::function<QString(const QVariant& value, FTCellAccessory& accessory)> valueToDetailedTextOverrideBlock;
    // Free slots for the caller.
    QPointer<QObject> object;
    QVariant customObject;

    // Bar buttons at the right of the list's navigation bar (a "Try" button); the list owns them.
    void addRightBarAction(QAction* action);
    QList<QAction*> rightBarActions() const override { return rightBarActions_; }

    QVariant selectedValue() const { return selectedValue_; }
    const QVariantList& choiceValues() const { return values_; }
    // Rebuilds the rows from the current values, selection and texts.
    void reloadData() override;
    // Chooses the value of row `index` as a click does.
    void didSelectRowAt(int index);
    // The row widgets, in value order (for accessibility and tests): accessible name the text,
    // description the detail, property "accessory" the FTCellAccessory as a number.
    QList<QWidget*> rowWidgets() const { return rows_; }

    static bool valuesEqual(const QVariant& a, const QVariant& b);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ItemSection {
        QList<int> items;
        QString footer;
    };
    QList<ItemSection> itemSections() const;

    const QVariantList values_;
    const QStringList texts_;
    const QStringList details_;
    const bool oneItemPerSection_;
    QVariant selectedValue_;
    WeakDelegate<FTMultipleChoiceControllerDelegate> delegate_;
    QList<QWidget*> rows_;
    QList<QAction*> rightBarActions_;
};

}  // namespace tarnwick
