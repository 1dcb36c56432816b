/*
 * Shows a file's path and a reason in two read-only fields above one OK button that accepts the
 * dialog, under a caption from the text table.
 */
#include "converter/ui/NoticeDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/ui/UiText.h"

namespace trelvix::ui {

NoticeDialog::NoticeDialog(const QString& path, const QString& reason, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text(texts::kCaptionInformation));
  auto* pathEdit = new QLineEdit(path, this);
  pathEdit->setObjectName("noticePath");
  pathEdit->setReadOnly(true);
  // The cursor goes to the start so that a path longer than the field shows its beginning.
  pathEdit->setCursorPosition(0);
  auto* reasonEdit = new QPlainTextEdit(reason, this);
  reasonEdit->setObjectName("noticeReason");
  reasonEdit->setReadOnly(true);
  // The reason box is capped at five text lines, so a longer reason scrolls instead of growing the
  // dialog.
  reasonEdit->setMaximumHeight(reasonEdit->fontMetrics().height() * 5);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Text(22));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pathEdit);
  layout->addWidget(reasonEdit);
  layout->addWidget(buttons);
  // About sixty average characters wide; the height is whatever the layout asks for.
  resize(fontMetrics().averageCharWidth() * 60, sizeHint().height());
}

}  // namespace trelvix::ui
