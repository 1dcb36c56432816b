#pragma once
// Every message box of the windows goes through one presenter, so that tests
// answer the boxes themselves. A box names its text and caption by their
// text-table entries.
#include <QString>
#include <functional>

#include "converter/engine/Notifier.h"

class QWidget;

namespace trelvix::ui {

struct ShownBox {
  int text = -1;  // -1 for none
  int caption = -1;
  MessageStyle style = MessageStyle::Information;
  QString detail;  // shown under the text
  // Set for the notice of a file that cannot be added: the notice dialog
  // shows it with the text and the detail as the reason.
  QString path;
};
using BoxPresenter = std::function<MessageAnswer(const ShownBox&)>;

// The presenter the windows use unless told otherwise: QMessageBox, or the
// notice dialog for a box with a path.
MessageAnswer PresentBox(QWidget* parent, const ShownBox& box);

}  // namespace trelvix::ui
