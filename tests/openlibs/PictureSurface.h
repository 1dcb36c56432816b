#pragma once
// Test windows for the open libraries' drawing: a picture surface that keeps
// the first and the last picture presented, a message sink that drops
// everything, and the luma PSNR of a presented picture against its source.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Window.h"
#include "tools/samplegen/VideoEncoder.h"

namespace testsupport {

class PictureSurface : public platform::Surface {
 public:
  void ClientSize(int& width, int& height) override {
    width = 640;
    height = 480;
  }
  void Present(const uint8_t* bgrx, int width, int height, int stride) override {
    std::lock_guard lock(mutex_);
    last_.assign(bgrx, bgrx + size_t(stride) * size_t(height));
    width_ = width;
    height_ = height;
    if (count_++ == 0) first_ = last_;
  }
  int Count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::vector<uint8_t> First() {
    std::lock_guard lock(mutex_);
    return first_;
  }
  std::vector<uint8_t> Last(int& width, int& height) {
    std::lock_guard lock(mutex_);
    width = width_;
    height = height_;
    return last_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> first_, last_;
  int width_ = 0, height_ = 0, count_ = 0;
};

struct NoMessages : platform::MessageSink {
  void Post(const platform::Message&) override {}
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message&) override { return 0; }
};

// PSNR of a presented picture's luma (BT.601, studio range) against the source's Y plane.
inline double LumaPsnr(const std::vector<uint8_t>& bgrx, const samplegen::Picture& source) {
  const int width = source.width, height = source.height;
  if (bgrx.size() < size_t(width) * size_t(height) * 4) return 0;
  double squares = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &bgrx[(size_t(y) * size_t(width) + size_t(x)) * 4];
      const double luma = 16 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255;
      const double d = luma - source.yuv[size_t(y) * size_t(width) + size_t(x)];
      squares += d * d;
    }
  const double mse = squares / (double(width) * height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testsupport
