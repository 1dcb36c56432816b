/*
 * Drives the dllh264 library through entries resolved once. The constructor resolves them and runs
 * the library-wide init. OpenDecoder creates a handle and a fixed-size output buffer, DecodeFrame
 * has the library write each picture into that buffer, and CloseDecoder ends the handle. The
 * library-wide clean-up runs only in the destructor, after the handle is closed.
 */
#include "player/decoders/Dllh264Binding.h"

#if defined(__x86_64__) || defined(__i386__)
#include <mmintrin.h>
#endif

namespace quorbel {
namespace {

// The library leaves the processor's MMX state in use; floating point code
// after it would compute garbage.
void ClearMmxState() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_empty();
#endif
}

}  // namespace

Dllh264Binding::Dllh264Binding() {
  cleanAll_ = library_.Resolve<H264DecodeCleanAll>("h264_decode_clean_all");
  init_ = library_.Resolve<H264DecodeInit>("h264_decode_init");
  end_ = library_.Resolve<H264DecodeEnd>("h264_decode_end");
  decodeFrame_ = library_.Resolve<H264DecodeFrame>("h264_decode_frame");
  // The global init is optional. When it is absent, the other entries are still used as resolved.
  if (auto initAll = library_.Resolve<H264DecodeInitAll>("h264_decode_init_all")) initAll();
}

Dllh264Binding::~Dllh264Binding() {
  CloseDecoder();
  if (cleanAll_) cleanAll_();
}

bool Dllh264Binding::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  if (handle_) CloseDecoder();
  if (!init_ || !end_) return false;
  handle_ = init_();
  if (!handle_) return false;
  // The decode call gets this buffer without its length, so it is sized to the fixed maximum
  // before any frame is decoded.
  output_.assign(size_t(maker::kFixedOutputSize), 0);
  return true;
}

const uint8_t* Dllh264Binding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                           int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !decodeFrame_) return nullptr;
  int32_t w = 0, h = 0, frameSize = size;
  const int32_t result = decodeFrame_(handle_, frame, size, output_.data(), &w, &h, &frameSize, 1);
  // The state is emptied right after the call, even when decoding failed, so any floating point
  // code that follows starts clean.
  ClearMmxState();
  if (result <= 0) return nullptr;
  // Planar 4:2:0 size. For 352 x 288 that is 101376 luma bytes plus two chroma planes of 25344,
  // giving 152064. The 64-bit product keeps large reported sizes from overflowing before the
  // buffer check.
  const int64_t pictureSize = int64_t(w) * h * 3 / 2;
  if (w <= 0 || h <= 0 || pictureSize > int64_t(output_.size())) return nullptr;
  outWidth = w;
  outHeight = h;
  outSize = int32_t(pictureSize);
  outLayout = kLayoutYUV420;
  return output_.data();
}

int32_t Dllh264Binding::CloseDecoder() {
  // end_ is always set when handle_ is, because OpenDecoder refuses to create a handle without it.
  if (handle_) end_(handle_);
  handle_ = nullptr;
  output_ = {};
  return 0;
}

}  // namespace quorbel
