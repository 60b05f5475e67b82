#include "screens/account/AccountIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace tarnwick {

namespace {

// The unit square of a drawing, inside `box`.
QRectF squareIn(const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

// A point of the unit square (0…1 on both axes) in `square`.
QPointF at(const QRectF& square, double x, double y) {
    return {square.left() + x * square.width(), square.top() + y * square.height()};
}

QPainterPath personPath(const QRectF& s) {
    QPainterPath person;
    const double w = s.width();
    person.addEllipse(at(s, 0.5, 0.38), 0.16 * w, 0.16 * w);
    QPainterPath body;
    body.moveTo(at(s, 0.2, 0.84));
    body.cubicTo(at(s, 0.26, 0.62), at(s, 0.74, 0.62), at(s, 0.8, 0.84));
    body.closeSubpath();
    return person.united(body);
}

QPainterPath cloudPath(const QRectF& s) {
    QPainterPath cloud;
    const double w = s.width();
    cloud.addEllipse(at(s, 0.32, 0.58), 0.2 * w, 0.17 * w);
    cloud.addEllipse(at(s, 0.55, 0.46), 0.24 * w, 0.24 * w);
    cloud.addEllipse(at(s, 0.74, 0.6), 0.16 * w, 0.15 * w);
    QPainterPath base;
    base.addRoundedRect(QRectF(at(s, 0.14, 0.55), at(s, 0.88, 0.75)), 0.1 * w, 0.1 * w);
    return cloud.united(base).simplified();
}

void paintApple(QPainter& p, const QRectF& s, const QColor& tint) {
    QPainterPath apple;
    apple.moveTo(at(s, 0.5, 0.34));
    apple.cubicTo(at(s, 0.36, 0.24), at(s, 0.12, 0.3), at(s, 0.14, 0.56));
    apple.cubicTo(at(s, 0.16, 0.78), at(s, 0.3, 0.96), at(s, 0.42, 0.94));
    apple.cubicTo(at(s, 0.47, 0.93), at(s, 0.53, 0.93), at(s, 0.58, 0.94));
    apple.cubicTo(at(s, 0.7, 0.96), at(s, 0.84, 0.78), at(s, 0.86, 0.6));
    apple.cubicTo(at(s, 0.74, 0.54), at(s, 0.72, 0.36), at(s, 0.82, 0.3));
    apple.cubicTo(at(s, 0.72, 0.22), at(s, 0.58, 0.26), at(s, 0.5, 0.34));
    apple.closeSubpath();
    QPainterPath leaf;
    leaf.moveTo(at(s, 0.5, 0.28));
    leaf.cubicTo(at(s, 0.5, 0.16), at(s, 0.58, 0.06), at(s, 0.68, 0.05));
    leaf.cubicTo(at(s, 0.68, 0.17), at(s, 0.6, 0.26), at(s, 0.5, 0.28));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(apple);
    p.drawPath(leaf);
}

void paintGoogle(QPainter& p, const QRectF& s, const QColor& tint) {
    QPainterPath circle;
    circle.addEllipse(
        s.adjusted(s.width() * 0.04, s.width() * 0.04, -s.width() * 0.04, -s.width() * 0.04));
    // The "G": an open ring with its bar, cut out of the circle.
    QPainterPath g;
    const QRectF ring(at(s, 0.28, 0.28), at(s, 0.72, 0.72));
    const double stroke = s.width() * 0.1;
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    stroker.setCapStyle(Qt::FlatCap);
    QPainterPath arc;
    arc.arcMoveTo(ring, 40);
    arc.arcTo(ring, 40, 320);
    arc.lineTo(at(s, 0.52, 0.5));
    g = stroker.createStroke(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(circle.subtracted(g));
}

void paintDriveWithCloud(QPainter& p, const QRectF& s, const QColor& tint) {
    const double w = s.width();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tint, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(at(s, 0.08, 0.58), at(s, 0.92, 0.9)), w * 0.08, w * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(at(s, 0.76, 0.74), w * 0.04, w * 0.04);
    p.drawPath(cloudPath(QRectF(at(s, 0.2, 0.0), QSizeF(w * 0.6, w * 0.6))));
}

}  // namespace

void paintAccountIcon(QPainter& painter, AccountIconKind kind, const QRectF& box,
                      const QColor& tint) {
    const QRectF s = squareIn(box);
    const double w = s.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
        case AccountIconKind::AppleLogo:
            paintApple(painter, s, tint);
            break;
        case AccountIconKind::GoogleLogo:
            paintGoogle(painter, s, tint);
            break;
        case AccountIconKind::Cloud:
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(tint, w * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(cloudPath(s.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04)));
            break;
        case AccountIconKind::DriveWithCloud:
            paintDriveWithCloud(painter, s, tint);
            break;
        case AccountIconKind::PersonCircle:
        case AccountIconKind::PersonCropCircleFilled: {
            QPainterPath circle;
            circle.addEllipse(s.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04));
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawPath(circle.subtracted(personPath(s)));
            break;
        }
        case AccountIconKind::PersonCropCircle:
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(tint, w * 0.07));
            painter.drawEllipse(s.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawPath(personPath(s));
            break;
    }
    painter.restore();
}

QIcon accountTabIcon(bool filled, const QColor& tint) {
    // Drawn at twice the tab's icon size so it stays sharp on scaled screens.
    QPixmap pixmap(52, 52);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintAccountIcon(
        painter,
        filled ? AccountIconKind::PersonCropCircleFilled : AccountIconKind::PersonCropCircle,
        QRectF(2, 2, 48, 48), tint);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace tarnwick
