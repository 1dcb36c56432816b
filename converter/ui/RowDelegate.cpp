/*
 * Paints each cell itself instead of through the style, filling its whole rectangle and drawing
 * elided text, and gives every row the same fixed height while keeping the style's width.
 */
#include "converter/ui/RowDelegate.h"

#include <QPainter>

namespace trelvix::ui {

RowDelegate::RowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  // The pen and font set below are restored afterwards, so the view's painter is left as it was.
  painter->save();
  painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
  painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
  painter->setFont(option.font);
  const QRect text = option.rect.adjusted(index.column() == 0 ? 4 : 6, 0, -2, 0);
  const QString shown = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width());
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_};
}

}  // namespace trelvix::ui
