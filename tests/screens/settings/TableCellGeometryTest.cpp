#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "screens/table/FTTableViewCell.h"
#include "screens/table/FTTableViewController.h"

using namespace tarnwick;

namespace {

const QString kLongDetail = QStringLiteral(
    "The backup service at this address did not answer the last three times it was asked, so "
    "the list shows what this computer kept of it. Uploads wait here until it answers again.");

// The rows of `image` inside the column span [left, right) that hold any pixel other than
// the colour of its top-left corner (the cell's background).
int inkedRows(const QImage& image, int left, int right) {
    const QRgb background = image.pixel(image.width() / 2, 1);
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x)
            if (image.pixel(x, y) != background) {
                ++rows;
                break;
            }
    return rows;
}

// A Subtitle row whose detail wraps is laid out by the table as tall as its text: rendered at
// the height the table gave it, its text column shows as many inked pixel rows as the same row
// rendered with room to spare. Checked at the window's default and smallest widths, with what
// narrows the text (a leading image, the disclosure chevron, a widget at the right).
TEST(TableCellGeometry, AWrappedSubtitleShowsItsLastLineAtTheWidthTheTableGivesIt) {
    struct Case {
        const char* name;
        int tableWidth;
        bool leadingImage;
        bool chevron;
        bool accessoryWidget;
    } cases[] = {
        {"plain 400", 400, false, false, false},
        {"plain 320", 320, false, false, false},
        {"image 400", 400, true, false, false},
        {"chevron 320", 320, false, true, false},
        {"image and chevron 320", 320, true, true, false},
        {"accessory widget 400", 400, false, false, true},
        {"accessory widget 320", 320, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto makeCell = [&] {
            auto* cell = new FTTableViewCell(FTTableViewCellStyle::Subtitle);
            cell->setObjectName(QStringLiteral("wrapped"));
            cell->setTitle(QStringLiteral("Backup Service"));
            cell->setDetailText(kLongDetail);
            cell->setSeparatorVisible(false);
            if (c.leadingImage)
                cell->setLeadingImage([](QPainter& p, const QRectF& box, const QColor& tint) { p.fillRect(box, tint); });
            if (c.chevron) cell->setAccessory(FTCellAccessory::DisclosureIndicator);
            if (c.accessoryWidget) {
                auto* label = new QLabel(QStringLiteral("Waiting"));
                label->setFixedWidth(70);
                cell->setAccessoryWidget(label);
            }
            return cell;
        };
        FTTableViewController table;
        FTTableViewSection section;
        FTTableViewCell* cell = makeCell();
        section.cells << cell;
        table.setSections({section});
        table.resize(c.tableWidth, 700);
        table.show();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        ASSERT_GT(cell->width(), 0);

        // The same row with room to spare, outside any layout.
        std::unique_ptr<FTTableViewCell> roomy(makeCell());
        roomy->resize(cell->width(), cell->height() + 200);
        // The text column only: left of whatever sits at the right edge.
        const int textRight = cell->width() - 16 - (c.chevron ? 28 : 0) - (c.accessoryWidget ? 78 : 0);
        const int textLeft = c.leadingImage ? 16 + 36 : 0;
        const QImage laidOut = cell->grab().toImage();
        const QImage withRoom = roomy->grab().toImage();
        EXPECT_GE(cell->height(), 44);
        EXPECT_EQ(inkedRows(laidOut, textLeft, textRight), inkedRows(withRoom, textLeft, textRight))
            << "the table gave the row " << cell->height() << " px at width " << cell->width() << ", it asks for " << cell->heightForWidth(cell->width()) << " (roomy " << roomy->heightForWidth(cell->width()) << ")";
    }
}

}  // namespace
