#pragma once
// Decoders for one recording's video and sound streams. Pictures come out
// as planar 4:2:0 (chroma rounded up for odd sizes) in the flavour's plane
// order, sound as 16-bit mono samples. Buffers are reused from frame to
// frame; each result is valid until the next call.
#include <cstdint>
#include <functional>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace openlibs {

struct DecodedPicture {
  const uint8_t* data;
  int32_t size;
  int32_t width, height;
};

struct DecodedSound {
  const uint8_t* data;
  int32_t size;
  int32_t sampleRate;
  int64_t pts;  // in the stream's time base, AV_NOPTS_VALUE when unknown
};

class FrameDecoder {
 public:
  FrameDecoder() = default;
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // False when libavcodec has no decoder for the stream. A null stream opens nothing.
  bool OpenVideo(const AVStream* stream, bool chromaVFirst);
  bool OpenSound(const AVStream* stream);
  // Mono sound of libavcodec's decoder `name` at `sampleRate`, fed one coded record per packet.
  bool OpenSound(const char* name, int32_t sampleRate);

  // Feeds one packet (null: the end, drains the decoder) and hands out every
  // picture or sound block it gives.
  void DecodeVideo(const AVPacket* packet, const std::function<void(const DecodedPicture&)>& deliver);
  void DecodeSound(const AVPacket* packet, const std::function<void(const DecodedSound&)>& deliver);

 private:
  bool ToPlanar(const AVFrame* frame);
  void ToMono(const AVFrame* frame);

  AVCodecContext* video_ = nullptr;
  AVCodecContext* sound_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  bool chromaVFirst_ = false;
  std::vector<uint8_t> picture_;
  std::vector<int16_t> samples_;
};

}  // namespace openlibs
