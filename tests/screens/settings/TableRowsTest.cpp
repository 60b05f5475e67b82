/*
 * Tests FTTableRows, which turns described row sections into table cells, maps positions among
 * shown rows back to rows, and refreshes cells from the rows' getters. The fixture serves as the
 * number fields' delegate and passes edits to rows.numberEdited and rows.numberEditingFinished, so
 * typing in a field reaches the row's setter. show() builds the sections through rows, puts them
 * in one 390-wide table and shows it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QTest>

#include "screens/table/FTIntegerInputTableViewCell.h"
#include "screens/table/FTTableRows.h"
#include "screens/table/FTTableViewController.h"

using namespace tarnwick;

namespace {

// A table screen over described rows, shown offscreen, forwarding its number fields' edits
// to the rows as the settings screens do.
struct TableRowsTest : ::testing::Test, FTIntegerInputTableViewCellDelegate {
    void cell(FTIntegerInputTableViewCell* cell, int64_t value) override {
        rows.numberEdited(cell, value);
    }
    void cellDidFinishEditing(FTIntegerInputTableViewCell* cell) override {
        rows.numberEditingFinished(cell);
    }

    void show(const QList<FTTableRowSection>& sections) {
        table.setSections(rows.build(sections, this));
        table.resize(390, 800);
        table.show();
        table.activateWindow();
        QApplication::processEvents();
    }
    QStringList shownNames() const {
        QStringList names;
        for (const auto& section : table.sections())
            for (FTTableViewCell* cell : section.cells) names.append(cell->objectName());
        return names;
    }
    // The detail is read from details when asked, giving an empty string for a name with no entry;
    // a tap writes the row's name into *tapped.
    FTTableRow value(const QString& name, QString* tapped) {
        return valueTableRow(
            name, name, [this, name] { return details.value(name); },
            [tapped, name] { *tapped = name; });
    }

    FTTableViewController table;
    FTTableRows rows;
    QHash<QString, QString> details;
};

// A hidden row drops its section footer, and a hidden section drops its rows. Positions count only
// shown rows: with "b" hidden, select(0, 1) reaches "c". select(0, 3) and select(2, 0) fall past
// the shown rows in every case and must tap nothing.
TEST_F(TableRowsTest, HiddenRowsAndSectionsLeaveNoGapInPositionsAndTakeTheirFootersAlong) {
    struct Case {
        bool middleShown;
        bool lastSectionShown;
        QStringList names;
        QStringList footers;
        const char* secondRowTaps;
    } cases[] = {
        {true, true, {"a", "b", "c", "z"}, {"about b"}, "b"},
        {false, true, {"a", "c", "z"}, {}, "c"},
        {true, false, {"a", "b", "c"}, {"about b"}, "b"},
        {false, false, {"a", "c"}, {}, "c"},
    };
    for (const Case& c : cases) {
        QString tapped;
        FTTableRowSection first;
        first.header = "First";
        FTTableRow middle = value("b", &tapped);
        middle.visible = [&c] { return c.middleShown; };
        middle.sectionFooter = "about b";
        first.rows = {value("a", &tapped), middle, value("c", &tapped)};
        FTTableRowSection last;
        last.rows = {value("z", &tapped)};
        last.visible = [&c] { return c.lastSectionShown; };
        show({first, last});

        EXPECT_EQ(shownNames(), c.names) << c.middleShown << c.lastSectionShown;
        EXPECT_EQ(table.footerTexts(), c.footers) << c.middleShown << c.lastSectionShown;
        rows.select(0, 1);
        EXPECT_EQ(tapped, c.secondRowTaps) << "positions count the shown rows";
        tapped.clear();
        rows.select(0, 3);
        rows.select(2, 0);
        EXPECT_EQ(tapped, "") << "a position past the shown rows does nothing";
    }
}

TEST_F(TableRowsTest, AClickOnARowRunsItsActionAndRefreshesReadTheCurrentValues) {
    QString tapped;
    bool enabled = false;
    int64_t stored = 7;
    details["a"] = "first";
    // Integer row with tag 2: the getter reads stored, and the setter stores ten times what it is
    // given, so stored and shown values can be told apart.
    FTTableRow number = integerTableRow(
        "n", "Number", 2, [&stored] { return stored; },
        [&stored](int64_t value) { stored = value * 10; });
    number.enabled = [&enabled] { return enabled; };
    FTTableRowSection section;
    section.rows = {value("a", &tapped), value("b", &tapped), number};
    show({section});

    FTTableViewCell* b = rows.cell("b");
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_EQ(tapped, "b");

    auto* field = static_cast<FTIntegerInputTableViewCell*>(rows.cell("n"));
    EXPECT_EQ(field->tag(), 2);
    EXPECT_EQ(field->textField()->text(), "7");
    EXPECT_FALSE(field->isEnabled()) << "asked at build";
    enabled = true;
    // Asks the enabled callbacks again, so the field picks up the new value.
    rows.refreshEnabled();
    EXPECT_TRUE(field->isEnabled());

    details["a"] = "second";
    details["b"] = "other";
    rows.refreshDetail("a");
    EXPECT_EQ(rows.cell("a")->detailText(), "second");
    EXPECT_EQ(rows.cell("b")->detailText(), "") << "only the named row is read again";

    // An edit reaches the row's setter; the end of editing shows what was stored.
    field->textField()->setFocus();
    // The field holds "7", so typing "4" gives 74, which the setter stores as 740.
    QTest::keyClicks(field->textField(), "4");
    EXPECT_EQ(stored, 740);
    rows.refreshDetails();
    EXPECT_EQ(field->textField()->text(), "74") << "the field being edited keeps what is typed";
    EXPECT_EQ(rows.cell("b")->detailText(), "other");
    // Return ends editing, and the field is then refilled from the getter with 740.
    QTest::keyClick(field->textField(), Qt::Key_Return);
    EXPECT_EQ(field->textField()->text(), "740");
}

}  // namespace
