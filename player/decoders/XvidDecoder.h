#pragma once
// MPEG-4 Part 2 through the Xvid core. The picture size comes from the
// stream's own headers; pictures leave as planar 4:2:0 (Y, U, V) written by
// Xvid straight into the output buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/decoders/VideoDecoder.h"

namespace quorbel {

class XvidDecoder final : public VideoDecoder {
 public:
  XvidDecoder() = default;
  ~XvidDecoder() override;
  XvidDecoder(const XvidDecoder&) = delete;
  XvidDecoder& operator=(const XvidDecoder&) = delete;

  // The arguments are not used: the stream announces its size.
  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  // Xvid's destroy status, or -1 when no instance was open.
  int32_t CloseDecoder() override;

  // Bytes held by the output buffer; for tests of its reuse.
  size_t OutputCapacity() const { return outputCapacity_; }

 private:
  // A stream header announced a size: grows the buffer when it is too small.
  bool AdoptStreamSize(int width, int height);

  int32_t outputSize_ = 0;
  void* handle_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<uint8_t[]> outputBuffer_;
  size_t outputCapacity_ = 0;
  // The frame copied with zero padding: Xvid reads whole words around the
  // bitstream's ends.
  std::vector<uint8_t> input_;
};

}  // namespace quorbel
