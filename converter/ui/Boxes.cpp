/*
 * Shows a ShownBox: text and detail are joined into one body, a box with a path goes to the notice
 * dialog, and every other box becomes a QMessageBox whose icon and buttons follow the style. The
 * answer is Yes or No only for a question; every other box answers Ok.
 */
#include "converter/ui/Boxes.h"

#include <QMessageBox>

#include "converter/ui/NoticeDialog.h"
#include "converter/ui/UiText.h"

namespace trelvix::ui {

MessageAnswer PresentBox(QWidget* parent, const ShownBox& box) {
  QString body = box.text >= 0 ? Text(box.text) : QString();
  // Detail follows the text after a blank line, or stands alone when the box has no text.
  if (!box.detail.isEmpty()) body += (body.isEmpty() ? "" : "\n\n") + box.detail;
  if (!box.path.isEmpty()) {
    NoticeDialog(box.path, body, parent).exec();
    // The notice dialog has no choices, so it always answers Ok.
    return MessageAnswer::Ok;
  }
  QMessageBox message(parent);
  message.setWindowTitle(box.caption >= 0 ? Text(box.caption) : QStringLiteral("Trelvix"));
  message.setText(body);
  switch (box.style) {
    case MessageStyle::Information:
      message.setIcon(QMessageBox::Information);
      break;
    case MessageStyle::Error:
      message.setIcon(QMessageBox::Critical);
      break;
    case MessageStyle::Question:
      message.setIcon(QMessageBox::Question);
      message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageStyle::Notice:
      // A notice shows the parent's window icon at 48 pixels; without a parent the pixmap is
      // empty.
      message.setIconPixmap(parent ? parent->windowIcon().pixmap(48) : QPixmap());
      break;
  }
  const int answer = message.exec();
  // Any way of closing a non-question box counts as Ok.
  if (box.style != MessageStyle::Question) return MessageAnswer::Ok;
  return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

}  // namespace trelvix::ui
