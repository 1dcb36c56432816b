#pragma once
// Binding of dllh264.dll (codec kind 104): the library writes planar Y, U, V
// into a fixed buffer of the binding.
#include <cstdint>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class Dllh264Binding final : public VideoDecoder {
 public:
  Dllh264Binding();
  ~Dllh264Binding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"dllh264.dll"};
  H264DecodeCleanAll cleanAll_ = nullptr;
  H264DecodeInit init_ = nullptr;
  H264DecodeEnd end_ = nullptr;
  H264DecodeFrame decodeFrame_ = nullptr;
  MakerHandle handle_ = nullptr;
  std::vector<uint8_t> output_;  // maker::kFixedOutputSize while open
};

}  // namespace quorbel
