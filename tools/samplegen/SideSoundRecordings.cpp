/*
 * Makes whole test recordings by layout name. A tone of 320 samples per picture (40 ms at 8000 Hz)
 * is coded as the layout carries it and split into one payload per picture. Each payload is paired
 * with a numbered picture and handed to the layout's File builder. SideSoundRecording calls
 * SideSoundPayloads first, and a non-empty error string means failure.
 */
#include "tools/samplegen/SideSoundRecordings.h"

#include <algorithm>

#include "tools/samplegen/SideSoundCoding.h"

namespace samplegen::sidesound {

namespace {

// 320 samples at 8000 Hz are 40 ms, one picture at 25 a second.
constexpr size_t kSamplesPerPicture = 320;

Bytes NumberedPicture(size_t number) {
  // Sizes cycle through seven values, for example picture 3 is 512 + 3 * 61 = 695 bytes. Every
  // byte has its top bit set, so no 00 00 01 start code can occur in a picture.
  Bytes out(512 + (number % 7) * 61);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(0x80 | ((number * 7 + i) & 0x7F));
  return out;
}

// Splits coded sound into `perPicture` bytes for each picture.
std::vector<Bytes> Spread(const Bytes& coded, size_t perPicture, int pictures) {
  std::vector<Bytes> payloads;
  for (size_t i = 0; i < size_t(pictures); ++i) {
    // Pictures past the end of the coded sound get empty payloads. For example, 10 bytes at 4 per
    // picture for 3 pictures give 4, 4 and 2.
    const size_t from = std::min(coded.size(), i * perPicture);
    const size_t to = std::min(coded.size(), from + perPicture);
    payloads.emplace_back(coded.begin() + long(from), coded.begin() + long(to));
  }
  return payloads;
}

Bytes Pcm(const Samples& samples) {
  Bytes out;
  for (int16_t s : samples) {
    // Low byte first, as the TM format record's 16-bit PCM.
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

std::vector<Bytes> SideSoundPayloads(const std::string& layout, int pictures, std::string& error) {
  const Samples tone = Tone(size_t(pictures) * kSamplesPerPicture);
  auto g726 = [&](int rate, bool lsbFirst) {
    Bytes coded = EncodeG726(rate, lsbFirst, tone);
    if (coded.empty()) error = "libavcodec has no G.726 encoder";
    return coded;
  };
  std::vector<Bytes> payloads;
  if (layout == "dh") {
    // The tone fills whole 320-sample blocks, so there is one 164-byte block for each picture.
    payloads = EncodeImaBlocks(15, tone, kSamplesPerPicture);
  } else if (layout == "dh-raw") {
    // 440 Hz at the layout's 4000 Hz.
    payloads = Spread(Pcm(Tone(size_t(pictures) * 160, 880.0)), 320, pictures);
  } else if (layout == "he1") {
    // 24000 bit/s is 3 bits a sample, 120 bytes per 320 samples. 40000 gives 200 bytes, and 32000
    // gives 160.
    payloads = Spread(g726(24000, true), 120, pictures);
  } else if (layout == "he2") {
    payloads = Spread(g726(40000, true), 200, pictures);
  } else if (layout == "jp") {
    for (const Bytes& block : EncodeImaBlocks(11, tone, kSamplesPerPicture))
      payloads.push_back(JpAdpcm168Payload(block));
  } else if (layout == "te") {
    payloads = Spread(g726(32000, true), 160, pictures);
  } else if (layout == "tk") {
    payloads = Spread(g726(32000, false), 160, pictures);
  } else if (layout == "tk-mulaw") {
    const Bytes coded = EncodeMulaw(tone);
    if (coded.empty()) error = "libavcodec has no mu-law encoder";
    payloads = Spread(coded, 320, pictures);
  } else if (layout == "tm") {
    // 320 samples of two bytes each.
    payloads = Spread(Pcm(tone), 640, pictures);
  } else {
    error = "unknown side sound layout " + layout;
  }
  // A missing encoder leaves no partial payloads.
  if (!error.empty()) payloads.clear();
  return payloads;
}

Bytes SideSoundRecording(const std::string& layout, int pictures, std::string& error) {
  const std::vector<Bytes> payloads = SideSoundPayloads(layout, pictures, error);
  if (!error.empty()) return {};
  Interleave content;
  // The picture count follows the payload count, one payload list per picture.
  for (size_t i = 0; i < payloads.size(); ++i) {
    content.pictures.push_back(NumberedPicture(i));
    content.soundAfter.push_back({payloads[i]});
  }
  if (layout == "dh") return DhFile(content, kDhAdpcm);
  if (layout == "dh-raw") return DhFile(content, kDhRaw);
  if (layout == "he1") return HeFile(1, content);
  if (layout == "he2") return HeFile(2, content);
  if (layout == "jp") return JpFile(0, content);
  if (layout == "te") return TeFile(content);
  if (layout == "tk") return TkFile(content, kTkCodecG726);
  if (layout == "tk-mulaw") return TkFile(content, kTkCodecMulaw);
  // Only tm is left here, since unknown names returned above: format tag 1, 8000 Hz, 16 bits.
  return TmFile(TmFormat(1, kToneRate, 16), content);
}

}  // namespace samplegen::sidesound
