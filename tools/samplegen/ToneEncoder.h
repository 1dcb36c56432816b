#pragma once
// A 440 Hz tone, mono, coded by one of libavcodec's sound encoders: the sound
// the makers' layouts carry beside their pictures.
#include <cstdint>
#include <vector>

struct AVCodecParameters;

namespace samplegen {

struct TonePacket {
  std::vector<uint8_t> data;
  int64_t pts = 0;  // its first sample's number
};

struct EncodedTone {
  EncodedTone() = default;
  EncodedTone(const EncodedTone&) = delete;
  EncodedTone& operator=(const EncodedTone&) = delete;
  ~EncodedTone();

  std::vector<TonePacket> packets;
  AVCodecParameters* parameters = nullptr;  // the encoder's, for a muxer
  int sampleRate = 0;
};

// `seconds` of the tone through the encoder `name` ("mp2", "pcm_alaw", ...) at
// `sampleRate`; encoders without a frame size get a 25th of a second per
// packet. False when the encoder is missing or refuses.
bool EncodeTone(const char* name, int sampleRate, double seconds, EncodedTone& tone);

}  // namespace samplegen
