#pragma once
// Binding of hi_h264dec_w.dll (codec kind 103): the library's planes, with
// their pitches, are copied into one planar Y, U, V buffer.
#include <cstdint>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class Hi264Binding final : public VideoDecoder {
 public:
  Hi264Binding();
  ~Hi264Binding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"hi_h264dec_w.dll"};
  Hi264DecCreateEntry create_ = nullptr;
  Hi264DecDestroyEntry destroy_ = nullptr;
  Hi264DecAUEntry decodeAU_ = nullptr;
  Hi264Attributes attributes_{};
  MakerHandle handle_ = nullptr;
  std::vector<uint8_t> output_;  // sized by the pictures
};

}  // namespace quorbel
