#pragma once
// Decoder for H.263, Microsoft MPEG-4 (versions 1 to 3), MPEG-4 Part 2, H.264
// and Motion JPEG through libavcodec. Every picture leaves as planar 4:2:0
// (Y, U, V, limited range) through libswscale, in a buffer of its own.
#include <cstdint>

#include "player/decoders/VideoDecoder.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace quorbel {

class FFmpegDecoder final : public VideoDecoder {
 public:
  FFmpegDecoder() = default;
  ~FFmpegDecoder() override;
  FFmpegDecoder(const FFmpegDecoder&) = delete;
  FFmpegDecoder& operator=(const FFmpegDecoder&) = delete;

  bool OpenDecoder(int32_t codecKind, int32_t width, int32_t height, const uint8_t* extra,
                   int32_t extraLength) override;
  const uint8_t* DecodeFrame(const uint8_t* frame, int32_t size, int32_t& outSize, int32_t& outWidth,
                             int32_t& outHeight, int32_t& outLayout) override;
  int32_t CloseDecoder() override;
  int32_t ReorderDepth() const override;
  const uint8_t* DrainPicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout) override;
  void Flush() override;

  // libavcodec's codec id for a CodecKind; MPEG-4 Part 2 for any kind
  // without a codec of its own.
  static int CodecIdForKind(int32_t codecKind);
  // Slice threads the codec context is opened with.
  static int DecoderThreadCount();

 private:
  // (Re)builds the scaler and output buffer when the decoded picture's size,
  // pixel format or range differs from the last one.
  bool PrepareOutput(int width, int height, int format, bool fullRange);
  void ReleaseOutput();
  // The codec's next picture converted into the output buffer, or null.
  const uint8_t* ReceivePicture(int32_t& outSize, int32_t& outWidth, int32_t& outHeight, int32_t& outLayout);

  SwsContext* scaler_ = nullptr;
  const AVCodec* codec_ = nullptr;
  AVCodecContext* codecContext_ = nullptr;
  AVFrame* decodedFrame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool draining_ = false;  // the end of the stream was signalled to the codec
  uint8_t* outputBuffer_ = nullptr;  // av_malloc'd, planes contiguous Y, U, V
  uint8_t* outputPlanes_[4] = {};
  int outputStrides_[4] = {};
  int32_t outputSize_ = 0;
  // What the scaler and buffer were built for.
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int sourceFormat_ = -1;
  bool sourceFullRange_ = false;
};

}  // namespace quorbel
