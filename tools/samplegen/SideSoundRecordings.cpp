#include "tools/samplegen/SideSoundRecordings.h"

#include <algorithm>

#include "tools/samplegen/SideSoundCoding.h"

namespace samplegen::sidesound {

namespace {

constexpr size_t kSamplesPerPicture = 320;

Bytes NumberedPicture(size_t number) {
  Bytes out(512 + (number % 7) * 61);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(0x80 | ((number * 7 + i) & 0x7F));
  return out;
}

// Splits coded sound into `perPicture` bytes after each picture.
Interleave Spread(const Bytes& coded, size_t perPicture, int pictures) {
  Interleave content;
  for (size_t i = 0; i < size_t(pictures); ++i) {
    content.pictures.push_back(NumberedPicture(i));
    const size_t from = std::min(coded.size(), i * perPicture);
    const size_t to = std::min(coded.size(), from + perPicture);
    content.soundAfter.push_back({Bytes(coded.begin() + long(from), coded.begin() + long(to))});
  }
  return content;
}

Interleave OneBlockEach(const std::vector<Bytes>& blocks, Bytes (*wrap)(const Bytes&)) {
  Interleave content;
  for (size_t i = 0; i < blocks.size(); ++i) {
    content.pictures.push_back(NumberedPicture(i));
    content.soundAfter.push_back({wrap ? wrap(blocks[i]) : blocks[i]});
  }
  return content;
}

Bytes Pcm(const Samples& samples) {
  Bytes out;
  for (int16_t s : samples) {
    out.push_back(uint8_t(s));
    out.push_back(uint8_t(uint16_t(s) >> 8));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& SideSoundLayoutNames() {
  static const std::vector<std::string> kNames = {"dh", "dh-raw", "he1", "he2", "jp", "te", "tk", "tk-mulaw", "tm"};
  return kNames;
}

Bytes SideSoundRecording(const std::string& layout, int pictures, std::string& error) {
  const Samples tone = Tone(size_t(pictures) * kSamplesPerPicture);
  auto g726 = [&](int rate, bool lsbFirst) {
    Bytes coded = EncodeG726(rate, lsbFirst, tone);
    if (coded.empty()) error = "libavcodec has no G.726 encoder";
    return coded;
  };
  Bytes file;
  if (layout == "dh") {
    file = DhFile(OneBlockEach(EncodeImaBlocks(15, tone, kSamplesPerPicture), nullptr), kDhAdpcm);
  } else if (layout == "dh-raw") {
    // 440 Hz at the layout's 4000 Hz.
    file = DhFile(Spread(Pcm(Tone(size_t(pictures) * 160, 880.0)), 320, pictures), kDhRaw);
  } else if (layout == "he1") {
    file = HeFile(1, Spread(g726(24000, true), 120, pictures));
  } else if (layout == "he2") {
    file = HeFile(2, Spread(g726(40000, true), 200, pictures));
  } else if (layout == "jp") {
    file = JpFile(0, OneBlockEach(EncodeImaBlocks(11, tone, kSamplesPerPicture), JpAdpcm168Payload));
  } else if (layout == "te") {
    file = TeFile(Spread(g726(32000, true), 160, pictures));
  } else if (layout == "tk") {
    file = TkFile(Spread(g726(32000, false), 160, pictures), kTkCodecG726);
  } else if (layout == "tk-mulaw") {
    const Bytes coded = EncodeMulaw(tone);
    if (coded.empty()) error = "libavcodec has no mu-law encoder";
    file = TkFile(Spread(coded, 320, pictures), kTkCodecMulaw);
  } else if (layout == "tm") {
    file = TmFile(TmFormat(1, 8000, 16), Spread(Pcm(tone), 640, pictures));
  } else {
    error = "unknown side sound layout " + layout;
  }
  if (!error.empty()) file.clear();
  return file;
}

}  // namespace samplegen::sidesound
