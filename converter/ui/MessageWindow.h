#pragma once
// A window of the platform registry served on the Qt thread: the handle
// that playback libraries and the runner post to, with its messages handed
// to a handler one at a time. While a hold is in place (a modal box is
// open) messages wait, so that a handler never runs inside another one.
#include <QObject>
#include <memory>

#include "converter/ui/QtMessageSink.h"
#include "platform/Window.h"

namespace trelvix::ui {

class MessageWindow : public QObject {
 public:
  explicit MessageWindow(QtMessageSink::Handler handler, QObject* parent = nullptr);
  ~MessageWindow() override;

  platform::WindowHandle Handle() const { return handle_; }

  // Messages wait while one of these lives.
  class Hold {
   public:
    explicit Hold(MessageWindow& window);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    MessageWindow& window_;
  };

 protected:
  bool event(QEvent* event) override;

 private:
  void Release();

  QtMessageSink::Handler handler_;
  std::shared_ptr<QtMessageSink> sink_;
  platform::WindowHandle handle_ = nullptr;
  int holds_ = 0;
  int waiting_ = 0;  // wake-ups that arrived during a hold
};

}  // namespace trelvix::ui
