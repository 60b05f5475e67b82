#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewSection.h"

namespace tarnwick {

class FTIntegerInputTableViewCell;
class FTIntegerInputTableViewCellDelegate;
class FTTableViewCell;

// How a described row looks and what it edits.
enum class FTTableRowKind {
    Value,    // the title, the current value at the right, a disclosure mark; a tap runs `action`
    Switch,   // the title and a switch showing `isOn`; a flip calls `setOn`
    Integer,  // the title and a number field showing `number`; edits call `setNumber`
    Note,     // the title with `detail` wrapped below it; takes no tap
    Action,   // the title in `tint` and `detail` at the right, no mark; a tap runs `action`
};

// One row of a table screen, described as data: the screen lists its rows per section and
// FTTableRows builds the widgets. Every hook is optional; an absent one means "always",
// "nothing" or "no text".
struct FTTableRow {
    FTTableRowKind kind = FTTableRowKind::Value;
    // The row widget's object name; the screen and its tests find the row by it.
    QString objectName;
    QString title;
    // Whether the row exists; asked once, when the table is built.
    std::function<bool()> visible;
    // Value: the value shown, asked at build and at every refresh. Note: its text.
    std::function<QString()> detail;
    // Value: what a tap does.
    std::function<void()> action;
    // Switch: the switch's object name, its state at build and the hook of a flip.
    QString switchName;
    std::function<bool()> isOn;
    std::function<void(bool)> setOn;
    // Integer: the field's tag, the number shown (at build, at every refresh while the field
    // is not being edited, and when editing ends) and the hook of an accepted edit.
    int tag = 0;
    std::function<int64_t()> number;
    std::function<void(int64_t)> setNumber;
    // Whether the row takes input; asked at build and by refreshEnabled().
    std::function<bool()> enabled;
    // Action: the colour of its texts.
    FTCellTint tint = FTCellTint::Blue;
    // Whether the row carries the new-feature dot; asked at build.
    std::function<bool()> badge;
    // The footer the section gets while this row is shown.
    QString sectionFooter;
};

// One section of described rows.
struct FTTableRowSection {
    QString header;
    QList<FTTableRow> rows;
    // Whether the section exists; asked once, when the table is built.
    std::function<bool()> visible;
};

// The rows of each kind, with the hooks every row of that kind needs.
FTTableRow valueTableRow(const QString& objectName, const QString& title,
                         std::function<QString()> detail, std::function<void()> action);
FTTableRow switchTableRow(const QString& objectName, const QString& title,
                          const QString& switchName, std::function<bool()> isOn,
                          std::function<void(bool)> setOn);
FTTableRow integerTableRow(const QString& objectName, const QString& title, int tag,
                           std::function<int64_t()> number, std::function<void(int64_t)> setNumber);
FTTableRow actionTableRow(const QString& objectName, const QString& title, FTCellTint tint,
                          std::function<void()> action, std::function<QString()> detail = {});
FTTableRow noteTableRow(const QString& objectName, const QString& title, const QString& text);

// The rows of one table screen, built from their description and kept with the widgets made
// for them, so that the screen can refresh, enable or select rows by name or by position
// instead of keeping a pointer per row. Hooks run on the screen's behalf: they may capture it.
// Thread: the GUI thread.
class FTTableRows {
  public:
    FTTableRows() = default;
    // The number fields of the rows stop reporting to their delegate, which goes with us.
    ~FTTableRows();
    FTTableRows(const FTTableRows&) = delete;
    FTTableRows& operator=(const FTTableRows&) = delete;

    // Makes the widgets of the shown rows of the shown sections, in order, for
    // FTTableViewController::setSections. Integer rows report their edits to `numberDelegate`,
    // which forwards them to numberEdited / numberEditingFinished.
    QList<FTTableViewSection> build(const QList<FTTableRowSection>& sections,
                                    FTIntegerInputTableViewCellDelegate* numberDelegate);

    // Runs the action of the `row`-th shown row of the `section`-th shown section; nothing when
    // there is no such row or it has no action.
    void select(int section, int row) const;
    // Reads every value row's detail again, and every number field not being edited.
    void refreshDetails() const;
    // Reads the detail (or number) of the row named `objectName` again.
    void refreshDetail(const QString& objectName) const;
    // Asks every row with an `enabled` hook again.
    void refreshEnabled() const;

    // An edit of an integer row's field: hands the number to the row's `setNumber`.
    void numberEdited(FTIntegerInputTableViewCell* cell, int64_t number) const;
    // Editing of an integer row's field ended: the field shows the row's `number` again.
    void numberEditingFinished(FTIntegerInputTableViewCell* cell) const;

    // The widget of the shown row named `objectName`, or null.
    FTTableViewCell* cell(const QString& objectName) const;
    // Its title; empty when the row is not shown.
    QString title(const QString& objectName) const;

  private:
    struct Shown {
        FTTableRow row;
        QPointer<FTTableViewCell> cell;
    };
    static void refresh(const Shown& shown);
    const Shown* find(const QString& objectName) const;
    const Shown* find(const FTTableViewCell* cell) const;

    QList<QList<Shown>> sections_;
};

}  // namespace tarnwick
