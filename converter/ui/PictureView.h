#pragma once
// The preview's picture control: a window of the platform registry with a
// picture surface, into which a playback library draws from its own thread.
// The last picture is kept and painted stretched to the control on the Qt
// thread; before the first one, and around it, the control is black.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <mutex>

#include "converter/ui/QtMessageSink.h"
#include "platform/Window.h"

namespace trelvix::ui {

class PictureView : public QWidget {
 public:
  // Messages posted to Handle() go to `handler` on the Qt thread.
  explicit PictureView(QtMessageSink::Handler handler, QWidget* parent = nullptr);
  ~PictureView() override;

  platform::WindowHandle Handle() const { return handle_; }
  // A copy of the last picture at its own size; null before the first.
  QImage Picture() const;
  // Pictures drawn so far.
  int PictureCount() const;
  void Clear();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Surface;
  std::shared_ptr<Surface> surface_;
  std::shared_ptr<QtMessageSink> sink_;
  QtMessageSink::Handler handler_;
  platform::WindowHandle handle_ = nullptr;
  QTimer repaint_;
};

}  // namespace trelvix::ui
