/*
 * Turns a BITMAPINFOHEADER into a PictureLayout and converts pictures of that layout to planar
 * 4:2:0 frames for the encoder. DescribeInput accepts RGB 16/24/32 bit and YUV 4:2:0 or 4:2:2,
 * with even sides of 16 to 4096 pixels. PictureConverter::Begin prepares for one layout: 4:2:0
 * input needs only a frame that points into the caller's buffer, while packed formats also get an
 * owned frame and a swscale context. Convert must follow a successful Begin, and its result stays
 * valid until the next Convert or End.
 */
#include "platform/vfw/PictureInput.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace vfw {

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;

// Upper-case FOURCC, as Windows compares them.
DWORD Upper(DWORD fcc) {
  DWORD out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = uint8_t(fcc >> (8 * i));
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
    out |= DWORD(c) << (8 * i);
  }
  return out;
}

// Rows are padded to whole 32-bit words. For example, width 34 at 24 bits gives 102 bytes, padded
// to 104.
size_t RgbRowBytes(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

}  // namespace

bool DescribeInput(const BITMAPINFOHEADER* bi, PictureLayout& layout) {
  layout = PictureLayout{};
  if (!bi || bi->biSize < sizeof(BITMAPINFOHEADER)) return false;
  int width = bi->biWidth;
  int64_t height = bi->biHeight;
  // A negative height marks a top-down picture. Positive-height RGB is stored bottom-up.
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width < kMinSide || width > kMaxSide || height < kMinSide || height > kMaxSide) return false;
  // 4:2:0 chroma halves both sides, so odd sizes are refused.
  if ((width & 1) || (height & 1)) return false;
  layout.width = width;
  layout.height = int(height);
  layout.compression = bi->biCompression;
  layout.bitCount = bi->biBitCount;
  size_t w = size_t(width), h = size_t(height);

  switch (bi->biCompression) {
    case BI_RGB:
    case BI_BITFIELDS: {
      bool fields = bi->biCompression == BI_BITFIELDS;
      switch (bi->biBitCount) {
        // BI_BITFIELDS at 16 bits is taken as 565 and plain BI_RGB as 555. The masks that follow
        // the header are not read.
        case 16: layout.format = fields ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_RGB555LE; break;
        case 24:
          if (fields) return false;
          layout.format = AV_PIX_FMT_BGR24;
          break;
        case 32: layout.format = AV_PIX_FMT_BGR0; break;
        default: return false;
      }
      layout.bottomUp = !topDown;
      layout.rowBytes = RgbRowBytes(width, bi->biBitCount);
      layout.bytes = layout.rowBytes * h;
      break;
    }
    default: {
      switch (Upper(bi->biCompression)) {
        case mmioFOURCC('I', '4', '2', '0'):
        case mmioFOURCC('I', 'Y', 'U', 'V'):
          layout.format = AV_PIX_FMT_YUV420P;
          break;
        case mmioFOURCC('Y', 'V', '1', '2'):
          layout.format = AV_PIX_FMT_YUV420P;
          layout.swapChroma = true;
          break;
        case mmioFOURCC('U', 'Y', 'V', 'Y'): layout.format = AV_PIX_FMT_UYVY422; break;
        case mmioFOURCC('Y', 'U', 'Y', '2'):
        case mmioFOURCC('Y', 'U', 'Y', 'V'): layout.format = AV_PIX_FMT_YUYV422; break;
        default: return false;
      }
      if (layout.format == AV_PIX_FMT_YUV420P) {
        // A bit count of 0 is accepted as well as the format's nominal value.
        if (bi->biBitCount != 12 && bi->biBitCount != 0) return false;
        layout.rowBytes = w;
        layout.bytes = w * h * 3 / 2;
      } else {
        if (bi->biBitCount != 16 && bi->biBitCount != 0) return false;
        layout.rowBytes = w * 2;
        layout.bytes = w * h * 2;
      }
      break;
    }
  }
  // A stated image size smaller than the layout means the caller's buffer is.
  if (bi->biSizeImage != 0 && bi->biSizeImage < layout.bytes) return false;
  return true;
}

PictureConverter::~PictureConverter() { End(); }

bool PictureConverter::Begin(const PictureLayout& layout) {
  End();
  layout_ = layout;
  borrowed_ = av_frame_alloc();
  if (!borrowed_) return false;
  // Planar 4:2:0 input is wrapped in borrowed_ by Convert without conversion, so neither a scaler
  // nor converted_ is needed.
  if (layout.format == AV_PIX_FMT_YUV420P) return true;
  converted_ = av_frame_alloc();
  if (!converted_) return false;
  converted_->format = AV_PIX_FMT_YUV420P;
  converted_->width = layout.width;
  converted_->height = layout.height;
  if (av_frame_get_buffer(converted_, 0) < 0) return false;
  scaler_ = sws_getContext(layout.width, layout.height, layout.format, layout.width, layout.height,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                           nullptr);
  return scaler_ != nullptr;
}

void PictureConverter::End() {
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&converted_);
  av_frame_free(&borrowed_);
}

AVFrame* PictureConverter::Convert(const void* bits) {
  if (!borrowed_ || !bits) return nullptr;
  auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  size_t w = size_t(layout_.width), h = size_t(layout_.height);
  if (layout_.format == AV_PIX_FMT_YUV420P) {
    uint8_t* y = base;
    uint8_t* first = base + w * h;
    // The two chroma planes are each a quarter the size of the luma plane. For 640x480 they start
    // at 307200 and 384000. YV12 stores V first, so the pointers are swapped.
    uint8_t* second = first + (w / 2) * (h / 2);
    borrowed_->format = AV_PIX_FMT_YUV420P;
    borrowed_->width = layout_.width;
    borrowed_->height = layout_.height;
    borrowed_->data[0] = y;
    borrowed_->data[1] = layout_.swapChroma ? second : first;
    borrowed_->data[2] = layout_.swapChroma ? first : second;
    borrowed_->linesize[0] = int(w);
    borrowed_->linesize[1] = borrowed_->linesize[2] = int(w / 2);
    return borrowed_;
  }
  // Packed input: rows bottom-up are read from the last one with a negative stride.
  const uint8_t* src[4] = {base, nullptr, nullptr, nullptr};
  int stride[4] = {int(layout_.rowBytes), 0, 0, 0};
  if (layout_.bottomUp) {
    // Starts at the last stored row, which is the top of the picture, and steps back by rowBytes.
    src[0] = base + layout_.rowBytes * (h - 1);
    stride[0] = -stride[0];
  }
  // The encoder may still hold a reference to the previous frame's buffers, so a private buffer is
  // ensured before scaling into it.
  if (av_frame_make_writable(converted_) < 0) return nullptr;
  int rows = sws_scale(scaler_, src, stride, 0, layout_.height, converted_->data, converted_->linesize);
  // A partial scale is treated as a failure and returns null.
  return rows == layout_.height ? converted_ : nullptr;
}

}  // namespace vfw
