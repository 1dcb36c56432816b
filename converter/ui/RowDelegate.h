#pragma once
// The rows of the conversion list, drawn by the program: each cell filled
// with the highlight colour when its row is selected (the base colour
// otherwise), its text on one line, vertically centred, with an ellipsis at
// the end when it does not fit, 6 pixels in from the left (4 in the first
// column) and 2 from the right.
#include <QStyledItemDelegate>

namespace trelvix::ui {

class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(int rowHeight, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int rowHeight_;
};

}  // namespace trelvix::ui
