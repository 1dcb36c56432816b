#include "converter/ui/PictureView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <cstring>
#include <utility>

namespace trelvix::ui {
namespace {
constexpr int kRepaintMs = 20;
}  // namespace

// Called by the library's thread: the picture is copied under the lock and
// marked fresh for the repaint timer.
class PictureView::Surface : public platform::Surface {
 public:
  explicit Surface(PictureView* view) : view_(view) {}

  void ClientSize(int& width, int& height) override {
    std::lock_guard lock(mutex_);
    width = width_;
    height = height_;
  }
  void Present(const uint8_t* bgrx, int width, int height, int stride) override {
    if (width <= 0 || height <= 0 || stride < width * 4) return;
    std::lock_guard lock(mutex_);
    if (!view_) return;
    if (picture_.width() != width || picture_.height() != height)
      picture_ = QImage(width, height, QImage::Format_RGB32);
    // QImage's RGB32 is B, G, R, unused in memory on little-endian machines.
    for (int y = 0; y < height; ++y) std::memcpy(picture_.scanLine(y), bgrx + size_t(y) * stride, size_t(width) * 4);
    ++count_;
    fresh_ = true;
  }

  void Resized(int width, int height) {
    std::lock_guard lock(mutex_);
    width_ = width;
    height_ = height;
  }
  QImage Picture() {
    std::lock_guard lock(mutex_);
    return picture_.copy();
  }
  // Whether a picture arrived since the last call.
  bool TakeFresh() {
    std::lock_guard lock(mutex_);
    return std::exchange(fresh_, false);
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    picture_ = QImage();
    count_ = 0;
  }
  void Detach() {
    std::lock_guard lock(mutex_);
    view_ = nullptr;
  }

 private:
  std::mutex mutex_;
  PictureView* view_;
  QImage picture_;
  int count_ = 0;
  bool fresh_ = false;
  int width_ = 0;
  int height_ = 0;
};

PictureView::PictureView(QtMessageSink::Handler handler, QWidget* parent)
    : QWidget(parent),
      surface_(std::make_shared<Surface>(this)),
      sink_(std::make_shared<QtMessageSink>(this, handler)),
      handler_(std::move(handler)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(176, 144);
  handle_ = platform::RegisterWindow(sink_, surface_);
  // The library's thread only marks a new picture; the Qt thread looks for
  // one at the rate of a fast recording, so no event crosses threads.
  repaint_.setInterval(kRepaintMs);
  connect(&repaint_, &QTimer::timeout, this, [this] {
    if (surface_->TakeFresh()) update();
  });
  repaint_.start();
}

PictureView::~PictureView() {
  platform::UnregisterWindow(handle_);
  sink_->Detach();
  surface_->Detach();
}

QImage PictureView::Picture() const { return surface_->Picture(); }
int PictureView::PictureCount() const { return surface_->Count(); }

void PictureView::Clear() {
  surface_->Clear();
  update();
}

bool PictureView::event(QEvent* event) {
  if (event->type() == QtMessageSink::WakeEventType()) {
    if (auto message = sink_->TakeNext()) handler_(*message);
    return true;
  }
  if (event->type() == QEvent::Resize) surface_->Resized(width(), height());
  return QWidget::event(event);
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage picture = surface_->Picture();
  if (picture.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), picture);
}

}  // namespace trelvix::ui
