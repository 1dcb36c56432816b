/*
 * Draws the path itself on every paint, elided in the middle to the current width, while the
 * tooltip always holds the whole path.
 */
#include "converter/ui/PathLabel.h"

#include <QPainter>

namespace trelvix::ui {

PathLabel::PathLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PathLabel::SetPath(const QString& path) {
  path_ = path;
  setToolTip(path);
  update();
}

QSize PathLabel::sizeHint() const { return {200, fontMetrics().height() + 4}; }

void PathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Elision is redone at each paint, so a resize shows more or less of the path.
  const QString shown = fontMetrics().elidedText(path_, Qt::ElideMiddle, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace trelvix::ui
