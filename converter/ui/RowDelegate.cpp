#include "converter/ui/RowDelegate.h"

#include <QPainter>
#include <algorithm>

namespace trelvix::ui {

int ColumnWidthFor(int designWidth, const QFontMetrics& metrics, const QStringList& fitting) {
  constexpr int kDesignCharWidth = 6;
  constexpr int kMargins = 14;  // the cell's text margins and the grid line, with room to spare
  int width = std::max(designWidth, designWidth * metrics.averageCharWidth() / kDesignCharWidth);
  for (const QString& text : fitting) width = std::max(width, metrics.horizontalAdvance(text) + kMargins);
  return width;
}

int RowHeightFor(int designHeight, const QFontMetrics& metrics) {
  return std::max(designHeight, metrics.height() + 2);
}

RowDelegate::RowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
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
