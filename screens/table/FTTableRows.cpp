/*
 * Turns described rows into widgets and keeps each row description beside the widget made for it,
 * one list per shown section. Later refreshes, selections and number edits use that list to reach
 * the row's hooks. The free functions fill an FTTableRow for each kind, makeCell() maps a kind to
 * a configured cell, and refresh() reads a row's detail or number into its cell again. build()
 * fills sections_ in the same order as the sections it returns, which is what lets select() turn a
 * (section, row) position into a row. Lookups search sections_ linearly, by object name or by cell
 * pointer.
 */
#include "screens/table/FTTableRows.h"

#include <QLineEdit>

#include "screens/Controls.h"
#include "screens/table/FTIntegerInputTableViewCell.h"
#include "screens/table/FTTableViewCell.h"

namespace tarnwick {

namespace {

// A missing visibility hook counts as shown.
bool shown(const std::function<bool()>& visible) {
    return !visible || visible();
}

// Creates a parentless cell for the row's kind. Only Value and Action cells get the row's action
// as their selection block, so only they respond to a click or to Return.
FTTableViewCell* makeCell(const FTTableRow& row,
                          FTIntegerInputTableViewCellDelegate* numberDelegate) {
    switch (row.kind) {
        case FTTableRowKind::Value: {
            auto* cell = new FTTableViewCell(FTTableViewCellStyle::Value1, row.action);
            cell->setObjectName(row.objectName);
            cell->setTitle(row.title);
            cell->setAccessory(FTCellAccessory::DisclosureIndicator);
            return cell;
        }
        case FTTableRowKind::Switch: {
            auto* cell = new FTTableViewCell(FTTableViewCellStyle::Default);
            cell->setObjectName(row.objectName);
            cell->setTitle(row.title);
            auto* control = new SwitchControl;
            control->setObjectName(row.switchName);
            control->setAccessibleName(cell->title());
            // Without an isOn hook the switch starts off.
            control->setChecked(row.isOn && row.isOn());
            // The cell is the connection's context, so setOn stops being called once the cell is
            // destroyed.
            if (row.setOn) QObject::connect(control, &QAbstractButton::toggled, cell, row.setOn);
            cell->setAccessoryWidget(control);
            return cell;
        }
        case FTTableRowKind::Integer: {
            auto* cell = new FTIntegerInputTableViewCell(row.title, row.tag, numberDelegate);
            cell->setObjectName(row.objectName);
            return cell;
        }
        case FTTableRowKind::Action: {
            auto* cell = new FTTableViewCell(FTTableViewCellStyle::Value1, row.action);
            cell->setObjectName(row.objectName);
            cell->setTitle(row.title);
            cell->setTint(row.tint);
            return cell;
        }
        case FTTableRowKind::Note: {
            auto* cell = new FTTableViewCell(FTTableViewCellStyle::Subtitle);
            cell->setObjectName(row.objectName);
            cell->setTitle(row.title);
            return cell;
        }
    }
    return nullptr;
}

}  // namespace

FTTableRow valueTableRow(const QString& objectName, const QString& title,
                         std::function<QString()> detail, std::function<void()> action) {
    FTTableRow row;
    row.kind = FTTableRowKind::Value;
    row.objectName = objectName;
    row.title = title;
    row.detail = std::move(detail);
    row.action = std::move(action);
    return row;
}

FTTableRow switchTableRow(const QString& objectName, const QString& title,
                          const QString& switchName, std::function<bool()> isOn,
                          std::function<void(bool)> setOn) {
    FTTableRow row;
    row.kind = FTTableRowKind::Switch;
    row.objectName = objectName;
    row.title = title;
    row.switchName = switchName;
    row.isOn = std::move(isOn);
    row.setOn = std::move(setOn);
    return row;
}

FTTableRow integerTableRow(const QString& objectName, const QString& title, int tag,
                           std::function<int64_t()> number,
                           std::function<void(int64_t)> setNumber) {
    FTTableRow row;
    row.kind = FTTableRowKind::Integer;
    row.objectName = objectName;
    row.title = title;
    row.tag = tag;
    row.number = std::move(number);
    row.setNumber = std::move(setNumber);
    return row;
}

FTTableRow actionTableRow(const QString& objectName, const QString& title, FTCellTint tint,
                          std::function<void()> action, std::function<QString()> detail) {
    FTTableRow row;
    row.kind = FTTableRowKind::Action;
    row.objectName = objectName;
    row.title = title;
    row.tint = tint;
    row.action = std::move(action);
    row.detail = std::move(detail);
    return row;
}

FTTableRow noteTableRow(const QString& objectName, const QString& title, const QString& text) {
    FTTableRow row;
    row.kind = FTTableRowKind::Note;
    row.objectName = objectName;
    row.title = title;
    // The note's text is captured by value, so its detail hook does not depend on the caller's
    // string.
    row.detail = [text] { return text; };
    return row;
}

QList<FTTableViewSection> FTTableRows::build(const QList<FTTableRowSection>& sections,
                                             FTIntegerInputTableViewCellDelegate* numberDelegate) {
    // The previous build's rows are forgotten here; their widgets are not deleted by this method.
    sections_.clear();
    QList<FTTableViewSection> result;
    for (const FTTableRowSection& section : sections) {
        if (!shown(section.visible)) continue;
        FTTableViewSection built;
        built.header = section.header;
        QList<Shown> rows;
        for (const FTTableRow& row : section.rows) {
            if (!shown(row.visible)) continue;
            FTTableViewCell* cell = makeCell(row, numberDelegate);
            // The badge is asked only here; no refresh asks it again.
            if (row.badge) cell->setBadgeVisible(row.badge());
            // When several shown rows carry a footer, the last one wins. A hidden row never sets
            // the footer.
            if (!row.sectionFooter.isEmpty()) built.footer = row.sectionFooter;
            built.cells.append(cell);
            rows.append({row, cell});
        }
        // A second pass over the section's rows fills each cell's detail or number through
        // refresh() and then applies enabled. A row without an enabled hook keeps the cell's
        // default state.
        for (const Shown& r : rows) {
            refresh(r);
            if (r.row.enabled) r.cell->setEnabled(r.row.enabled());
        }
        // Exactly one entry is added per shown section, in step with result, so index i refers to
        // the same section in both lists.
        sections_.append(rows);
        result.append(built);
    }
    return result;
}

void FTTableRows::refresh(const Shown& shown) {
    // The QPointer turns null once the widget is deleted, so a row whose cell is gone is skipped.
    if (!shown.cell) return;
    switch (shown.row.kind) {
        case FTTableRowKind::Value:
        case FTTableRowKind::Action:
        case FTTableRowKind::Note:
            if (shown.row.detail) shown.cell->setDetailText(shown.row.detail());
            break;
        case FTTableRowKind::Integer: {
            // The cast holds because makeCell() creates an FTIntegerInputTableViewCell for every
            // Integer row.
            auto* field = static_cast<FTIntegerInputTableViewCell*>(shown.cell.data());
            // The number being typed stays as typed.
            if (shown.row.number && !field->textField()->hasFocus())
                field->setValue(shown.row.number());
            break;
        }
        case FTTableRowKind::Switch:
            // A switch's state is read only at build; refresh does not ask isOn again.
            break;
    }
}

void FTTableRows::select(int section, int row) const {
    // Positions count shown sections and rows only. For example, with two shown sections,
    // select(2, 0) does nothing.
    if (section < 0 || section >= sections_.size()) return;
    const QList<Shown>& rows = sections_.at(section);
    if (row < 0 || row >= rows.size()) return;
    // Copied: the action may rebuild the table.
    const std::function<void()> action = rows.at(row).row.action;
    if (action) action();
}

void FTTableRows::refreshDetails() const {
    for (const auto& rows : sections_)
        for (const Shown& shown : rows) refresh(shown);
}

void FTTableRows::refreshDetail(const QString& objectName) const {
    if (const Shown* shown = find(objectName)) refresh(*shown);
}

void FTTableRows::refreshEnabled() const {
    for (const auto& rows : sections_)
        for (const Shown& shown : rows)
            if (shown.cell && shown.row.enabled) shown.cell->setEnabled(shown.row.enabled());
}

// The cells can outlive this object as child widgets, and focus leaving a field during teardown
// still emits editingFinished. Unhooking the delegate first keeps that signal from reaching it.
FTTableRows::~FTTableRows() {
    for (const auto& rows : sections_)
        for (const Shown& shown : rows)
            if (auto* number = qobject_cast<FTIntegerInputTableViewCell*>(shown.cell.data()))
                number->forgetDelegate();
}

// A cell that was not built by the current build is not found and is ignored.
void FTTableRows::numberEdited(FTIntegerInputTableViewCell* cell, int64_t number) const {
    const Shown* shown = find(cell);
    if (shown && shown->row.setNumber) shown->row.setNumber(number);
}

void FTTableRows::numberEditingFinished(FTIntegerInputTableViewCell* cell) const {
    const Shown* shown = find(cell);
    // After editing, the field shows what the number hook now returns, so a value the hooks
    // changed or refused replaces the typed text.
    if (shown && shown->row.number) cell->setValue(shown->row.number());
}

FTTableViewCell* FTTableRows::cell(const QString& objectName) const {
    const Shown* shown = find(objectName);
    return shown ? shown->cell.data() : nullptr;
}

QString FTTableRows::title(const QString& objectName) const {
    // Rows that are hidden or were never built give an empty title.
    const FTTableViewCell* row = cell(objectName);
    return row ? row->title() : QString();
}

// The first row with a matching name wins, and hidden rows are never found because they are not in
// sections_.
const FTTableRows::Shown* FTTableRows::find(const QString& objectName) const {
    for (const auto& rows : sections_)
        for (const Shown& shown : rows)
            if (shown.row.objectName == objectName) return &shown;
    return nullptr;
}

const FTTableRows::Shown* FTTableRows::find(const FTTableViewCell* cell) const {
    for (const auto& rows : sections_)
        for (const Shown& shown : rows)
            if (cell && shown.cell == cell) return &shown;
    return nullptr;
}

}  // namespace tarnwick
