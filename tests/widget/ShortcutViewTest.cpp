/*
 * Tests how widget views draw, lay out and answer taps by rendering them into images and sampling
 * pixels at computed points. Helpers turn a clock-face angle into a point on a small widget, scale
 * that point by the image's device pixel ratio before reading it, and classify a colour as a red
 * mark. The clock tests build single-shortcut views through singleView. The grid and tap tests
 * build medium hybrid views and use hybridCellRects to find where each cell should be. The last
 * tests cover which families a configuration supports and how family names parse.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numbers>

#include "widget/ShortcutViews.h"

namespace quendle {
namespace {

// A point on the clock face of a small widget: `radius` from the centre, `degrees` clockwise
// from 12 o'clock; device-independent pixels.
QPointF onClockFace(double degrees, double radius) {
    // The centre (79, 79) is half of the 158×158 small widget asserted below. Screen y grows
    // downward, hence -cos: 90° at radius 59 gives (138, 79), and 180° gives (79, 138).
    const QPointF centre(79, 79);
    const double angle = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(std::sin(angle) * radius, -std::cos(angle) * radius);
}

QColor pixel(const QImage& image, const QPointF& point) {
    // Points are device-independent, so they are scaled and truncated to a device pixel: at ratio
    // 2, (138, 79) reads pixel (276, 158).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

bool isRedMark(const QColor& color) {
    // Strong red with low green and blue counts as a mark, which leaves room for antialiased
    // edges.
    return color.red() > 200 && color.green() < 110 && color.blue() < 110;
}

WidgetView singleView(FTSingleShortcutConfigurationIntent intent,
                      WidgetFamily family = WidgetFamily::SystemSmall,
                      Appearance appearance = Appearance::Light) {
    // Defaults to a light small widget with default strings, which every clock test below relies
    // on.
    return WidgetView(intent, family, appearance, ShortcutStrings());
}

TEST(ClockFace, RedMarksStandAtTheirAnglesInsideTheInsetFace) {
    // Marks run from the top of the square inset 16 (radius 63) inwards by their length.
    const struct {
        const char* name;
        std::optional<qint64> duration;
        FTDurationUnit unit;
        // Angles in degrees at which radius 59, four inside the face's edge, must or must not show
        // a mark.
        std::vector<double> redAt;
        std::vector<double> notRedAt;
    } rows[] = {
        {"default five minutes", std::nullopt, FTDurationUnitUnknown, {30}, {150, 0, 180}},
        {"five hours", std::nullopt, FTDurationUnitMinutes, {150}, {30, 0}},
        {"ninety minutes", 90, FTDurationUnitMinutes, {30, 180}, {150, 90}},
    };
    // Each row is repeated at three ratios, so the scaling in pixel() and the size render()
    // returns must agree. For example, 158 × 3 = 474 device pixels a side.
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        for (const auto& row : rows) {
            FTSingleShortcutConfigurationIntent intent;
            // Leaving duration unset while setting only the unit must still move the mark, as the
            // five-hours row expects.
            intent.duration = row.duration;
            intent.timeUnit = row.unit;
            const QImage image = singleView(intent).render(ratio);
            ASSERT_EQ(image.size(), QSize(int(158 * ratio), int(158 * ratio)));
            for (double degrees : row.redAt)
                EXPECT_TRUE(isRedMark(pixel(image, onClockFace(degrees, 59))))
                    << row.name << " at " << degrees << "° ×" << ratio;
            for (double degrees : row.notRedAt)
                EXPECT_FALSE(isRedMark(pixel(image, onClockFace(degrees, 59))))
                    << row.name << " at " << degrees << "° ×" << ratio;
        }
    }
}

TEST(ClockFace, HourTicksAreWiderAtTheQuarters) {
    // At 2× a 2-wide tick covers a pixel 0.75 off its centre line; a 0.5-wide tick does not.
    const QImage image = singleView({}).render(2);
    for (int i = 0; i < 12; ++i) {
        // Ticks every 30°. The quarters (0, 90, 180 and 270, where i % 3 == 0) must come out dark
        // beside their centre line.
        const double degrees = i * 30.0;
        const double angle = degrees * std::numbers::pi / 180.0;
        // (cos, sin) is perpendicular to the radial direction (sin, -cos), so this steps 0.75
        // sideways off the tick. Radius 61 keeps the sample inside the face's radius of 63.
        const QPointF side(std::cos(angle) * 0.75, std::sin(angle) * 0.75);
        const QColor beside = pixel(image, onClockFace(degrees, 61) + side);
        // A lightness below 100 counts as dark ink rather than the face behind it.
        const bool dark = beside.lightness() < 100;
        EXPECT_EQ(dark, i % 3 == 0) << "tick at " << degrees << "°";
    }
}

TEST(ClockFace, GradientRunsToTheButtonColourAndTheCornersStayClear) {
    // The unknown colour is expected to render with the first pair's value, the same as a chosen
    // default.
    for (const auto& [color, expected] :
         std::vector<std::pair<FTWidgetColor, QColor>>{{FTWidgetColorUnknown, QColor(0xFF9500)},
                                                       {FTWidgetColorGreen, QColor(0x34C759)},
                                                       {FTWidgetColorPurple, QColor(0xAF52DE)}}) {
        FTSingleShortcutConfigurationIntent intent;
        intent.color = color;
        const QImage image = singleView(intent).render(1);
        // Beyond the gradient's radius of 100 the colour is the button's own.
        const QColor edge = pixel(image, QPointF(150, 10));
        // Three levels per channel allow for rounding in the gradient and blending.
        EXPECT_NEAR(edge.red(), expected.red(), 3) << color;
        EXPECT_NEAR(edge.green(), expected.green(), 3) << color;
        EXPECT_NEAR(edge.blue(), expected.blue(), 3) << color;
        // The outermost corner pixel must be fully transparent, because the widget's rounded
        // corner cuts it away.
        EXPECT_EQ(pixel(image, QPointF(0.5, 0.5)).alpha(), 0) << "rounded corner";
    }
}

TEST(HybridGrid, NineCellsWithEightBetweenInsideThePadding) {
    // A 3×3 grid: cells[1] sits beside cells[0], and cells[3] sits below it. The inner area of
    // 306×134 minus two gaps of 8 gives cells about 96.67 wide and 39.33 tall.
    const std::vector<QRectF> cells = hybridCellRects(familySize(WidgetFamily::SystemMedium));
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells.front().topLeft(), QPointF(16, 12));
    EXPECT_NEAR(cells.back().right(), 338 - 16, 1e-9);
    EXPECT_NEAR(cells.back().bottom(), 158 - 12, 1e-9);
    EXPECT_NEAR(cells[1].left() - cells[0].right(), 8, 1e-9);
    EXPECT_NEAR(cells[3].top() - cells[0].bottom(), 8, 1e-9);
    for (const QRectF& cell : cells) EXPECT_EQ(cell.size(), cells.front().size());
}

TEST(HybridGrid, CellsAreCapsulesOnTheSecondaryBackgroundInBothAppearances) {
    for (Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const WidgetView view(FTHybridShortcutConfigurationIntent{}, WidgetFamily::SystemMedium,
                              appearance, ShortcutStrings());
        const QImage image = view.render(2);
        const WidgetPalette palette = WidgetPalette::of(appearance);
        const std::vector<QRectF> cells = hybridCellRects(view.size());
        // Left of the text inside the cell, the gap between cells, and the capsule's rounded end.
        EXPECT_EQ(pixel(image, cells[4].center() - QPointF(cells[4].width() / 2 - 16, 0)),
                  palette.secondaryBackground);
        // Four right of the first cell is the middle of the 8-wide gap, where the widget
        // background shows.
        EXPECT_EQ(pixel(image, QPointF(cells[0].right() + 4, cells[0].center().y())),
                  palette.background);
        // Just inside the cell's corner falls outside the capsule's rounded end.
        EXPECT_EQ(pixel(image, cells[0].topLeft() + QPointF(1, 1)), palette.background);
        // Some of the title's pixels are blue.
        bool blue = false;
        // Scanning every 0.5 along the centre line visits each device pixel at ratio 2.
        const QRectF text = cells[8].adjusted(20, 10, -20, -10);
        for (qreal x = text.left(); x < text.right() && !blue; x += 0.5)
            blue = pixel(image, QPointF(x, text.center().y())).blue() > 200 &&
                   pixel(image, QPointF(x, text.center().y())).red() < 100;
        EXPECT_TRUE(blue);
    }
}

TEST(TapTargets, EachHybridCellOpensItsOwnLinkAndTheGapsNone) {
    const WidgetView view(FTHybridShortcutConfigurationIntent{}, WidgetFamily::SystemMedium,
                          Appearance::Light, ShortcutStrings());
    const std::vector<QRectF> cells = hybridCellRects(view.size());
    // Cell links are checked at centres; the gap and the padding corner must give no link.
    EXPECT_EQ(view.urlAt(cells[0].center()), "ovrintalvano://setseconds/30");
    EXPECT_EQ(view.urlAt(cells[8].center()), "ovrintalvano://settargettime/22:0");
    EXPECT_EQ(view.urlAt(QPointF(cells[0].right() + 4, cells[0].center().y())), std::nullopt);
    EXPECT_EQ(view.urlAt(QPointF(5, 5)), std::nullopt);
}

TEST(TapTargets, TheSingleWidgetOpensItsLinkAnywhereAndUnsupportedFamiliesNowhere) {
    FTSingleShortcutConfigurationIntent intent;
    intent.duration = 90;
    intent.timeUnit = FTDurationUnitMinutes;
    // 90 minutes gives 5400 seconds (90 × 60), and any point, even near a corner, opens it.
    EXPECT_EQ(singleView(intent).urlAt(QPointF(3, 150)), "ovrintalvano://setseconds/5400");
    // (36, 36) is the centre of the 72×72 circular widget.
    EXPECT_EQ(singleView(intent, WidgetFamily::AccessoryCircular).urlAt(QPointF(36, 36)),
              "ovrintalvano://setseconds/5400");
    const struct {
        WidgetConfiguration configuration;
        WidgetFamily family;
    } unsupported[] = {
        {FTSingleShortcutConfigurationIntent{}, WidgetFamily::SystemMedium},
        {FTSingleShortcutConfigurationIntent{}, WidgetFamily::AccessoryRectangular},
        {FTHybridShortcutConfigurationIntent{}, WidgetFamily::SystemSmall},
        {FTHybridShortcutConfigurationIntent{}, WidgetFamily::AccessoryCircular},
    };
    // Unsupported pairs still render a non-null image but offer no tap targets.
    for (const auto& row : unsupported) {
        const WidgetView view(row.configuration, row.family, Appearance::Light, ShortcutStrings());
        EXPECT_FALSE(view.supportsFamily()) << familyName(row.family).toStdString();
        EXPECT_TRUE(view.tapTargets().empty()) << familyName(row.family).toStdString();
        EXPECT_FALSE(view.render(1).isNull());
    }
}

TEST(WidgetFamilies, NamesRoundTripWithAndWithoutTheirPrefix) {
    for (const auto& [name, family] : std::vector<std::pair<const char*, WidgetFamily>>{
             {"small", WidgetFamily::SystemSmall},
             {"systemMedium", WidgetFamily::SystemMedium},
             {"circular", WidgetFamily::AccessoryCircular},
             {"accessoryCircular", WidgetFamily::AccessoryCircular},
             {"inline", WidgetFamily::AccessoryInline}}) {
        // Both the short name and the prefixed name parse, and familyName's own output parses back
        // to the same family.
        EXPECT_EQ(familyNamed(QLatin1String(name)), family) << name;
        EXPECT_EQ(familyNamed(familyName(family)), family) << name;
    }
    EXPECT_EQ(familyNamed(QStringLiteral("huge")), std::nullopt);
    // A known suffix with the wrong prefix is rejected, not matched loosely.
    EXPECT_EQ(familyNamed(QStringLiteral("systemCircular")), std::nullopt);
}

}  // namespace
}  // namespace quendle
