#pragma once
// Binding of the decoder in HBPlaySDK.dll (codec kind 101): pictures come
// out planar Y, U, V in a buffer sized by the library at the first frame.
#include <cstdint>
#include <vector>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class HBPlaySdkBinding final : public VideoDecoder {
 public:
  HBPlaySdkBinding();
  ~HBPlaySdkBinding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"HBPlaySDK.dll"};
  HbPlayOpenStreamEx openStreamEx_ = nullptr;
  HbPlayCloseStream closeStream_ = nullptr;
  HbPlayDecodeOneFrame decodeOneFrame_ = nullptr;
  MakerHandle handle_ = nullptr;
  std::vector<uint8_t> output_;  // the capacity the library asked for at the first frame
};

}  // namespace quorbel
