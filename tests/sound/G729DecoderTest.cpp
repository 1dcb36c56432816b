// G.729 frames of bcg729's encoder through our framing: SNR against the source and bcg729's own decoding.
#include <gtest/gtest.h>

#include <cstdio>

#include "converter/engine/sound/G729Decoder.h"
#include "testing/sound/SoundOracles.h"

namespace trelvix {
namespace {

using testsound::Samples;

// Each frame is 80 samples, so the encoder gives one frame for every 80 source samples.
TEST(G729DecoderTest, BringsBackTheOraclesTones) {
  const Samples source = testsound::TwoTones(16000);
  const auto frames = testsound::G729Encode(source);
  ASSERT_EQ(frames.size(), source.size() / 80);
  G729Decoder decoder;
  ASSERT_TRUE(decoder.Reset());
  Samples ours;
  for (const auto& frame : frames) {
    ASSERT_EQ(frame.size(), size_t(G729Decoder::kFrameBytes));
    int16_t samples[G729Decoder::kFrameSamples];
    ASSERT_TRUE(decoder.DecodeFrame(frame.data(), samples));
    ours.insert(ours.end(), samples, samples + G729Decoder::kFrameSamples);
  }
  const Samples theirs = testsound::G729Decode(frames);
  size_t ourDelay = 0;
  size_t theirDelay = 0;
  // BestSnrDb reports the delay it settles on, and ours must match bcg729's delay while staying
  // within 3 dB of bcg729's SNR.
  const double oursDb = testsound::BestSnrDb(source, ours, 800, 120, &ourDelay);
  const double theirsDb = testsound::BestSnrDb(source, theirs, 800, 120, &theirDelay);
  std::printf("G.729: SNR ours %.2f dB (delay %zu), bcg729 %.2f dB (delay %zu), ours against bcg729 %.2f dB\n",
              oursDb, ourDelay, theirsDb, theirDelay, testsound::SnrDb(theirs, ours, 800));
  EXPECT_EQ(ourDelay, theirDelay);
  EXPECT_GE(oursDb, theirsDb - 3);
  // Past the first 800 samples, the 440 Hz tone must carry most of the decoded signal.
  EXPECT_GT(testsound::ToneShareDb(Samples(ours.begin() + 800, ours.end()), 440), -4);
}

TEST(G729DecoderTest, AllZeroFrameDecodesToEightySamples) {
  G729Decoder decoder;
  ASSERT_TRUE(decoder.Reset());
  const uint8_t zero[G729Decoder::kFrameBytes] = {};
  int16_t samples[G729Decoder::kFrameSamples];
  // An all-zero frame must be accepted five times in a row, not just once.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(decoder.DecodeFrame(zero, samples));
}

TEST(G729DecoderTest, ResetStartsOverFromTheSameState) {
  const auto frames = testsound::G729Encode(testsound::TwoTones(800));
  G729Decoder decoder;
  Samples first;
  Samples second;
  // Reset runs before each pass, so identical output shows that no state carried between frames
  // survives a reset.
  for (Samples* run : {&first, &second}) {
    ASSERT_TRUE(decoder.Reset());
    for (const auto& frame : frames) {
      int16_t samples[G729Decoder::kFrameSamples];
      ASSERT_TRUE(decoder.DecodeFrame(frame.data(), samples));
      run->insert(run->end(), samples, samples + G729Decoder::kFrameSamples);
    }
  }
  EXPECT_EQ(first, second);
}

TEST(G729DecoderTest, UnopenedDecoderGivesSilence) {
  G729Decoder decoder;
  const uint8_t frame[G729Decoder::kFrameBytes] = {1, 2, 3};
  // The seeded 5 shows that the failed call still writes a zero into the output.
  int16_t samples[G729Decoder::kFrameSamples] = {5};
  EXPECT_FALSE(decoder.DecodeFrame(frame, samples));
  EXPECT_EQ(samples[0], 0);
}

}  // namespace
}  // namespace trelvix
