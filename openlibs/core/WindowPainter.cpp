/*
 * Converts pictures to B, G, R with a cached swscale context and hands them to the window output.
 * Bind decides whether any drawing happens, and both public draw paths funnel into the private
 * Draw, which converts, draws, counts and presents.
 */
#include "openlibs/core/WindowPainter.h"

#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace openlibs {

WindowPainter::~WindowPainter() { sws_freeContext(toBgr_); }

bool WindowPainter::Bind(platform::WindowHandle window) {
  // Also resets the count of pictures drawn.
  drawing_ = output_.InitOutput(window) == quorbel::kOutputOk;
  drawn_ = 0;
  return drawing_;
}

void WindowPainter::Draw(const AVFrame* f) {
  if (drawing_) Draw(f->data, f->linesize, f->format, f->width, f->height);
}

void WindowPainter::DrawPlanar(const uint8_t* picture, int32_t width, int32_t height, bool chromaVFirst) {
  if (!drawing_ || width <= 0 || height <= 0) return;
  // Odd sizes round the chroma up: 5 by 3 gives 3 by 2 chroma, so U starts at byte 15 and V at
  // byte 21.
  const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  const uint8_t* u = picture + size_t(width) * size_t(height);
  const uint8_t* v = u + size_t(chromaWidth) * size_t(chromaHeight);
  if (chromaVFirst) std::swap(u, v);
  const uint8_t* planes[4] = {picture, u, v, nullptr};
  const int strides[4] = {width, chromaWidth, chromaWidth, 0};
  Draw(planes, strides, AV_PIX_FMT_YUV420P, width, height);
}

// The window output takes 24-bit B, G, R rows padded to four bytes, top row first.
void WindowPainter::Draw(const uint8_t* const planes[], const int strides[], int pixelFormat, int32_t width,
                         int32_t height) {
  // The context is reused while size and format stay the same and rebuilt when either changes.
  toBgr_ = sws_getCachedContext(toBgr_, width, height, AVPixelFormat(pixelFormat), width, height, AV_PIX_FMT_BGR24,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!toBgr_) return;
  // The row length comes from the window output's padding rule.
  const int row = int(quorbel::BgrRowBytes(width));
  bgr_.resize(size_t(row) * size_t(height));
  uint8_t* out[4] = {bgr_.data(), nullptr, nullptr, nullptr};
  const int outStrides[4] = {row, 0, 0, 0};
  // A partial conversion is neither drawn nor counted.
  if (sws_scale(toBgr_, planes, strides, 0, height, out, outStrides) != height) return;
  if (output_.DrawPicture(bgr_.data(), bgr_.size(), width, height, true) != quorbel::kOutputOk) return;
  ++drawn_;
  output_.Present();
}

bool WindowPainter::Refresh() { return output_.Present() == quorbel::kOutputOk; }

bool WindowPainter::SaveBitmap(const char* path) { return path && output_.SaveBitmap(path) == quorbel::kOutputOk; }

}  // namespace openlibs
