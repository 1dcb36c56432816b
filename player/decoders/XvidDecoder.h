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
  // Streams with B-frames (no low-delay flag) hold the last reference
  // picture back until the next one is decoded.
  int32_t ReorderDepth() const override { return holdsReference_ ? 1 : 0; }
  const uint8_t* DrainPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) override;
  void Flush() override;

  // Bytes held by the output buffer; for tests of its reuse.
  size_t OutputCapacity() const { return outputCapacity_; }

 private:
  // A stream header announced a size: grows the buffer when it is too small.
  bool AdoptStreamSize(int width, int height);
  // Decodes what waits in input_ up to its first picture; bytes after that
  // picture (a packed B-frame) stay waiting for the next call.
  const uint8_t* DecodeWaiting(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout);
  // One Xvid decode call; length -1 asks for the held picture.
  int Decode(const uint8_t* bitstream, int length, int& type);
  // The picture Xvid just wrote, its odd-size chroma edges completed.
  const uint8_t* FinishPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout);

  int32_t outputSize_ = 0;
  void* handle_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<uint8_t[]> outputBuffer_;
  size_t outputCapacity_ = 0;
  // Bytes still to decode, copied with zero padding: Xvid reads whole words
  // around the bitstream's ends.
  std::vector<uint8_t> input_;
  size_t waiting_ = 0;
  bool holdsReference_ = false;
  bool discontinuity_ = false;  // the next call starts afresh after a seek
  int referencesSinceRestart_ = 2;  // intra and predicted pictures decoded since a seek, up to 2
};

}  // namespace quorbel
