/*
 * Decodes through EEoPlaySdk stream slots. The constructor takes a slot from EEoStreamSlots and
 * resolves the play entries from the module that loaded. OpenDecoder opens the slot's stream at
 * the given size, and DecodeFrame converts each packed 4:2:2 picture to planar 4:2:0 with
 * libswscale into a buffer of its own. The destructor closes the stream before returning the slot,
 * because releasing the last slot unloads the library.
 */
#include "player/decoders/EEoPlaySdkBinding.h"

#include "player/decoders/EEoStreamSlots.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace quorbel {

EEoPlaySdkBinding::EEoPlaySdkBinding() {
  platform::ModuleHandle module = nullptr;
  slot_ = EEoStreamSlots::Take(module);
  // Without a slot the entries stay null, so every OpenDecoder call fails.
  if (slot_ == EEoStreamSlots::kNoSlot) return;
  openStream_ = reinterpret_cast<EEoPlayOpenStream>(platform::ResolveEntry(module, "PlayOpenStream"));
  decodeVideo_ = reinterpret_cast<EEoPlayDecodeVideo>(platform::ResolveEntry(module, "PlayDecodeVideo"));
  closeStream_ = reinterpret_cast<EEoPlayCloseStream>(platform::ResolveEntry(module, "PlayCloseStream"));
}

EEoPlaySdkBinding::~EEoPlaySdkBinding() {
  CloseDecoder();
  EEoStreamSlots::Release(slot_);
}

bool EEoPlaySdkBinding::OpenDecoder(int32_t, int32_t width, int32_t height, const uint8_t*, int32_t) {
  if (open_) CloseDecoder();
  if (!openStream_ || !closeStream_) return false;
  // The size given here becomes the conversion size for every frame; the library is never asked
  // for the decoded size.
  if (openStream_(slot_, EEoStreamParameters{6, 0, width, height, 0, 0}) != 0) return false;
  open_ = true;
  width_ = width;
  height_ = height;
  return true;
}

const uint8_t* EEoPlaySdkBinding::DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize,
                                              int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) {
  // Packed 4:2:2 pairs pixels, and the planes below halve both sides.
  if (!open_ || !decodeVideo_ || width_ <= 0 || height_ <= 0 || width_ % 2 || height_ % 2) return nullptr;
  // On input these hold the frame size, zero-extended, and the frame address. On return the first
  // holds the picture address read back below.
  pictureOrSize_ = uintptr_t(uint32_t(size));
  framePointer_ = reinterpret_cast<uintptr_t>(frame);
  if (decodeVideo_(slot_, frame, size, &pictureOrSize_, &framePointer_) <= 0) return nullptr;
  const auto* picture = reinterpret_cast<const uint8_t*>(pictureOrSize_);
  if (!picture) return nullptr;
  // The converter and buffer are built at the first picture and then reused. The size cannot
  // change until CloseDecoder frees them.
  if (!converter_) {
    converter_ = sws_getContext(width_, height_, AV_PIX_FMT_YUYV422, width_, height_, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
    if (!converter_) return nullptr;
    output_.assign(size_t(width_) * size_t(height_) * 3 / 2, 0);
  }
  const uint8_t* source[1] = {picture};
  // Packed 4:2:2 uses two bytes per pixel in each source row.
  const int sourceStride[1] = {2 * width_};
  // U follows Y at width*height, and V starts a quarter plane later. For 640 x 480, U starts at
  // 307200, V at 384000, and the buffer is 460800 bytes.
  uint8_t* planes[3] = {output_.data(), output_.data() + size_t(width_) * height_,
                        output_.data() + size_t(width_) * height_ * 5 / 4};
  const int strides[3] = {width_, width_ / 2, width_ / 2};
  sws_scale(converter_, source, sourceStride, 0, height_, planes, strides);
  outWidth = width_;
  outHeight = height_;
  outSize = int32_t(output_.size());
  outLayout = kLayoutYUV420;
  return output_.data();
}

int32_t EEoPlaySdkBinding::CloseDecoder() {
  // The slot is kept here; only the destructor gives it back.
  if (open_) closeStream_(slot_);
  open_ = false;
  sws_freeContext(converter_);
  converter_ = nullptr;
  output_ = {};
  return 0;
}

}  // namespace quorbel
