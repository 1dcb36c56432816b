// How a port's pictures and notices leave the library: the decode callback or
// the window, the end-of-file message, refresh and snapshot.
#include "player/api/PlayerPort.h"

namespace quorbel {

void PlayerPort::DeliverPicture(const uint8_t* picture, int32_t size, int32_t width, int32_t height, int32_t layout,
                                uint32_t stamp) {
  // Readers that keep recording dates draw them into the first plane, on both
  // roads. The decoder's buffer is its own, so writing into it is allowed;
  // a size that does not cover that plane gets no drawing.
  if (width > 0 && height > 0 && size > 0 && uint64_t(size) >= uint64_t(width) * uint64_t(height))
    reader_->DrawTimestamp(const_cast<uint8_t*>(picture), width, height, layout);

  if (DecCallBack callback = decCallBack_.load(std::memory_order_acquire)) {
    // The decoder's buffer itself, nothing copied.
    const DecFrameInfo info{width, height, int32_t(stamp), reader_->FrameRate(), layout == kLayoutYVU420 ? 4 : 3};
    callback(portNumber_, picture, size, &info);
    return;
  }
  if (!output_) return;  // callback road with the callback removed, or no usable window
  const uint8_t* bgr = rgb_.Convert(picture, size, width, height, layout);
  if (!bgr) return;
  output_->DrawPicture(bgr, rgb_.BufferSize(), width, height, true);
  output_->Present();
}

void PlayerPort::PostEndOfFile() {
  const platform::WindowHandle window = endWindow_.load(std::memory_order_acquire);
  // A window that is gone simply gets nothing.
  if (window) platform::PostMessage(window, endMessage_.load(std::memory_order_relaxed), uintptr_t(portNumber_), 0);
}

int32_t PlayerPort::Refresh() {
  if (!opened_ || !started_ || !output_) return 0;
  output_->Present();
  return 1;
}

int32_t PlayerPort::Snapshot(const char* path) {
  if (!opened_ || !started_ || !output_ || !path) return 0;
  return output_->SaveBitmap(path) ? 1 : 0;
}

}  // namespace quorbel
