#pragma once
// Input pictures of the compressors: which BITMAPINFOHEADER layouts are
// accepted, how many bytes a picture has, and its conversion to the planar
// 4:2:0 frames the encoders take.
//
// Accepted: "I420"/"IYUV", "YV12", "UYVY", "YUY2"/"YUYV" (top-down), BI_RGB
// 16 (5-5-5), 24, 32 bits (bottom-up, or top-down with a negative height),
// BI_BITFIELDS 16 (taken as 5-6-5) and 32 (8-8-8). Colour masks after the
// header are never read: callers often pass only the 40-byte header.
// Width and height must be even, 16..4096.
#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "platform/vfw/Vfw.h"

struct SwsContext;

namespace vfw {

struct PictureLayout {
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool bottomUp = false;
  bool swapChroma = false;  // YV12: V plane before U
  size_t rowBytes = 0;      // of the packed rows, or of the Y plane
  size_t bytes = 0;         // of one whole picture
  DWORD compression = 0;
  WORD bitCount = 0;
};

// False when the header is not an accepted input.
bool DescribeInput(const BITMAPINFOHEADER* bi, PictureLayout& layout);

// Converts pictures of one layout into a reused planar 4:2:0 frame; planar
// 4:2:0 input is referenced in place, without a copy.
class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  bool Begin(const PictureLayout& layout);
  void End();
  // The frame for the picture at bits (layout.bytes long); null on failure.
  AVFrame* Convert(const void* bits);

 private:
  PictureLayout layout_;
  SwsContext* scaler_ = nullptr;
  AVFrame* converted_ = nullptr;  // owns its planes (packed input)
  AVFrame* borrowed_ = nullptr;   // points into the caller's picture (planar input)
};

}  // namespace vfw
