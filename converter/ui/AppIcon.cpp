/*
 * Builds the program icon from pixmaps drawn in code, one for each of six sizes.
 */
#include "converter/ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace trelvix::ui {
namespace {

// The same picture as share/icons/.../trelvix.svg, on a 64-unit square.
QPixmap Draw(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The picture is designed on 64 units and scaled to the side, so side 16 uses a factor of 0.25.
  p.scale(side / 64.0, side / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x3a, 0x5f));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  // Film strip along the bottom.
  p.setBrush(QColor(0xe8, 0xec, 0xf1));
  p.drawRect(QRectF(8, 44, 48, 12));
  p.setBrush(QColor(0x1f, 0x3a, 0x5f));
  // Holes at x = 11, 19, 27, 35, 43 and 51 give six pairs, one above the other.
  for (int x = 11; x < 56; x += 8) {
    p.drawRect(QRectF(x, 46, 4, 3));
    p.drawRect(QRectF(x, 51, 4, 3));
  }
  // Lens.
  p.setBrush(QColor(0xe8, 0xec, 0xf1));
  p.drawEllipse(QPointF(32, 24), 16, 16);
  p.setBrush(QColor(0x2e, 0x86, 0xde));
  p.drawEllipse(QPointF(32, 24), 10, 10);
  p.setBrush(QColor(0x0b, 0x16, 0x24));
  p.drawEllipse(QPointF(32, 24), 5, 5);
  p.setBrush(QColor(0xd9, 0x3b, 0x3b));
  p.drawEllipse(QPointF(50, 10), 3.5, 3.5);
  return pixmap;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  // QIcon picks the pixmap closest to the size it is asked for.
  for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Draw(side));
  return icon;
}

}  // namespace trelvix::ui
