/*
 * Resolves the library's entry points once, then drives them through the VideoDecoder interface.
 * OpenDecoder creates a handle from a fixed parameter record, DecodeFrame refills that record for
 * each frame, and CloseDecoder releases the handle. Both records live in the object and are shared
 * by every call on its handle.
 */
#include "player/decoders/Decoder6ksBinding.h"

#if defined(__x86_64__) || defined(__i386__)
#include <mmintrin.h>
#endif

namespace quorbel {
namespace {

// The stream header the library is created with.
constexpr uint8_t kStreamHeader[19] = {0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x00, 0x84,
                                       0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F, 0x00};
constexpr int32_t kParameterTail = 6800;

}  // namespace

// An entry point the library lacks stays null: OpenDecoder then refuses without create or release,
// DecodeFrame without the frame call, and the quality call is simply skipped.
Decoder6ksBinding::Decoder6ksBinding() {
  create_ = library_.Resolve<Ave6kCreateDecoder>("AVE6KDecoder_CreateDecoder");
  release_ = library_.Resolve<Ave6kReleaseDecoder>("AVE6KDecoder_ReleaseDecoder");
  decodeOneFrame_ = library_.Resolve<Ave6kDecoderOneFrame>("AVE6KDecoder_DecoderOneFrame");
  setVideoQuality_ = library_.Resolve<Ave6kSetVideoQuality>("AVE6KDecoder_SetVideoQuality");
}

Decoder6ksBinding::~Decoder6ksBinding() { CloseDecoder(); }

bool Decoder6ksBinding::OpenDecoder(int32_t, int32_t, int32_t, const uint8_t*, int32_t) {
  // Reopening releases the earlier handle first, so one object holds at most one.
  if (handle_) CloseDecoder();
  if (!create_ || !release_) return false;
  parameters_ = {kStreamHeader, 0, 0, 288, int32_t(sizeof kStreamHeader), 0, kParameterTail};
  output_ = {};
  handle_ = create_(&parameters_, &output_);
  if (!handle_) return false;
  if (setVideoQuality_) setVideoQuality_(handle_, 1);
  return true;
}

const uint8_t* Decoder6ksBinding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize,
                                              int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !decodeOneFrame_) return nullptr;
  parameters_.data = frame;
  parameters_.flag = 1;
  parameters_.width = 352;
  parameters_.height = 288;
  parameters_.length = size;
  const int32_t result = decodeOneFrame_(handle_, &parameters_, &output_);
#if defined(__x86_64__) || defined(__i386__)
  _mm_empty();  // the library leaves the MMX state in use
#endif
  if (result > 0) outSize = outWidth = outHeight = outLayout = 0;
  return nullptr;
}

int32_t Decoder6ksBinding::CloseDecoder() {
  // Clearing the handle lets the destructor's later call do nothing; the result is always 0.
  if (handle_) release_(handle_);
  handle_ = nullptr;
  return 0;
}

}  // namespace quorbel
