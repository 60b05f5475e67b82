/*
 * Draws a spinner: a faint full ring under a 100-degree gray arc whose start moves 30 degrees
 * every 50 ms. The timer runs only while the widget is shown, because showEvent starts it and
 * hideEvent stops it.
 */
#include "screens/account/BusyIndicator.h"

#include <QPainter>

#include "screens/Theme.h"

namespace tarnwick {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("In progress"));
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Steps through 0..330 and wraps, so one full turn takes twelve ticks, 600 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    const ThemeColors& c = Theme::colorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taking 4 pixels keeps the 2.5-pixel pen inside the edges; at the 22x22 hint the ring is 18
    // across.
    const double side = std::min(width(), height()) - 4;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(QPen(c.separator, 2.5));
    p.drawEllipse(ring);
    p.setPen(QPen(c.gray, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles are sixteenths of a degree, counter-clockwise.
    p.drawArc(ring, -angle_ * 16, 100 * 16);
}

}  // namespace tarnwick
