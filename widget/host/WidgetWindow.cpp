/*
 * Hosts one desktop widget in a frameless, translucent, bottom-stacked tool window sized by its
 * family. Each paint builds a fresh WidgetView from the current configuration, family and palette,
 * so setConfiguration needs only a repaint. The mouse handlers share pressedAt_ and dragging_:
 * press records the point, move starts a drag past the platform's drag distance, and release
 * either reports the new position or opens the link under the click.
 */
#include "widget/host/WidgetWindow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "widget/ShortcutWidgets.h"
#include "widget/host/LinkOpener.h"

namespace quendle {

Appearance appearanceOf(const QWidget& widget) {
    // A window colour of (30, 30, 30) has gray 30, below 128, so the view is drawn Dark; white
    // (255) gives Light.
    return qGray(widget.palette().color(QPalette::Window).rgb()) < 128 ? Appearance::Dark
                                                                       : Appearance::Light;
}

WidgetWindow::WidgetWindow(PlacedWidget widget, LinkOpener& opener, ShortcutStrings strings)
    : widget_(std::move(widget)), opener_(opener), strings_(std::move(strings)) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::Tool |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(familySize(widget_.family).toSize());
    // The title is the display name of the declaration whose kind matches the configuration; if
    // none matches, the title stays empty.
    for (const WidgetDeclaration& declaration : ShortcurtsWidgets()) {
        if (declaration.kind == kindOf(widget_.configuration))
            setWindowTitle(declaration.displayName(strings_));
    }
}

void WidgetWindow::setConfiguration(const WidgetConfiguration& configuration) {
    widget_.configuration = configuration;
    update();
}

WidgetView WidgetWindow::view() const {
    return WidgetView(widget_.configuration, widget_.family, appearanceOf(*this), strings_);
}

void WidgetWindow::paintEvent(QPaintEvent*) {
    // The painter of a widget draws in device-independent pixels at the screen's scale, so
    // the view stays crisp on any display.
    QPainter painter(this);
    view().paint(painter);
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressedAt_ = event->position().toPoint();
    dragging_ = false;
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves with the left button up, or with no recorded press, are ignored, so stray motion never
    // drags the window.
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    // Small jitter below the drag distance keeps this a click; once dragging starts, every move
    // follows the cursor.
    if (!dragging_ && (event->position().toPoint() - *pressedAt_).manhattanLength() <
                          QApplication::startDragDistance())
        return;
    dragging_ = true;
    // Subtracting the press offset keeps the grabbed point under the cursor: pressed at (20, 10),
    // cursor at (500, 300) moves the window to (480, 290).
    move(event->globalPosition().toPoint() - *pressedAt_);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedAt_) return QWidget::mouseReleaseEvent(event);
    const bool wasDrag = dragging_;
    pressedAt_.reset();
    dragging_ = false;
    // A drag ends with a stored position and a moved signal, and never opens a link.
    if (wasDrag) {
        widget_.position = pos();
        emit moved(widget_.id, pos());
        return;
    }
    if (const auto url = view().urlAt(event->position())) opener_.open(*url);
}

void WidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(
        strings_.text(QStringLiteral("QuendleConfigureWidget"), QStringLiteral("Configure…")), this,
        [this] { emit configureRequested(widget_.id); });
    menu.addAction(strings_.text(QStringLiteral("QuendleRemoveWidget"), QStringLiteral("Remove")),
                   this, [this] { emit removeRequested(widget_.id); });
    // The signal is emitted before exec blocks, so directly connected slots can add entries that
    // appear in this menu.
    emit contextMenuOpening(&menu);
    menu.exec(event->globalPos());
}

}  // namespace quendle
