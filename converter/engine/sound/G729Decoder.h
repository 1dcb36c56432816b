#pragma once
// G.729 (and Annex A, the same bit stream) frames of 10 bytes, decoded by
// libavcodec's decoder. A frame holds its 80 bits most significant first, in
// the standard's parameter order; it decodes to 80 samples of 8000 Hz.
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace trelvix {

class G729Decoder {
 public:
  static constexpr int kFrameBytes = 10;
  static constexpr int kFrameSamples = 80;

  G729Decoder() = default;
  ~G729Decoder();
  G729Decoder(const G729Decoder&) = delete;
  G729Decoder& operator=(const G729Decoder&) = delete;

  // Synthesis, post-filter and post-processing state to their start; false
  // when the codec cannot be opened.
  bool Reset();
  // Decodes one frame into 80 samples; false (samples silent) when the
  // decoder is not open or rejects the frame.
  bool DecodeFrame(const uint8_t* frame, int16_t* samples);

 private:
  void Release();

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace trelvix
