#pragma once
// One libavcodec sound encoder (libmp3lame, adpcm_ms, adpcm_ima_wav) fed with
// interleaved 16-bit samples, frame by frame; its packets are appended to a
// byte queue.
#include <cstdint>
#include <vector>

#include "platform/vfw/SoundFormats.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vfw {

class SoundEncoder {
 public:
  SoundEncoder() = default;
  ~SoundEncoder();
  SoundEncoder(const SoundEncoder&) = delete;
  SoundEncoder& operator=(const SoundEncoder&) = delete;

  static bool Available(const SoundFormat& target);
  bool Open(const SoundFormat& target);
  void Close();
  bool IsOpen() const { return context_ != nullptr; }
  // Samples per channel of one frame.
  int FrameSamples() const { return frameSamples_; }
  // frames per channel: FrameSamples(), or fewer for the last one.
  bool Encode(const int16_t* interleaved, int frames, std::vector<uint8_t>& out);
  // Ends the stream: everything the encoder still holds goes to out.
  bool Drain(std::vector<uint8_t>& out);

 private:
  bool Receive(std::vector<uint8_t>& out);

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int frameSamples_ = 0;
  int channels_ = 0;
};

}  // namespace vfw
