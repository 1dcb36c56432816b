#pragma once
// One decoder per playing port, chosen by the reader's CodecKind.
#include <cstdint>
#include <memory>

namespace quorbel {

enum PictureLayout : int32_t {
  kLayoutYUV420 = 0,  // planar Y, U, V
  kLayoutYVU420 = 1,  // planar Y, V, U
  kLayoutYUYV422 = 2, // packed Y0 U Y1 V
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;
  virtual bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                           int32_t extraLength) = 0;
  // At most one picture per call; the picture stays valid until the next
  // DecodeFrame or CloseDecoder. Null leaves the out values untouched.
  virtual const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                                     int32_t& outHeight, int32_t& outLayout) = 0;
  virtual int32_t CloseDecoder() = 0;

  // Streams that reorder pictures (B-frames) keep some back: a picture comes
  // out only after later frames went in, in display order. How many the
  // decoder may be holding back at the moment.
  virtual int32_t ReorderDepth() const { return 0; }
  // No further frame follows: the pictures still held back, one per call,
  // then null. The decoder then takes frames again from a key frame.
  virtual const uint8_t* DrainPicture(int32_t& /*outSize*/, int32_t& /*outWidth*/, int32_t& /*outHeight*/,
                                      int32_t& /*outLayout*/) {
    return nullptr;
  }
  // Forgets held pictures and references (a seek or a rewind): the next
  // picture comes only from frames decoded after the call.
  virtual void Flush() {}
};

// The decoder class for a CodecKind, or null for a kind outside the table.
std::unique_ptr<VideoDecoder> CreateDecoder(int32_t codecKind);

}  // namespace quorbel
