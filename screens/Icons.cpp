/*
 * Draws a set of vector glyphs with QPainter and wraps them as QIcon. paintIcon fits the largest
 * centred square in the box, enables antialiasing inside save and restore, and dispatches on
 * IconKind to a helper that scales every coordinate from the square's side, so glyphs keep their
 * proportions at any size. Clear, Close, Start, Resume, Pause and Stop fill a tinted disc and draw
 * their glyph in white over it; the others stroke or fill in the tint alone. makeIcon returns a
 * QIcon whose engine repaints at any requested size and dims the tint in disabled mode.
 */
#include "screens/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace tarnwick {

namespace {

// For a 40 by 24 box at the origin the side is 24 and the square is (8, 0, 24, 24).
QRectF squareIn(const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(box.center());
    return square;
}

// A glyph drawn in white on a filled disc of the tint.
void paintDisc(QPainter& p, const QRectF& s, const QColor& tint) {
    // Leaves the brush set to the tint, so callers switch to white before drawing the glyph on
    // top.
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(s);
}

QPainterPath playTriangle(const QRectF& s) {
    const double side = s.width();
    QPainterPath path;
    // The triangle's centre is shifted right by 5% of the side; for side 100 centred at (50, 50)
    // the points are (39, 28), (79, 50) and (39, 72).
    const QPointF c = s.center() + QPointF(side * 0.05, 0);
    path.moveTo(c + QPointF(-side * 0.16, -side * 0.22));
    path.lineTo(c + QPointF(side * 0.24, 0));
    path.lineTo(c + QPointF(-side * 0.16, side * 0.22));
    path.closeSubpath();
    return path;
}

// `arm` is half of each diagonal's extent along each axis; with side 100, arm 17 draws from (33,
// 33) to (67, 67) and from (33, 67) to (67, 33); the brush is left untouched.
void paintCross(QPainter& p, const QRectF& s, const QColor& color, double arm, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = s.center();
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

// The body is a disc of 0.68 r united with eight rounded teeth 45 degrees apart, each reaching out
// to 0.98 r; the centre hole of 0.3 r is then subtracted so it stays transparent.
void paintGear(QPainter& p, const QRectF& s, const QColor& tint) {
    const double r = s.width() / 2;
    const QPointF c = s.center();
    QPainterPath body;
    body.addEllipse(c, r * 0.68, r * 0.68);
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-r * 0.16, -r * 0.98, r * 0.32, r * 0.5), r * 0.06, r * 0.06);
        QTransform t;
        // Translate then rotate maps each tooth, defined around the origin, by rotating it about
        // the origin and then moving it to the centre.
        t.translate(c.x(), c.y());
        t.rotate(360.0 / teeth * i);
        body = body.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(c, r * 0.3, r * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawPath(body.subtracted(hole));
}

void paintWarning(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    QPainterPath triangle;
    triangle.moveTo(s.center().x(), s.top() + side * 0.08);
    triangle.lineTo(s.right() - side * 0.04, s.bottom() - side * 0.1);
    triangle.lineTo(s.left() + side * 0.04, s.bottom() - side * 0.1);
    triangle.closeSubpath();
    // Stroking the filled triangle in the same tint with round joins rounds its corners and grows
    // it by half the pen width.
    p.setPen(QPen(tint, side * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(tint);
    p.drawPath(triangle);
    p.setPen(QPen(Qt::white, side * 0.09, Qt::SolidLine, Qt::RoundCap));
    const double x = s.center().x();
    p.drawLine(QPointF(x, s.top() + side * 0.38), QPointF(x, s.top() + side * 0.62));
    // A point drawn with a round-cap pen of 9% of the side gives the dot under the bar.
    p.drawPoint(QPointF(x, s.top() + side * 0.76));
}

void paintFullScreen(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    QPen pen(tint, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // For side 100 the inner box runs from (14, 14) to (86, 86), each arrow line stops 6 short of
    // the centre on each axis, and each L-shaped head has legs of 26.
    const QRectF in = s.adjusted(side * 0.14, side * 0.14, -side * 0.14, -side * 0.14);
    const double head = side * 0.26;
    // Up-left arrow.
    p.drawLine(in.topLeft(), in.center() - QPointF(side * 0.06, side * 0.06));
    p.drawPolyline(QPolygonF({in.topLeft() + QPointF(0, head), in.topLeft(), in.topLeft() + QPointF(head, 0)}));
    // Down-right arrow.
    p.drawLine(in.bottomRight(), in.center() + QPointF(side * 0.06, side * 0.06));
    p.drawPolyline(
        QPolygonF({in.bottomRight() - QPointF(0, head), in.bottomRight(), in.bottomRight() - QPointF(head, 0)}));
}

void paintChevron(QPainter& p, const QRectF& s, const QColor& tint, bool pointsLeft) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = s.center();
    // dx is positive when pointing left, so the apex sits left of the ends; for side 100 centred
    // at (50, 50) the points are (64, 20), (36, 50) and (64, 80).
    const double dx = pointsLeft ? side * 0.14 : -side * 0.14;
    p.drawPolyline(QPolygonF({c + QPointF(dx, -side * 0.3), c + QPointF(-dx, 0), c + QPointF(dx, side * 0.3)}));
}

void paintCheckmark(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The three points are fixed fractions from the top-left corner: a short stroke down-right,
    // then a long one up-right.
    p.drawPolyline(QPolygonF({s.topLeft() + QPointF(side * 0.15, side * 0.52), s.topLeft() + QPointF(side * 0.4, side * 0.76),
                              s.topLeft() + QPointF(side * 0.86, side * 0.24)}));
}

void paintTrash(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The lid line sits at 26% of the side; the handle rises from it to 14%, and the body narrows
    // from the lid down to 10% above the bottom.
    const double top = s.top() + side * 0.26;
    p.drawLine(QPointF(s.left() + side * 0.16, top), QPointF(s.right() - side * 0.16, top));
    p.drawPolyline(QPolygonF({QPointF(s.left() + side * 0.38, top), QPointF(s.left() + side * 0.4, s.top() + side * 0.14),
                              QPointF(s.right() - side * 0.4, s.top() + side * 0.14), QPointF(s.right() - side * 0.38, top)}));
    // With no brush set, drawPolygon only outlines the body.
    p.drawPolygon(QPolygonF({QPointF(s.left() + side * 0.24, top), QPointF(s.left() + side * 0.3, s.bottom() - side * 0.1),
                             QPointF(s.right() - side * 0.3, s.bottom() - side * 0.1), QPointF(s.right() - side * 0.24, top)}));
    // Two inner stripes at 42% and 58% of the side across the body.
    for (double x : {0.42, 0.58}) p.drawLine(QPointF(s.left() + side * x, top + side * 0.14), QPointF(s.left() + side * x, s.bottom() - side * 0.22));
}

void paintDuplicate(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF back(s.left() + side * 0.16, s.top() + side * 0.16, side * 0.46, side * 0.5);
    p.drawRoundedRect(back, side * 0.08, side * 0.08);
    // The front card is offset by 22% and 18% of the side and drawn after the back, so its tinted
    // fill covers the overlap before the white plus goes on top.
    const QRectF front = back.translated(side * 0.22, side * 0.18);
    p.setBrush(tint);
    p.drawRoundedRect(front, side * 0.08, side * 0.08);
    p.setPen(QPen(Qt::white, side * 0.07, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = front.center();
    p.drawLine(c - QPointF(side * 0.1, 0), c + QPointF(side * 0.1, 0));
    p.drawLine(c - QPointF(0, side * 0.1), c + QPointF(0, side * 0.1));
}

void paintPlus(QPainter& p, const QRectF& s, const QColor& tint) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.1, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = s.center();
    p.drawLine(c - QPointF(side * 0.36, 0), c + QPointF(side * 0.36, 0));
    p.drawLine(c - QPointF(0, side * 0.36), c + QPointF(0, side * 0.36));
}

// An arrow along the middle; `toBar` adds a bar at the end it points to.
void paintMoveArrow(QPainter& p, const QRectF& s, const QColor& tint, bool pointsLeft, bool toBar) {
    const double side = s.width();
    p.setPen(QPen(tint, side * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // dir is -1 for left and 1 for right and flips every x offset.
    const double dir = pointsLeft ? -1 : 1;
    const QPointF c = s.center();
    // With a bar the tip stops at 0.2 of the side so the bar fits at 0.36; for side 100 centred at
    // (50, 50), pointing left with a bar, the line runs from (82, 50) to (30, 50) and the bar
    // stands at x 14 from y 20 to 80.
    const QPointF tip = c + QPointF(dir * side * (toBar ? 0.2 : 0.32), 0);
    const QPointF tail = c - QPointF(dir * side * 0.32, 0);
    p.drawLine(tail, tip);
    const double head = side * 0.2;
    p.drawPolyline(QPolygonF({tip + QPointF(-dir * head, -head), tip, tip + QPointF(-dir * head, head)}));
    if (toBar) {
        const double x = c.x() + dir * side * 0.36;
        p.drawLine(QPointF(x, c.y() - side * 0.3), QPointF(x, c.y() + side * 0.3));
    }
}

// Keeps only the kind and tint and repaints on demand, so the icon is sharp at every size instead
// of scaling a stored bitmap.
class VectorIconEngine final : public QIconEngine {
public:
    VectorIconEngine(IconKind kind, QColor tint) : kind_(kind), tint_(std::move(tint)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = tint_;
        // Disabled mode keeps the colour but multiplies its alpha by 0.35; the icon state does not
        // change the drawing.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.35f);
        paintIcon(*painter, kind_, rect, color);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // The pixmap starts transparent so only the glyph is opaque.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // Copies kind and tint, which is all the engine holds.
    QIconEngine* clone() const override { return new VectorIconEngine(kind_, tint_); }

private:
    IconKind kind_;
    QColor tint_;
};

}  // namespace

void paintIcon(QPainter& p, IconKind kind, const QRectF& box, const QColor& tint) {
    // save and restore keep the pens, brushes and antialiasing set by the helpers from leaking
    // into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF s = squareIn(box);
    const double side = s.width();
    switch (kind) {
        case IconKind::Settings:
            paintGear(p, s, tint);
            break;
        case IconKind::Clear:
        case IconKind::Close:
            paintDisc(p, s, tint);
            paintCross(p, s, Qt::white, side * 0.17, side * 0.09);
            break;
        case IconKind::Start:
        case IconKind::Resume:
            paintDisc(p, s, tint);
            p.setBrush(Qt::white);
            p.drawPath(playTriangle(s));
            break;
        case IconKind::Pause: {
            paintDisc(p, s, tint);
            p.setBrush(Qt::white);
            // For side 100 the bars are 10 by 40, centred at x 36 and x 64, from y 30 to 70, with
            // corner radius about 3.3.
            const double barW = side * 0.1, barH = side * 0.4;
            const QPointF c = s.center();
            p.drawRoundedRect(QRectF(c.x() - side * 0.14 - barW / 2, c.y() - barH / 2, barW, barH), barW / 3, barW / 3);
            p.drawRoundedRect(QRectF(c.x() + side * 0.14 - barW / 2, c.y() - barH / 2, barW, barH), barW / 3, barW / 3);
            break;
        }
        case IconKind::Warning:
            paintWarning(p, s, tint);
            break;
        case IconKind::FullScreen:
            paintFullScreen(p, s, tint);
            break;
        case IconKind::BackChevron:
            paintChevron(p, s, tint, true);
            break;
        case IconKind::Disclosure:
            paintChevron(p, s, tint, false);
            break;
        case IconKind::Checkmark:
            paintCheckmark(p, s, tint);
            break;
        case IconKind::Stop: {
            paintDisc(p, s, tint);
            p.setBrush(Qt::white);
            // A square of 34% of the side, centred in the disc, with corners rounded by 4%.
            QRectF square(0, 0, side * 0.34, side * 0.34);
            square.moveCenter(s.center());
            p.drawRoundedRect(square, side * 0.04, side * 0.04);
            break;
        }
        case IconKind::Trash:
            paintTrash(p, s, tint);
            break;
        case IconKind::Duplicate:
            paintDuplicate(p, s, tint);
            break;
        case IconKind::Plus:
            paintPlus(p, s, tint);
            break;
        case IconKind::MoveToFirst:
            paintMoveArrow(p, s, tint, true, true);
            break;
        case IconKind::MoveFront:
            paintMoveArrow(p, s, tint, true, false);
            break;
        case IconKind::MoveBack:
            paintMoveArrow(p, s, tint, false, false);
            break;
        case IconKind::MoveToLast:
            paintMoveArrow(p, s, tint, false, true);
            break;
    }
    p.restore();
}

// QIcon takes ownership of the engine; the tint is fixed here, so a colour change needs a new
// icon.
QIcon makeIcon(IconKind kind, const QColor& tint) { return QIcon(new VectorIconEngine(kind, tint)); }

}  // namespace tarnwick
