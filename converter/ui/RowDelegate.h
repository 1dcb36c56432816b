#pragma once
// The rows of the conversion list, drawn by the program: each cell filled
// with the highlight colour when its row is selected (the base colour
// otherwise), its text on one line, vertically centred, with an ellipsis at
// the end when it does not fit, 6 pixels in from the left (4 in the first
// column) and 2 from the right.
#include <QStyledItemDelegate>

namespace trelvix::ui {

// A column width or row height of the lists, given for the small dialog
// font those lists were laid out for (6 pixels per average character),
// grown with the font the list has, never shrunk; a column is also wide
// enough for each of `fitting` (its heading, the texts it shows).
int ColumnWidthFor(int designWidth, const QFontMetrics& metrics, const QStringList& fitting);
int RowHeightFor(int designHeight, const QFontMetrics& metrics);

class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(int rowHeight, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int rowHeight_;
};

}  // namespace trelvix::ui
