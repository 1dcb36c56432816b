// How a port's pictures and notices leave the library: the decode callback or
// the window, the end-of-file message, refresh and snapshot.
#include "player/api/PlayerPort.h"

#include <algorithm>
#include <cstdint>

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

namespace {

// lParam of the end-of-file message: 0 when the index skipped nothing, else
// the offset of the first skipped byte in KiB in the high 32 bits and the
// skipped bytes in KiB, rounded up and at least 1, in the low 32 bits.
intptr_t SkippedDamage(uint64_t skippedBytes, uint64_t firstSkipped) {
  if (skippedBytes == 0) return 0;
  const uint64_t kib = std::min<uint64_t>((skippedBytes + 1023) / 1024, UINT32_MAX);
  const uint64_t at = std::min<uint64_t>(firstSkipped / 1024, UINT32_MAX);
  return intptr_t((at << 32) | kib);
}

}  // namespace

void PlayerPort::PostEndOfFile() {
  const platform::WindowHandle window = endWindow_.load(std::memory_order_acquire);
  // A window that is gone simply gets nothing.
  if (!window) return;
  // The count first: once it is above 0 the offset of the first byte is set.
  const uint64_t skipped = reader_->SkippedBytes();
  platform::PostMessage(window, endMessage_.load(std::memory_order_relaxed), uintptr_t(portNumber_),
                        SkippedDamage(skipped, reader_->FirstSkippedOffset()));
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
