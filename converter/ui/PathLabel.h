#pragma once
// The current-file text of the main window: a path drawn on one line,
// vertically centred, its middle replaced by an ellipsis when it does not
// fit.
#include <QWidget>

namespace trelvix::ui {

class PathLabel : public QWidget {
 public:
  explicit PathLabel(QWidget* parent = nullptr);
  void SetPath(const QString& path);
  const QString& Path() const { return path_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString path_;
};

}  // namespace trelvix::ui
