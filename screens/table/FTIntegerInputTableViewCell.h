#pragma once

#include <cstdint>

#include "screens/table/FTTableViewCell.h"
#include "screens/WeakDelegate.h"

class QLineEdit;

namespace tarnwick {

class FTIntegerInputTableViewCell;

// Hears the edits of an integer row.
class FTIntegerInputTableViewCellDelegate {
public:
    virtual ~FTIntegerInputTableViewCellDelegate() = default;
    // An accepted edit: the field now reads `willChangeTextFieldValueTo` (0 when empty).
    virtual void cell(FTIntegerInputTableViewCell* cell, int64_t willChangeTextFieldValueTo) = 0;
    // Editing ended (Return, Tab or a click elsewhere).
    virtual void cellDidFinishEditing(FTIntegerInputTableViewCell* cell) = 0;
};

// A row with a title on the left and a small centered number field on the right that takes
// digits only, at most `maximumDigits` of them; a click anywhere on the row starts editing.
// Disabled, title, number and border are drawn in the secondary label colour and the field
// takes no input. The accessible name of the field is the row's title.
// Thread: the GUI thread.
class FTIntegerInputTableViewCell final : public FTTableViewCell {
    Q_OBJECT
public:
    static constexpr int kMaximumDigits = 3;

    FTIntegerInputTableViewCell(const QString& title, int tag, FTIntegerInputTableViewCellDelegate* delegate,
                                QWidget* parent = nullptr);
    // Stops reporting to the delegate: its owner is going away before this cell (a screen's
    // members go before its child widgets, whose focus may still leave this field).
    void forgetDelegate() { delegate_.reset(nullptr); }

    int tag() const { return tag_; }
    QLineEdit* textField() const { return textField_; }
    void setValue(int64_t value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    const int tag_;
    QLineEdit* textField_;
    WeakDelegate<FTIntegerInputTableViewCellDelegate> delegate_;
};

}  // namespace tarnwick
