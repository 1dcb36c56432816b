/*
 * Drives the HH5KDecoder library. OpenDecoder creates a decoder, keeps the shown size and a
 * resolution code from the extra data, sets the decoder mode and allocates a fixed-size output
 * buffer. DecodeFrame checks the frame's maker header, then has the library decode into that
 * buffer. The size and code stored at open carry over to later opens whenever zero or short extra
 * data is passed.
 */
#include "player/decoders/HH5KDecoderBinding.h"

#include "platform/ByteOrder.h"

namespace quorbel {
namespace {

constexpr int32_t kDecoderMode = 2;
constexpr uint32_t kMakerHeaderSize = 12;

}  // namespace

HH5KDecoderBinding::HH5KDecoderBinding() {
  init_ = library_.Resolve<Hh5kInitDecoder>("HH5KDecoder_InitDecoder");
  release_ = library_.Resolve<Hh5kReleaseDecoder>("HH5KDecoder_ReleaseDecoder");
  decodeOneFrame_ = library_.Resolve<Hh5kDecodeOneFrame>("HH5KDecoder_DecodeOneFrame");
  setDecoderMode_ = library_.Resolve<Hh5kSetDecoderMode>("HH5KDecoder_SetDecoderMode");
}

HH5KDecoderBinding::~HH5KDecoderBinding() { CloseDecoder(); }

bool HH5KDecoderBinding::OpenDecoder(int32_t, int32_t width, int32_t height, const uint8_t* extra,
                                     int32_t extraLength) {
  if (handle_) CloseDecoder();
  if (!init_ || !release_) return false;
  handle_ = init_();
  if (!handle_) return false;
  // A zero width or height keeps the value held before, so a reopen without a size reuses the last
  // one.
  if (width != 0) width_ = width;
  if (height != 0) height_ = height;
  // The code is the first four bytes, little-endian. Absent or shorter extra data keeps the
  // previous code.
  if (extra && extraLength >= 4) resolutionCode_ = int32_t(bytes::U32LE(extra));
  if (setDecoderMode_) setDecoderMode_(handle_, width_, kDecoderMode);
  output_.assign(size_t(maker::kFixedOutputSize), 0);
  return true;
}

const uint8_t* HH5KDecoderBinding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize,
                                               int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) {
  if (!handle_ || !decodeOneFrame_) return nullptr;
  // The library is not told the frame size: it reads the one in the maker
  // header, which must therefore lie within the frame.
  if (size < int32_t(kMakerHeaderSize) || bytes::U32LE(frame + 4) > uint32_t(size) - kMakerHeaderSize) return nullptr;
  // The record is rebuilt each call from the stored code and size, and the library reports the
  // decoded width and height back in it.
  Hh5kFrameRecord record{resolutionCode_, height_, width_, resolutionCode_, {0, 0, 0}};
  if (decodeOneFrame_(handle_, frame, output_.data(), &record) != 0) return nullptr;
  // Both the decoded and the shown picture must fit the buffer. outSize follows the decoded size
  // while the dimensions are the shown ones, so a 704 x 576 decode shown at 352 x 288 gives an
  // outSize of 608256.
  const int64_t pictureSize = int64_t(record.width) * record.height * 3 / 2;
  const int64_t shownSize = int64_t(width_) * height_ * 3 / 2;
  if (pictureSize <= 0 || pictureSize > int64_t(output_.size()) || shownSize <= 0 ||
      shownSize > int64_t(output_.size()))
    return nullptr;
  outSize = int32_t(pictureSize);
  outWidth = width_;
  outHeight = height_;
  outLayout = kLayoutYUV420;
  return output_.data();
}

int32_t HH5KDecoderBinding::CloseDecoder() {
  // release_ is always set when handle_ is, because OpenDecoder requires it.
  if (handle_) release_(handle_);
  handle_ = nullptr;
  output_ = {};
  return 0;
}

}  // namespace quorbel
