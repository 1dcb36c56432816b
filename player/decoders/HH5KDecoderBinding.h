#pragma once
// Binding of HH5KDecoder.dll (codec kind 106): frames in the 12-byte maker
// frame form in, planar Y, U, V out into a fixed buffer of the binding. The
// reader's DecoderConfig gives the resolution code.
#include <cstdint>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class HH5KDecoderBinding final : public VideoDecoder {
 public:
  HH5KDecoderBinding();
  ~HH5KDecoderBinding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"HH5KDecoder.dll"};
  Hh5kInitDecoder init_ = nullptr;
  Hh5kReleaseDecoder release_ = nullptr;
  Hh5kDecodeOneFrame decodeOneFrame_ = nullptr;
  Hh5kSetDecoderMode setDecoderMode_ = nullptr;
  MakerHandle handle_ = nullptr;
  int32_t width_ = 704;
  int32_t height_ = 576;
  int32_t resolutionCode_ = 0;
  std::vector<uint8_t> output_;  // maker::kFixedOutputSize while open
};

}  // namespace quorbel
