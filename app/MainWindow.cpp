/*
 * Builds the application window. TabBarController stacks the pages above a bar of checkable
 * buttons, and refresh() keeps each button's checked state and shown icon in step with the
 * selected index. The tab icons are painted into 64-unit pixmaps at double resolution. MainWindow
 * restores and saves its size in its INI settings, turns show, hide and state-change events into
 * one pair of background and foreground signals, and reports its first paint once.
 * ApplicationWindows watches window events across the application and, one queued pass later,
 * recomputes whether any window the main window owns is on screen.
 */
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "screens/Theme.h"

namespace tarnwick {

namespace {

constexpr int kBarHeight = 52;
constexpr int kIconSize = 26;

// The bar's background with a hairline above it, in the palette's colours.
class BarBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ThemeColors& colors = Theme::colorsFor(this);
        painter.fillRect(rect(), colors.background);
        painter.fillRect(QRect(0, 0, width(), 1), colors.separator);
    }
};

}  // namespace

// One tab of the bar: icon over title; the badge over the icon's top right.
class TabBarController::TabButton final : public QAbstractButton {
public:
    explicit TabButton(QWidget* parent) : QAbstractButton(parent) {
        // The buttons are auto-exclusive within the bar, so a click unchecks the others before
        // refresh() sets every state again.
        setCheckable(true);
        setAutoExclusive(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // The icon refresh() picked for the tab's state is painted as given; only the title takes the
    // tint.
    QIcon shownIcon;
    QString badge;

    QSize sizeHint() const override { return {80, kBarHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ThemeColors& colors = Theme::colorsFor(this);
        const QColor tint = isChecked() ? colors.blue : colors.gray;
        // In an 80-pixel button the icon spans x 27 to 52 and y 5 to 30, and the title starts at y
        // 33.
        const QRect iconRect((width() - kIconSize) / 2, 5, kIconSize, kIconSize);
        shownIcon.paint(&painter, iconRect);

        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(tint);
        painter.drawText(QRect(0, iconRect.bottom() + 3, width(), 14), Qt::AlignHCenter | Qt::AlignTop, text());
        if (hasFocus()) {
            painter.setPen(QPen(colors.blue, 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(2, 2, -3, -3));
        }

        if (badge.isEmpty()) return;
        QFont badgeFont = font;
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(badgeFont);
        const int height = 17;
        // The width never drops below the height, so a one-character badge is a circle; longer
        // text widens it into a capsule with 5 pixels on each side.
        const int badgeWidth = std::max(height, metrics.horizontalAdvance(badge) + 10);
        // The badge is anchored 6 pixels left of the icon's right edge and 3 pixels above its top,
        // which is (46, 2) in an 80-pixel button.
        const QRectF capsule(iconRect.right() - 6, iconRect.top() - 3, badgeWidth, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.red);
        painter.drawRoundedRect(capsule, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.setFont(badgeFont);
        painter.drawText(capsule, Qt::AlignCenter, badge);
    }
};

TabBarController::TabBarController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    // A stretch of 1 gives the pages every pixel that the fixed-height bar does not take.
    layout->addWidget(pages_, 1);
    bar_ = new BarBackground(this);
    bar_->setObjectName(QStringLiteral("tab_bar"));
    bar_->setFixedHeight(kBarHeight);
    barLayout_ = new QHBoxLayout(bar_);
    // The 1-pixel top margin keeps the buttons off BarBackground's hairline.
    barLayout_->setContentsMargins(0, 1, 0, 0);
    barLayout_->setSpacing(0);
    layout->addWidget(bar_);
}

int TabBarController::addTab(QWidget* page, const QString& title, const QIcon& icon, const QIcon& selectedIcon,
                             const QString& objectName) {
    auto* button = new TabButton(bar_);
    button->setText(title);
    button->setObjectName(objectName);
    button->setAccessibleName(title);
    button->setToolTip(title);
    barLayout_->addWidget(button);
    pages_->addWidget(page);
    // The index is the tab's position before appending, and the click handler captures it, so it
    // must keep matching the page's place in pages_.
    const int index = int(tabs_.size());
    tabs_.append(Tab{button, icon, selectedIcon});
    connect(button, &QAbstractButton::clicked, this, [this, index] { setCurrentIndex(index); });
    // The first tab moves current_ from -1, so it is selected and currentChanged is sent. Later
    // tabs only need their button's state and icon set.
    if (current_ < 0)
        setCurrentIndex(index);
    else
        refresh();
    return index;
}

void TabBarController::setCurrentIndex(int index) {
    if (index < 0 || index >= count()) return;
    // Selecting the current tab again still refreshes, but sends no signal.
    const bool changed = index != current_;
    current_ = index;
    pages_->setCurrentIndex(index);
    refresh();
    if (changed) Q_EMIT currentChanged(index);
}

QWidget* TabBarController::page(int index) const { return pages_->widget(index); }

QAbstractButton* TabBarController::button(int index) const {
    return index >= 0 && index < count() ? tabs_[index].button : nullptr;
}

void TabBarController::setIcons(int index, const QIcon& icon, const QIcon& selectedIcon) {
    if (index < 0 || index >= count()) return;
    tabs_[index].icon = icon;
    tabs_[index].selectedIcon = selectedIcon;
    refresh();
}

void TabBarController::setBadge(int index, const QString& text) {
    // An unchanged text returns early, so repeated updates cause no repaint.
    if (index < 0 || index >= count() || tabs_[index].button->badge == text) return;
    tabs_[index].button->badge = text;
    tabs_[index].button->setAccessibleDescription(text);
    tabs_[index].button->update();
}

QString TabBarController::badge(int index) const {
    return index >= 0 && index < count() ? tabs_[index].button->badge : QString();
}

void TabBarController::refresh() {
    for (int i = 0; i < count(); ++i) {
        Tab& tab = tabs_[i];
        tab.button->setChecked(i == current_);
        // Only the selected tab shows its selected icon; every other tab shows its plain one.
        tab.button->shownIcon = i == current_ ? tab.selectedIcon : tab.icon;
        tab.button->update();
    }
}

namespace {

// A tab icon in a 64-unit box, drawn by `draw` at twice the resolution for sharp edges on
// high-density screens.
QIcon tabIcon(const std::function<void(QPainter&)>& draw) {
    // The pixmap is 128 pixels at ratio 2, so the drawing code works in 64 logical units.
    QPixmap pixmap(QSize(64, 64) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

// `symbol` in a circle: filled, the symbol is cut out of a disc; outlined, it stands inside a ring.
QIcon symbolInCircleIcon(const QPainterPath& symbol, bool filled, const QColor& tint) {
    return tabIcon([&](QPainter& painter) {
        const QRectF circle(4, 4, 56, 56);
        if (filled) {
            QPainterPath disc;
            disc.addEllipse(circle);
            // Subtracting leaves the symbol transparent, so whatever lies behind shows through the
            // cut.
            painter.fillPath(disc.subtracted(symbol), tint);
        } else {
            painter.setPen(QPen(tint, 4));
            painter.drawEllipse(circle);
            painter.fillPath(symbol, tint);
        }
    });
}

}  // namespace

QIcon boltCircleIcon(bool filled, const QColor& tint) {
    // A bolt from the top right down to the bottom left, with the step.
    QPainterPath bolt;
    bolt.moveTo(36, 12);
    bolt.lineTo(20, 36);
    bolt.lineTo(31, 36);
    bolt.lineTo(27, 52);
    bolt.lineTo(44, 27);
    bolt.lineTo(33, 27);
    bolt.closeSubpath();
    return symbolInCircleIcon(bolt, filled, tint);
}

QIcon cardGridIcon(bool filled, const QColor& tint) {
    return tabIcon([&](QPainter& painter) {
        painter.setPen(filled ? Qt::NoPen : QPen(tint, 4));
        painter.setBrush(filled ? QBrush(tint) : QBrush(Qt::NoBrush));
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                painter.drawRoundedRect(QRectF(8 + column * 26, 8 + row * 26, 22, 22), 6, 6);
    });
}

QIcon linkCircleIcon(bool filled, const QColor& tint) {
    // Two rounded links crossing the circle's middle on the diagonal, as outlines.
    QPainterPath links;
    for (const QPointF& centre : {QPointF(25, 39), QPointF(39, 25)}) {
        QPainterPath link;
        link.addRoundedRect(QRectF(-13, -6.5, 26, 13), 6.5, 6.5);
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        // The turn is applied before the move, so each link rotates about its own centre and is
        // then placed at its point on the diagonal.
        turn.rotate(-45);
        links.addPath(turn.map(link));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(4.5);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The stroke turns each outline into a solid band 4.5 wide, which the circle can then cut out
    // or fill like any shape.
    return symbolInCircleIcon(stroker.createStroke(links), filled, tint);
}

MainWindow::MainWindow(const QString& sizeSettingsPath, QWidget* parent)
    : QWidget(parent), sizeSettings_(sizeSettingsPath, QSettings::IniFormat) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    const QSize saved = sizeSettings_.value(QStringLiteral("window/size")).toSize();
    // A stored size smaller than the minimum is widened to it, so 300×900 becomes 320×900; with no
    // stored size the window opens at 400×760.
    resize(saved.isValid() ? saved.expandedTo(minimumSize()) : QSize(kDefaultWidth, kDefaultHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new TabBarController(this);
    layout->addWidget(tabs_);
}

namespace {

// A window the user works with, as opposed to a menu, tool tip or other pop-up.
bool isDocumentWindow(const QWidget* widget) {
    return widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog);
}

bool isShownToTheUser(const QWidget* window) { return window->isVisible() && !window->isMinimized(); }

}  // namespace

void MainWindow::bringToFront() {
    // A minimized window is restored before it is raised and activated.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // The presented window is raised after the main window, so a shown full-screen view or dialog
    // stays on top.
    if (QWidget* presented = presentedWindow()) {
        presented->raise();
        presented->activateWindow();
    }
}

QWidget* MainWindow::presentedWindow() const {
    // Children are kept in the order they were made: the newest is the last.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Walking from the newest child back means the latest shown window wins.
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (isDocumentWindow(*it) && isShownToTheUser(*it)) return *it;
    return nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (keepsRunningOnClose_ && keepsRunningOnClose_()) {
        // Ignoring the event keeps the window from closing; what happens next is left to the
        // receiver of closedToBackground.
        event->ignore();
        Q_EMIT closedToBackground();
        return;
    }
    event->accept();
    Q_EMIT closeRequested();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // A hidden window counts as background even when it is not minimized.
        setInBackground(isMinimized() || !isVisible());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown while already minimized, and that still counts as background.
    setInBackground(isMinimized());
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hide that comes with minimizing is reported by the state change.
    if (!event->spontaneous()) setInBackground(true);
}

void MainWindow::setInBackground(bool background) {
    // Signals go out only on a change, and inBackground_ starts false, so a first show that is not
    // minimized sends nothing.
    if (background == inBackground_) return;
    inBackground_ = background;
    if (background)
        Q_EMIT enteredBackground();
    else
        Q_EMIT enteredForeground();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the normal size is stored, so a maximized or full-screen size does not become the next
    // launch's size.
    if (!isMinimized() && !isMaximized() && !isFullScreen()) sizeSettings_.setValue(QStringLiteral("window/size"), size());
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Only the first paint sends the signal, because painted_ is never reset.
    if (painted_) return;
    painted_ = true;
    Q_EMIT firstFramePainted();
}

// ApplicationWindows ----------------------------------------------------------------------------

ApplicationWindows::ApplicationWindows(QWidget* mainWindow, QObject* parent) : QObject(parent), mainWindow_(mainWindow) {
    // The state is read now, so anyShownChanged reports only later changes.
    anyShown_ = countAnyShown();
    // A filter on the application sees the events of every widget, including windows made later.
    qApp->installEventFilter(this);
}

ApplicationWindows::~ApplicationWindows() { qApp->removeEventFilter(this); }

bool ApplicationWindows::owns(const QWidget* window) const {
    // The walk starts at the window itself, so both the main window and any window parented under
    // it count as owned.
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w == mainWindow_) return true;
    return false;
}

bool ApplicationWindows::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // recountPosted_ lets a burst of window events post a single queued recount.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !recountPosted_) {
                recountPosted_ = true;
                QMetaObject::invokeMethod(this, &ApplicationWindows::recount, Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
    // The event is always passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

bool ApplicationWindows::countAnyShown() const {
    // A destroyed main window leaves the QPointer null, and then nothing counts as shown.
    if (!mainWindow_) return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [this](const QWidget* window) {
        return isDocumentWindow(window) && owns(window) && isShownToTheUser(window);
    });
}

void ApplicationWindows::recount() {
    // The flag is cleared first, so window events raised while recounting can post the next pass.
    recountPosted_ = false;
    const bool shown = countAnyShown();
    if (shown == anyShown_) return;
    anyShown_ = shown;
    Q_EMIT anyShownChanged(shown);
}

}  // namespace tarnwick
