/*
 * Builds a choice list's table from values, texts and details. itemSections groups value indices
 * into sections, and reloadData turns each index into a subtitle cell with a checkmark where the
 * value equals the selection. didSelectRowAt stores the new selection, tells the delegate, then
 * redraws when sticky or pops the navigation stack. reloadData runs at construction and on every
 * show, so section settings and the override block set after construction take effect when the
 * list is shown.
 */
#include "screens/FTMultipleChoiceController.h"


namespace tarnwick {

namespace {

// The numeric QVariant types; anything else (strings, invalid values) is compared as text by
// valuesEqual.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

}  // namespace

FTMultipleChoiceController::FTMultipleChoiceController(Style style, const QString& title, const QVariantList& choiceValues,
                                                       const QStringList& choiceTexts, const QStringList& detailTexts,
                                                       const QVariant& selectedValue, bool oneItemPerSection,
                                                       FTMultipleChoiceControllerDelegate* delegate, QWidget* parent)
    : FTTableViewController(style, parent),
      values_(choiceValues),
      texts_(choiceTexts),
      details_(detailTexts),
      oneItemPerSection_(oneItemPerSection),
      selectedValue_(selectedValue),
      delegate_(delegate) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("multiple_choice"));
    reloadData();
}

bool FTMultipleChoiceController::valuesEqual(const QVariant& a, const QVariant& b) {
    // Two numbers compare as doubles when either is a floating type, else as 64-bit integers. So
    // Int 5 equals LongLong 5, and Int 2 equals Double 2.0.
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double || a.typeId() == QMetaType::Float ||
            b.typeId() == QMetaType::Float)
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    // A number never equals a non-number, so the string "5" does not match the number 5. Other
    // values compare by text and validity, so an invalid value does not equal an empty string.
    if (isNumber(a) != isNumber(b)) return false;
    return a.toString() == b.toString() && a.isValid() == b.isValid();
}

QList<FTMultipleChoiceController::ItemSection> FTMultipleChoiceController::itemSections() const {
    QList<ItemSection> result;
    const int count = int(values_.size());
    if (oneItemPerSection_) {
        // One section per value, with that value's detail (empty when missing) as its footer.
        for (int i = 0; i < count; ++i) result.append({{i}, details_.value(i)});
        return result;
    }
    // The list splits only when 0 < firstSectionSize < count. For example, 5 values with size 2
    // give {0,1} and {2,3,4}. Size 0 or 5 gives a single section {0..4} with the first footer.
    const bool split = firstSectionSize > 0 && firstSectionSize < count;
    ItemSection first{{}, footerTextForFirstSection};
    for (int i = 0; i < (split ? firstSectionSize : count); ++i) first.items.append(i);
    result.append(first);
    if (split) {
        ItemSection second{{}, footerTextForSecondSection};
        for (int i = firstSectionSize; i < count; ++i) second.items.append(i);
        result.append(second);
    }
    return result;
}

void FTMultipleChoiceController::reloadData() {
    rows_.clear();
    // rows_ is filled with nulls first and then filled by index, so it stays in value order
    // whatever the section layout.
    for (int i = 0; i < values_.size(); ++i) rows_.append(nullptr);
    QList<FTTableViewSection> tableSections;
    for (const ItemSection& section : itemSections()) {
        FTTableViewSection tableSection;
        tableSection.footer = section.footer;
        for (const int index : section.items) {
            const QVariant value = values_.at(index);
            const QString text = texts_.value(index);
            FTCellAccessory accessory =
                valuesEqual(value, selectedValue_) ? FTCellAccessory::Checkmark : FTCellAccessory::None;
            // With one item per section, the detail is the section's footer instead.
            QString detail = oneItemPerSection_ ? QString() : details_.value(index);
            if (valueToDetailedTextOverrideBlock) {
                const QString override = valueToDetailedTextOverrideBlock(value, accessory);
                // A non-empty override replaces the detail, one equal to the title clears it, and
                // the block may also change the accessory through the reference.
                if (!override.isEmpty()) detail = override == text ? QString() : override;
            }
            // The callback captures the value index, so a click selects values_[index] even after
            // the sections are regrouped.
            auto* row = new FTTableViewCell(FTTableViewCellStyle::Subtitle, [this, index] { didSelectRowAt(index); });
            row->setObjectName(QStringLiteral("choice_%1").arg(index));
            row->setTitle(text);
            row->setDetailText(detail);
            row->setAccessory(accessory);
            tableSection.cells.append(row);
            rows_[index] = row;
        }
        tableSections.append(tableSection);
    }
    setSections(tableSections);
}

void FTMultipleChoiceController::addRightBarAction(QAction* action) {
    action->setParent(this);
    rightBarActions_.append(action);
}

void FTMultipleChoiceController::didSelectRowAt(int index) {
    // Out-of-range indices are ignored. The delegate is skipped when it is gone.
    if (index < 0 || index >= values_.size()) return;
    selectedValue_ = values_.at(index);
    if (auto* delegate = delegate_.get()) delegate->mcc(this, identifier, selectedValue_);
    // A sticky list reloads so that the checkmark moves to the new value.
    if (sticky) {
        reloadData();
        return;
    }
    if (auto* stack = NavigationStack::of(this)) stack->pop();
}

void FTMultipleChoiceController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rows are rebuilt on every show, picking up changes to the settings made since
    // construction.
    reloadData();
}

}  // namespace tarnwick
