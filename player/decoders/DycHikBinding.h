#pragma once
// Binding of DycHikSingleThreadDecode.dll (codec kind 102): pictures come
// out planar Y, V, U in the library's own memory.
#include <cstdint>

#include "player/decoders/MakerDecoderEntries.h"
#include "player/decoders/MakerLibrary.h"
#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class DycHikBinding final : public VideoDecoder {
 public:
  DycHikBinding();
  ~DycHikBinding() override;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;

 private:
  MakerLibrary library_{"DycHikSingleThreadDecode.dll"};
  HkStdCreateHandle createHandle_ = nullptr;
  HkStdInputData inputData_ = nullptr;
  HkStdGetOneFrame getOneFrame_ = nullptr;
  HkStdDestroyHandle destroyHandle_ = nullptr;
  MakerHandle handle_ = nullptr;
};

}  // namespace quorbel
