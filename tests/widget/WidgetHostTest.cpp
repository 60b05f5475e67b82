/*
 * Drives the widget host end to end through real windows. A temporary directory holds the stored
 * file, a recording opener captures links instead of opening them, and a recording placement
 * counts placed windows. The fixture builds a host on the store path, starts it and waits until
 * its windows are exposed. Tests then click, drag and open menus with QTest, and read the stored
 * JSON back to check what was kept. Starting a second host in the same test shows what survives a
 * restart. The dialog tests find controls by object name and check the configuration the dialog
 * reports after each edit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QWindow>

#include "tests/support/Eventually.h"
#include "tests/support/RecordingLinkOpener.h"
#include "widget/host/ConfigurationDialog.h"
#include "widget/host/WidgetHost.h"
#include "widget/host/WidgetWindow.h"

namespace quendle {
namespace {

using testing::RecordingDesktopPlacement;
using testing::RecordingLinkOpener;

// Each test gets a fresh temporary directory, so stored widgets never carry over between tests.
// Within one test, a second startHost reads what the first wrote.
class WidgetHostTest : public ::testing::Test {
  protected:
    QString configPath() const {
        // The store sits in a subfolder, which writeConfig creates before writing.
        return directory_.filePath(QStringLiteral("quendle/widgets.json"));
    }

    std::unique_ptr<WidgetHost> startHost() {
        // opener_ and placement_ are shared by every host a test starts, so recordings accumulate;
        // tests clear opened where a check must see only later links.
        auto host = std::make_unique<WidgetHost>(WidgetStore(configPath()), opener_, placement_,
                                                 ShortcutStrings());
        host->start();
        // Waiting for exposure lets the synthetic mouse events below reach windows that are on
        // screen.
        for (WidgetWindow* window : host->windows())
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return host;
    }

    void writeConfig(const QByteArray& contents) {
        QDir().mkpath(QFileInfo(configPath()).absolutePath());
        QFile file(configPath());
        // An ASSERT inside this void helper returns only from the helper, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QJsonArray storedWidgets() const {
        QFile file(configPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // A missing or unparsable file gives an empty array, because a null document yields an
        // empty object.
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("widgets"))
            .toArray();
    }

    QTemporaryDir directory_;
    RecordingLinkOpener opener_;
    RecordingDesktopPlacement placement_;
};

TEST_F(WidgetHostTest, FirstStartShowsOneHybridWidgetWhoseButtonsOpenTheirLinks) {
    auto host = startHost();
    ASSERT_EQ(host->windows().size(), 1u);
    WidgetWindow* window = host->windows().front();
    // With no stored file, the host starts one medium hybrid widget and places it once.
    EXPECT_EQ(placement_.windowsPlaced, 1);
    EXPECT_EQ(window->size(), QSize(338, 158));

    const std::vector<QRectF> cells = hybridCellRects(QSizeF(window->size()));
    const struct {
        QPoint at;
        // A null link means the click must open nothing.
        const char* link;  // none: nothing opens
    } clicks[] = {
        {cells[0].center().toPoint(), "ovrintalvano://setseconds/30"},
        {cells[5].topLeft().toPoint() + QPoint(20, 6), "ovrintalvano://setseconds/300"},
        {cells[8].center().toPoint(), "ovrintalvano://settargettime/22:0"},
        {QPoint(int(cells[0].right()) + 4, int(cells[0].center().y())), nullptr},
        {QPoint(4, 4), nullptr},
    };
    for (const auto& click : clicks) {
        // Cleared per click, so each expectation sees only that click's link.
        opener_.opened.clear();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, click.at);
        EXPECT_EQ(opener_.opened,
                  click.link ? QStringList{QLatin1String(click.link)} : QStringList{})
            << click.at.x() << "," << click.at.y();
    }
}

TEST_F(WidgetHostTest, DraggingMovesTheWidgetOpensNothingAndTheNextStartPutsItBack) {
    QPoint moved;
    {
        auto host = startHost();
        WidgetWindow* window = host->windows().front();
        const QPoint start = window->pos();
        const QPoint grip = hybridCellRects(QSizeF(window->size()))[4].center().toPoint();
        // The pointer moves on the screen; each event's position is local to where the window is
        // then.
        const QPoint gripOnScreen = window->mapToGlobal(grip);
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, grip);
        for (const QPoint step : {QPoint(15, 10), QPoint(30, 20)})
            QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(gripOnScreen + step));
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {},
                            window->mapFromGlobal(gripOnScreen + QPoint(30, 20)));
        // A press that turns into a drag must not open the link of the cell it started on.
        EXPECT_TRUE(opener_.opened.isEmpty());
        moved = window->pos();
        EXPECT_EQ(moved, start + QPoint(30, 20));
        // The new position is stored right away, before the host is destroyed at the end of this
        // block.
        const QJsonObject stored = storedWidgets().at(0).toObject();
        EXPECT_EQ(QPoint(stored.value(QStringLiteral("x")).toInt(),
                         stored.value(QStringLiteral("y")).toInt()),
                  moved);
    }
    // The second host reads the stored x and y and must put the window back there.
    auto again = startHost();
    ASSERT_EQ(again->windows().size(), 1u);
    EXPECT_EQ(again->windows().front()->pos(), moved);
}

TEST_F(WidgetHostTest, AddedAndRemovedWidgetsAreKeptWithTheirConfiguration) {
    writeConfig(
        R"({"widgets": [{"id": "a", "kind": "SingleShortcutWidget", "family": "small", "x": 10, "y": 20,
                                 "configuration": {"duration": 90, "timeUnit": 2, "color": 4}}]})");
    {
        auto host = startHost();
        ASSERT_EQ(host->windows().size(), 1u);
        WidgetWindow* single = host->windows().front();
        // Stored 90 minutes opens 5400 seconds, clicked near the lower-left of the small widget.
        QTest::mouseClick(single->windowHandle(), Qt::LeftButton, {}, QPoint(20, 140));
        EXPECT_EQ(opener_.opened, QStringList{"ovrintalvano://setseconds/5400"});

        const QString compact =
            host->addWidget(WidgetKind::Single, WidgetFamily::AccessoryCircular);
        host->addWidget(WidgetKind::Hybrid, WidgetFamily::SystemMedium);
        host->removeWidget(QStringLiteral("a"));
        // After removing "a", the compact widget comes first, so stored order follows the order in
        // which widgets were added.
        EXPECT_EQ(storedWidgets().size(), 2);
        EXPECT_EQ(storedWidgets().at(0).toObject().value(QStringLiteral("id")).toString(), compact);
    }
    auto again = startHost();
    ASSERT_EQ(again->windows().size(), 2u);
    EXPECT_EQ(again->windows()[0]->size(), QSize(72, 72));
    opener_.opened.clear();
    // The centre of the new compact widget opens 300 seconds, since it was added with no
    // configuration of its own.
    QTest::mouseClick(again->windows()[0]->windowHandle(), Qt::LeftButton, {}, QPoint(36, 36));
    EXPECT_EQ(opener_.opened, QStringList{"ovrintalvano://setseconds/300"});
}

TEST_F(WidgetHostTest, AWidgetsRightClickMenuAddsAndRemovesWidgetsWithoutATray) {
    auto host = startHost();
    ASSERT_EQ(host->windows().size(), 1u);
    WidgetWindow* first = host->windows().front();
    // Chooses an entry of the menu the right click opens, once it is shown.
    std::function<void(QString, int)> choose = [&choose](QString entry, int triesLeft) {
        QTimer::singleShot(10, [&choose, entry, triesLeft] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                if (triesLeft > 0) choose(entry, triesLeft - 1);
                return;
            }
            const QList<QAction*> actions = menu->actions();
            const auto it = std::find_if(actions.begin(), actions.end(),
                                         [&](QAction* a) { return a->text() == entry; });
            ASSERT_NE(it, actions.end()) << entry.toStdString();
            (*it)->trigger();
            // Closing the menu after the trigger keeps it from lingering into the next right
            // click.
            menu->close();
        });
    };
    // Armed before the right click, so the timer is already pending while the menu is showing.
    choose(QStringLiteral("Add “Shortcut” (compact)"), 100);
    // On a button: the right click opens the menu, not the button's link.
    QTest::mouseClick(first->windowHandle(), Qt::RightButton, {},
                      hybridCellRects(QSizeF(first->size()))[0].center().toPoint());
    // eventually polls until the added window appears.
    ASSERT_TRUE(tarnwick::testing::eventually([&] { return host->windows().size() == 2; }));
    EXPECT_EQ(host->windows().back()->size(), QSize(72, 72));

    choose(QStringLiteral("Remove"), 100);
    // Removing from the first window at its padding corner leaves only the compact widget, with
    // one stored entry.
    QTest::mouseClick(first->windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(tarnwick::testing::eventually([&] { return host->windows().size() == 1; }));
    EXPECT_EQ(host->windows().front()->size(), QSize(72, 72));
    EXPECT_EQ(storedWidgets().size(), 1);
    // Neither right click, even the one on a button, may open a link.
    EXPECT_TRUE(opener_.opened.isEmpty());
}

TEST_F(WidgetHostTest, DamagedFileIsMovedAsideAndReportedWithoutWidgets) {
    const struct {
        const char* name;
        QByteArray contents;
        const char* reason;
    } rows[] = {
        {"not JSON", "{\"widgets\": [", "not JSON"},
        {"no list", "[1, 2]", "no \"widgets\" list"},
        {"unknown kind", R"({"widgets": [{"id": "a", "kind": "ClockWidget"}]})", "unknown kind"},
        {"hour 24", R"({"widgets": [{"id": "a", "kind": "SingleShortcutWidget",
                                     "configuration": {"targetTime": {"hour": 24}}}]})",
         "hour must be"},
    };
    // Damaged files within the same second are all kept.
    int damaged = 0;
    for (const auto& row : rows) {
        // Each row rewrites the file, since the previous row's file was moved aside.
        writeConfig(row.contents);
        auto host = startHost();
        ++damaged;
        EXPECT_TRUE(host->windows().empty()) << row.name;
        EXPECT_TRUE(host->lastProblem().contains(QLatin1String("is damaged")))
            << host->lastProblem().toStdString();
        EXPECT_TRUE(host->lastProblem().contains(QLatin1String(row.reason)))
            << host->lastProblem().toStdString();
        const QDir folder(QFileInfo(configPath()).absolutePath());
        const QStringList aside = folder.entryList({QStringLiteral("widgets.json.damaged-*")});
        // Aside files pile up in the same folder, so there must be exactly one per row so far,
        // even when rows run within the same second.
        ASSERT_EQ(aside.size(), damaged) << row.name;
        // At least one aside file must hold this row's exact bytes.
        const bool kept = std::any_of(aside.begin(), aside.end(), [&](const QString& name) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::ReadOnly) && file.readAll() == row.contents;
        });
        EXPECT_TRUE(kept) << row.name;
        // The damaged file is gone from its place, so the next start finds no file there.
        EXPECT_FALSE(QFile::exists(configPath())) << row.name;
    }
}

TEST(ConfigurationDialog, EditsEveryParameterOfTheSingleWidget) {
    FTSingleShortcutConfigurationIntent start;
    start.color = FTWidgetColorGreen;
    ConfigurationDialog dialog(start, WidgetFamily::SystemSmall, ShortcutStrings(),
                               Appearance::Light);
    // Controls are found by object name; a missing one fails the ASSERT before anything is edited.
    auto* type = dialog.findChild<QComboBox*>(QStringLiteral("buttonType"));
    auto* duration = dialog.findChild<QSpinBox*>(QStringLiteral("duration"));
    auto* unit = dialog.findChild<QComboBox*>(QStringLiteral("timeUnit"));
    auto* targetTimeSet = dialog.findChild<QCheckBox*>(QStringLiteral("targetTimeSet"));
    auto* targetTime = dialog.findChild<QTimeEdit*>(QStringLiteral("targetTime"));
    auto* color = dialog.findChild<QComboBox*>(QStringLiteral("color"));
    ASSERT_TRUE(type && duration && unit && targetTimeSet && targetTime && color);

    // Nothing changed: the configuration comes back as it was, unset parameters unset.
    EXPECT_EQ(std::get<FTSingleShortcutConfigurationIntent>(dialog.configuration()), start);

    // Combo indices are set straight from enum values, so the test relies on items following enum
    // order. With hours chosen, the spin box maximum is the longest duration in whole hours.
    unit->setCurrentIndex(FTDurationUnitHours);
    EXPECT_EQ(duration->maximum(), kLongestDurationSeconds / 3600);
    unit->setCurrentIndex(FTDurationUnitMinutes);
    // Switching back to minutes before setting 90 makes both fields differ from start.
    duration->setValue(90);
    FTSingleShortcutConfigurationIntent expected = start;
    expected.duration = 90;
    expected.timeUnit = FTDurationUnitMinutes;
    EXPECT_EQ(std::get<FTSingleShortcutConfigurationIntent>(dialog.configuration()), expected);

    type->setCurrentIndex(FTWidgetButtonTypeTargetTime);
    // The time only counts once its checkbox is set; 9:05 must come back as DateComponents{9, 5}.
    targetTimeSet->setChecked(true);
    targetTime->setTime(QTime(9, 5));
    color->setCurrentIndex(FTWidgetColorRed);
    expected.buttonType = FTWidgetButtonTypeTargetTime;
    expected.targetTime = DateComponents{9, 5};
    expected.color = FTWidgetColorRed;
    EXPECT_EQ(std::get<FTSingleShortcutConfigurationIntent>(dialog.configuration()), expected);
}

TEST(ConfigurationDialog, EditsEachOfTheNineHybridButtons) {
    FTHybridShortcutConfigurationIntent start;
    start.buttons[2].duration = 45;
    ConfigurationDialog dialog(start, WidgetFamily::SystemMedium, ShortcutStrings(),
                               Appearance::Dark);
    for (int k = 1; k <= kHybridButtonCount; ++k) {
        // hybridParameterName numbers buttons from 1, matching names such as "button3Duration".
        ASSERT_TRUE(dialog.findChild<QComboBox*>(hybridParameterName(k, "Type"))) << k;
        ASSERT_TRUE(dialog.findChild<QSpinBox*>(hybridParameterName(k, "Duration"))) << k;
        ASSERT_TRUE(dialog.findChild<QTimeEdit*>(hybridParameterName(k, "TargetTime"))) << k;
    }
    EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("button3Duration"))->value(), 45);
    dialog.findChild<QSpinBox*>(QStringLiteral("button3Duration"))
        ->setValue(-1);  // back to "Default"
    dialog.findChild<QComboBox*>(QStringLiteral("button9Type"))
        ->setCurrentIndex(FTWidgetButtonTypeDuration);
    dialog.findChild<QCheckBox*>(QStringLiteral("button7TargetTimeSet"))->setChecked(true);
    dialog.findChild<QTimeEdit*>(QStringLiteral("button7TargetTime"))->setTime(QTime(7, 30));

    // resolvedButtons counts from 0: buttons[2] is button 3, now back at its default. buttons[6]
    // is button 7 with 7:30, and buttons[8] is button 9, switched to a duration.
    const auto buttons = resolvedButtons(dialog.configuration());
    EXPECT_EQ(buttons[2].url(), "ovrintalvano://setseconds/90");
    EXPECT_EQ(buttons[6].url(), "ovrintalvano://settargettime/7:30");
    EXPECT_EQ(buttons[8].url(), "ovrintalvano://setseconds/3600");
}

}  // namespace
}  // namespace quendle
