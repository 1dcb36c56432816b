#pragma once
// Binding of EEoPlaySdk.dll (codec kind 107): each binding holds one of the
// library's 16 stream slots; its packed 4:2:2 pictures are converted to
// planar Y, U, V.
#include <cstdint>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/VideoDecoder.h"

struct SwsContext;

namespace quorbel {

class EEoPlaySdkBinding final : public VideoDecoder {
 public:
  EEoPlaySdkBinding();
  ~EEoPlaySdkBinding() override;
  EEoPlaySdkBinding(const EEoPlaySdkBinding&) = delete;
  EEoPlaySdkBinding& operator=(const EEoPlaySdkBinding&) = delete;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

  int32_t Slot() const { return slot_; }

 private:
  int32_t slot_;
  // Resolved only while a slot is held: the slots keep the library loaded.
  EEoPlayOpenStream openStream_ = nullptr;
  EEoPlayDecodeVideo decodeVideo_ = nullptr;
  EEoPlayCloseStream closeStream_ = nullptr;
  bool open_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  // The library's in-out variables: frame size / picture address, frame address.
  uintptr_t pictureOrSize_ = 0;
  uintptr_t framePointer_ = 0;
  SwsContext* converter_ = nullptr;
  std::vector<uint8_t> output_;
};

}  // namespace quorbel
