#include "converter/ui/MessageWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace trelvix::ui {

MessageWindow::MessageWindow(QtMessageSink::Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), sink_(std::make_shared<QtMessageSink>(this, handler_)) {
  handle_ = platform::RegisterWindow(sink_);
}

MessageWindow::~MessageWindow() {
  platform::UnregisterWindow(handle_);
  sink_->Detach();
}

bool MessageWindow::event(QEvent* event) {
  if (event->type() != QtMessageSink::WakeEventType()) return QObject::event(event);
  if (holds_ > 0) {
    ++waiting_;  // its message stays queued, in order, until the hold ends
    return true;
  }
  if (auto message = sink_->TakeNext()) {
    Hold hold(*this);  // a message posted by the handler itself waits for it
    handler_(*message);
  }
  return true;
}

void MessageWindow::Release() {
  for (; waiting_ > 0; --waiting_) QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QtMessageSink::WakeEventType())));
}

MessageWindow::Hold::Hold(MessageWindow& window) : window_(window) { ++window_.holds_; }

MessageWindow::Hold::~Hold() {
  if (--window_.holds_ == 0) window_.Release();
}

}  // namespace trelvix::ui
