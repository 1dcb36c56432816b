#pragma once
// Binding of Decoder6ks.dll (codec kind 105). Every frame goes to the
// library, but which field of its output record holds the picture is not
// known, so no picture is ever returned.
#include <cstdint>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class Decoder6ksBinding final : public VideoDecoder {
 public:
  Decoder6ksBinding();
  ~Decoder6ksBinding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"Decoder6ks.dll"};
  Ave6kCreateDecoder create_ = nullptr;
  Ave6kReleaseDecoder release_ = nullptr;
  Ave6kDecoderOneFrame decodeOneFrame_ = nullptr;
  Ave6kSetVideoQuality setVideoQuality_ = nullptr;
  Ave6kParameters parameters_{};
  Ave6kOutput output_{};
  MakerHandle handle_ = nullptr;
};

}  // namespace quorbel
