#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "screens/table/FTTableViewSection.h"
#include "screens/NavigationStack.h"

class QScrollArea;

namespace tarnwick {

// The base of the table screens: sections of rows on the grouped background, each section a
// rounded box (inset style) or a full-width band (grouped style), with its header above and
// footer below. Subclasses hand over their sections and may compute headers and footers.
// Rows stay the same widgets across reloads; a reload only lays the table out again and
// re-reads headers and footers. Escape on a pushed table goes back (NavigationStack).
// Thread: the GUI thread.
class FTTableViewController : public QWidget, public NavigationPage {
    Q_OBJECT
public:
    enum class Style { Grouped, InsetGrouped };

    explicit FTTableViewController(Style style = Style::InsetGrouped, QWidget* parent = nullptr);

    // Takes the rows of `sections`; rows of the previous sections that are not among them
    // are deleted (later, as one of them may be delivering the click that replaced them).
    void setSections(const QList<FTTableViewSection>& sections);
    const QList<FTTableViewSection>& sections() const { return sections_; }
    // Lays the table out again with the current headers and footers; a subclass that builds
    // its rows from data rebuilds them first.
    virtual void reloadData() { layoutTable(); }

    virtual QString titleForHeaderInSection(int section) const;
    virtual QString titleForFooterInSection(int section) const;

    // The header and footer texts shown, in order (empty ones left out).
    QStringList headerTexts() const { return shownHeaders_; }
    QStringList footerTexts() const { return shownFooters_; }

    // NavigationPage: the first row or control that takes the keyboard gets the focus.
    void pageDidAppear() override;

protected:
    // Places the current sections' rows, headers and footers. When the keyboard focus was in
    // the rows taken away, it stays in the table (on the row or control of the same name,
    // else on the first that takes it) instead of moving on to whatever follows the table.
    void layoutTable();
    void paintEvent(QPaintEvent* event) override;

private:
    void placeRows();
    void focusFirstRow();
    // The object name of what holds the keyboard focus in the rows; none when it is elsewhere.
    std::optional<QString> focusInTable() const;
    void keepFocusInTable(const std::optional<QString>& focusedName);

    const Style style_;
    QScrollArea* scrollArea_;
    QList<FTTableViewSection> sections_;
    QStringList shownHeaders_;
    QStringList shownFooters_;
};

}  // namespace tarnwick
