// sounddecodebench [SECONDS]: times the built-in sound decoders on SECONDS
// (default 60) of 8000 Hz sound, in the pieces the side readers hand them:
// G.726 at 32 kbit/s in both packings (160 bytes per call), IMA ADPCM
// layouts 11 and 15 (164-byte blocks), G.729 (10-byte frames). The G.726 and
// IMA input is a coded 440 Hz tone; G.729 frames are pseudo-random bits (no
// encoder here). Prints the best of three rounds per decoder, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "converter/engine/sound/G726Decoder.h"
#include "converter/engine/sound/G726NibbleDecoder.h"
#include "converter/engine/sound/G729Decoder.h"
#include "converter/engine/sound/ImaAdpcm.h"
#include "tools/samplegen/SideSoundCoding.h"

namespace {

double BestMs(const std::function<void()>& run) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  namespace ss = samplegen::sidesound;
  using namespace trelvix;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds < 1 || seconds > 3600) {
    std::fprintf(stderr, "usage: sounddecodebench [SECONDS]\n");
    return 2;
  }
  const ss::Samples tone = ss::Tone(size_t(seconds) * 8000);
  const ss::Bytes lsbFirst = ss::EncodeG726(32000, true, tone);
  const ss::Bytes msbFirst = ss::EncodeG726(32000, false, tone);
  const auto blocks11 = ss::EncodeImaBlocks(11, tone, 320);
  const auto blocks15 = ss::EncodeImaBlocks(15, tone, 320);
  std::vector<uint8_t> frames(size_t(seconds) * 1000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = uint8_t((i * 2654435761u) >> 13);
  std::vector<int16_t> out(1024);

  const double g726 = BestMs([&] {
    G726Decoder decoder;
    decoder.Init(32000);
    for (size_t at = 0; at + 160 <= lsbFirst.size(); at += 160) decoder.Decode(out.data(), 1024, &lsbFirst[at], 160);
  });
  const double nibble = BestMs([&] {
    G726NibbleDecoder decoder;
    decoder.Init(32000);
    for (size_t at = 0; at + 160 <= msbFirst.size(); at += 160) decoder.Decode(out.data(), 1024, &msbFirst[at], 160);
  });
  auto ima = [&](int layout, const std::vector<ss::Bytes>& blocks) {
    return BestMs([&] {
      ImaAdpcmState state;
      for (const auto& block : blocks) ImaAdpcmDecode(state, layout, out.data(), out.size(), block.data(), block.size());
    });
  };
  const double ima11 = ima(kImaLayoutHighNibbleFirst, blocks11);
  const double ima15 = ima(kImaLayoutLowNibbleFirst, blocks15);
  const double g729 = BestMs([&] {
    G729Decoder decoder;
    decoder.Reset();
    for (size_t at = 0; at + 10 <= frames.size(); at += 10) decoder.DecodeFrame(&frames[at], out.data());
  });
  std::printf("%d s of sound, ms: G.726 lsb-first %.1f, G.726 nibbles %.1f, IMA 11 %.1f, IMA 15 %.1f, G.729 %.1f\n",
              seconds, g726, nibble, ima11, ima15, g729);
  return 0;
}
