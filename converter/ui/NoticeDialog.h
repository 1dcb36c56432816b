#pragma once
// The notice for a file that cannot be added: the file's path and the
// reason, both read-only so that they can be copied.
#include <QDialog>

namespace trelvix::ui {

class NoticeDialog : public QDialog {
 public:
  NoticeDialog(const QString& path, const QString& reason, QWidget* parent = nullptr);
};

}  // namespace trelvix::ui
