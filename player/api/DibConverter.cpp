/*
 * Turns decoded pictures into BGR rows padded for bitmaps, using libswscale. The accepted layouts
 * are planar 4:2:0 with U before V, planar 4:2:0 with V before U, and packed YUYV 4:2:2. Convert
 * first checks the shape and the caller's byte count against SourceBytes. It then has Prepare
 * reuse or rebuild the scaler and output buffer, and points the scaler at planes found through
 * GeometryOf. Because SourceBytes and Convert both use GeometryOf, the size check and the plane
 * offsets always agree.
 */
#include "player/api/DibConverter.h"

#include <new>

#include "player/decoders/VideoDecoder.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace quorbel {
namespace {

// Plane sizes in bytes for one picture; chroma fields stay 0 for the packed layout.
struct Geometry {
  uint32_t lumaBytes = 0;    // Y plane, or the whole packed picture
  uint32_t chromaWidth = 0;  // row length of each chroma plane
  uint32_t chromaBytes = 0;  // one chroma plane
  uint32_t packedRow = 0;    // row length of a packed picture
};

// Chroma planes of odd sizes round up, as decoders lay them out; for even
// sizes this is the plain w/2 rows of (w x h)/4 bytes.
Geometry GeometryOf(int32_t width, int32_t height, int32_t layout) {
  Geometry g;
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  if (layout == kLayoutYUYV422) {
    // Each YUYV group holds two pixels in 4 bytes, so an odd width rounds up: width 5 gives 3
    // groups, a 12-byte row.
    g.packedRow = 4 * ((w + 1) / 2);
    g.lumaBytes = g.packedRow * h;
  } else {
    g.lumaBytes = w * h;
    // Width 5 and height 3 give lumaBytes 15, chromaWidth 3 and chromaBytes 3 x 2 = 6, so
    // SourceBytes is 15 + 12 = 27.
    g.chromaWidth = (w + 1) / 2;
    g.chromaBytes = g.chromaWidth * ((h + 1) / 2);
  }
  return g;
}

// The kMaxSide bound keeps products such as 4 x ((w+1)/2) x h inside 32 bits in GeometryOf.
bool ValidShape(int32_t width, int32_t height, int32_t layout) {
  return width > 0 && height > 0 && width <= DibConverter::kMaxSide && height <= DibConverter::kMaxSide &&
         (layout == kLayoutYUV420 || layout == kLayoutYVU420 || layout == kLayoutYUYV422);
}

}  // namespace

DibConverter::~DibConverter() { Release(); }

// Width 5: 15 + 3 = 18, masked down to 16.
uint32_t DibConverter::RowBytes(int32_t width) { return (3u * uint32_t(width) + 3u) & ~3u; }

uint64_t DibConverter::SourceBytes(int32_t width, int32_t height, int32_t layout) {
  if (!ValidShape(width, height, layout)) return 0;
  const Geometry g = GeometryOf(width, height, layout);
  // For YUYV, chromaBytes is 0, so the result is just the packed picture.
  return uint64_t(g.lumaBytes) + 2u * uint64_t(g.chromaBytes);
}

void DibConverter::Release() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  buffer_ = {};
  width_ = height_ = 0;
  layout_ = -1;
}

bool DibConverter::Prepare(int32_t width, int32_t height, int32_t layout) {
  // The same shape with a built scaler reuses both the scaler and the buffer.
  if (scaler_ && width == width_ && height == height_ && layout == layout_) return true;
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  // The cached shape is cleared before rebuilding, so a failure below never matches on the next
  // call and the rebuild is retried.
  width_ = height_ = 0;
  layout_ = -1;
  try {
    buffer_.resize(size_t(RowBytes(width)) * size_t(height));
  } catch (const std::bad_alloc&) {
    buffer_ = {};
    return false;
  }
  // YVU420 is also given as YUV420P; Convert swaps the two chroma plane pointers instead.
  const AVPixelFormat source = layout == kLayoutYUYV422 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUV420P;
  scaler_ = sws_getContext(width, height, source, width, height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                           nullptr);
  if (!scaler_) return false;
  width_ = width;
  height_ = height;
  layout_ = layout;
  return true;
}

const uint8_t* DibConverter::Convert(const uint8_t* picture, int32_t size, int32_t width, int32_t height,
                                     int32_t layout) {
  if (!picture || !ValidShape(width, height, layout)) return nullptr;
  // This check keeps every plane pointer computed below inside the caller's buffer.
  if (size < 0 || uint64_t(size) < SourceBytes(width, height, layout)) return nullptr;
  if (!Prepare(width, height, layout)) return nullptr;

  const Geometry g = GeometryOf(width, height, layout);
  const uint8_t* planes[4] = {picture, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  if (layout == kLayoutYUYV422) {
    strides[0] = int(g.packedRow);
  } else {
    const uint8_t* first = picture + g.lumaBytes;
    const uint8_t* second = first + g.chromaBytes;
    // For YVU420 the V plane comes first in memory, so the pointers swap.
    planes[1] = layout == kLayoutYUV420 ? first : second;  // U
    planes[2] = layout == kLayoutYUV420 ? second : first;  // V
    strides[0] = width;
    strides[1] = strides[2] = int(g.chromaWidth);
  }
  uint8_t* out[4] = {buffer_.data(), nullptr, nullptr, nullptr};
  // The padded row length is the output stride, so each row starts on a 4-byte boundary inside
  // buffer_.
  int outStrides[4] = {int(RowBytes(width)), 0, 0, 0};
  // sws_scale returns the number of output rows written; any count other than height is treated as
  // failure.
  if (sws_scale(scaler_, planes, strides, 0, height, out, outStrides) != height) return nullptr;
  return buffer_.data();
}

}  // namespace quorbel
