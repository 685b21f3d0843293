/*
 * Draws the application icon in code at six sizes and gathers them in one QIcon, from which Qt
 * takes the size that suits the place; an id other than the two known ones gets an icon without
 * pixmaps.
 */
#include "res/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace res {
namespace {

// A pulse on a dark tile: drawn, not loaded, so every size is sharp.
QPixmap DrawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x79));
    // Every measure is a share of the size, so the picture keeps its proportions.
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
    QPainterPath pulse;
    pulse.moveTo(s * 0.08, s * 0.58);
    pulse.lineTo(s * 0.30, s * 0.58);
    pulse.lineTo(s * 0.40, s * 0.22);
    pulse.lineTo(s * 0.52, s * 0.80);
    pulse.lineTo(s * 0.62, s * 0.46);
    pulse.lineTo(s * 0.70, s * 0.58);
    pulse.lineTo(s * 0.92, s * 0.58);
    QPen pen(QColor(0x7f, 0xff, 0xb0));
    // A fourteenth of the size: about 1.1 pixels at 16 and 9.1 at 128.
    pen.setWidthF(std::max(1.0, s / 14.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(pulse);
    return pixmap;
}

}  // namespace

QIcon LoadIcon(int id) {
    QIcon icon;
    if (id == IDR_MAINFRAME || id == IDI_APP) {
        for (int size : {16, 24, 32, 48, 64, 128}) {
            icon.addPixmap(DrawAppIcon(size));
        }
    }
    return icon;
}

}  // namespace res
