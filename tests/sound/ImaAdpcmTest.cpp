// IMA ADPCM layouts 11 and 15: bit-exact against libavcodec, SNR against spandsp's encoder, block limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "converter/engine/sound/ImaAdpcm.h"
#include "testing/sound/SoundOracles.h"

namespace trelvix {
namespace {

using testsound::Bytes;
using testsound::ImaPacking;
using testsound::Samples;

// 320 samples at two codes per byte fill 160 bytes, plus the 4-byte header.
constexpr size_t kSamplesPerBlock = 320;  // 164-byte blocks, 40 ms

// The output is sized by ImaAdpcmSamples for the layout and block size. The decode uses a fresh
// state and must return twice that count, which is bytes written.
Samples DecodeBlock(int layout, const Bytes& block) {
  Samples out(ImaAdpcmSamples(layout, block.size()));
  ImaAdpcmState state;
  EXPECT_EQ(ImaAdpcmDecode(state, layout, out.data(), out.size(), block.data(), block.size()), out.size() * 2);
  return out;
}

TEST(ImaAdpcmTest, Layout11MatchesLibavcodecBitExactlyAndKeepsTheTones) {
  const Samples source = testsound::TwoTones(8000);
  const auto blocks = testsound::ImaEncodeBlocks(ImaPacking::HighNibbleFirst, source, kSamplesPerBlock);
  ASSERT_EQ(blocks.size(), source.size() / kSamplesPerBlock);
  Samples ours;
  for (const Bytes& block : blocks) {
    ASSERT_EQ(block.size(), 4 + kSamplesPerBlock / 2);
    const Samples decoded = DecodeBlock(kImaLayoutHighNibbleFirst, block);
    // 321 samples are the header's predictor given as a first sample, plus one sample per code.
    ASSERT_EQ(decoded.size(), 1 + kSamplesPerBlock);
    // libavcodec's WAV blocks are the same but low nibble first.
    Bytes wav = block;
    // Only the data bytes after the 4-byte header are swapped. For example, 0x7E becomes 0xE7, so
    // libavcodec reads the same codes in the same order.
    for (size_t i = 4; i < wav.size(); ++i) wav[i] = uint8_t((wav[i] << 4) | (wav[i] >> 4));
    ASSERT_EQ(decoded, testsound::ImaWavDecode(wav));
    ours.insert(ours.end(), decoded.begin() + 1, decoded.end());  // the header sample repeats the last one
  }
  const Samples theirs = testsound::ImaDecodeBlocks(ImaPacking::HighNibbleFirst, blocks);
  const double oursDb = testsound::SnrDb(source, ours, 400);
  std::printf("IMA layout 11: SNR ours %.2f dB, spandsp %.2f dB, ours against spandsp %.2f dB\n", oursDb,
              testsound::SnrDb(source, theirs, 400), testsound::SnrDb(theirs, ours, 400));
  EXPECT_GE(oursDb, 22);
}

// Layout 15 halves every step (shift 4): a standard encoder given twice the
// signal and half the header predictor gives codes it brings back at scale 1.
TEST(ImaAdpcmTest, Layout15HalvesTheStandardStepsAndKeepsTheTones) {
  const Samples source = testsound::TwoTones(8000);
  const Samples doubled = testsound::TwoTones(8000, 2.0);
  const auto blocks = testsound::ImaEncodeBlocks(ImaPacking::LowNibbleFirst, doubled, kSamplesPerBlock);
  Samples ours;
  for (Bytes block : blocks) {
    // The predictor is the header's first two bytes, read as a little-endian signed value, halved,
    // and written back.
    const int16_t predictor = int16_t(block[0] | (block[1] << 8));
    block[0] = uint8_t(uint16_t(predictor / 2));
    block[1] = uint8_t(uint16_t(predictor / 2) >> 8);
    const Samples decoded = DecodeBlock(kImaLayoutLowNibbleFirst, block);
    // Layout 15 outputs exactly one sample per code, with no header sample.
    ASSERT_EQ(decoded.size(), kSamplesPerBlock);
    ours.insert(ours.end(), decoded.begin(), decoded.end());
  }
  Samples theirs = testsound::ImaDecodeBlocks(ImaPacking::LowNibbleFirst, blocks);
  // spandsp decoded the doubled signal, so its output is halved back to the source's scale for the
  // printed comparison.
  for (auto& sample : theirs) sample = int16_t(sample / 2);
  const double oursDb = testsound::SnrDb(source, ours, 400);
  std::printf("IMA layout 15: SNR ours %.2f dB, spandsp (halved) %.2f dB\n", oursDb,
              testsound::SnrDb(source, theirs, 400));
  EXPECT_GE(oursDb, 22);
}

TEST(ImaAdpcmTest, HandComputedCodesFollowTheShiftOfTheLayout) {
  // Predictor 100, step index 10 (step 19); codes 7 then 0x9 (sign, 1).
  const Bytes high = {100, 0, 10, 0xEE, 0x79};
  // 7: diff (19 * 15) >> 3 = 35 -> 135, index 18 (step 41); 9: diff (41 * 3) >> 3 = 15 -> 120.
  EXPECT_EQ(DecodeBlock(kImaLayoutHighNibbleFirst, high), (Samples{100, 135, 120}));
  // The same codes sit in one byte read low nibble first, and this layout gives no header sample.
  const Bytes low = {100, 0, 10, 0, 0x97};
  // 7: (19 * 15) >> 4 = 17 -> 117; 9: (41 * 3) >> 4 = 7 -> 110.
  EXPECT_EQ(DecodeBlock(kImaLayoutLowNibbleFirst, low), (Samples{117, 110}));
}

// Step indexes of 200, 255 and 456 all decode exactly as index 88 does, in both layouts.
TEST(ImaAdpcmTest, StepIndexAboveTheTableIsTakenAsTheLast) {
  Bytes beyond = {0, 0, 200, 0, 0x7F, 0x08};
  Bytes last = {0, 0, 88, 0, 0x7F, 0x08};
  EXPECT_EQ(DecodeBlock(kImaLayoutLowNibbleFirst, beyond), DecodeBlock(kImaLayoutLowNibbleFirst, last));
  beyond[3] = 1;  // a 16-bit index of 456
  EXPECT_EQ(DecodeBlock(kImaLayoutLowNibbleFirst, beyond), DecodeBlock(kImaLayoutLowNibbleFirst, last));
  EXPECT_EQ(DecodeBlock(kImaLayoutHighNibbleFirst, {0, 0, 255, 0, 0x7F}),
            DecodeBlock(kImaLayoutHighNibbleFirst, {0, 0, 88, 0, 0x7F}));
}

TEST(ImaAdpcmTest, SaturatesInsteadOfWrapping) {
  const Samples decoded = DecodeBlock(kImaLayoutHighNibbleFirst, {0xF0, 0x7F, 88, 0, 0x77});
  // 32752 plus a large positive difference stays at 32767 and does not wrap to a negative value.
  EXPECT_EQ(decoded, (Samples{32752, 32767, 32767}));
}

TEST(ImaAdpcmTest, RefusesShortBlocksUnknownLayoutsAndTooLittleRoom) {
  ImaAdpcmState state;
  int16_t out[8];
  const uint8_t block[6] = {0, 0, 0, 0, 0x12, 0x34};
  // Three bytes are shorter than the 4-byte header.
  EXPECT_EQ(ImaAdpcmDecode(state, kImaLayoutLowNibbleFirst, out, 8, block, 3), 0u);
  // Layout 12 is neither of the two known layouts.
  EXPECT_EQ(ImaAdpcmDecode(state, 12, out, 8, block, 6), 0u);
  // A 6-byte block at layout 11 gives 1 header sample plus 2 bytes times 2 codes, which is 5
  // samples. Room for 4 refuses the whole block, and room for 5 returns 10 bytes.
  EXPECT_EQ(ImaAdpcmDecode(state, kImaLayoutHighNibbleFirst, out, 4, block, 6), 0u);  // needs 5
  EXPECT_EQ(ImaAdpcmDecode(state, kImaLayoutHighNibbleFirst, out, 5, block, 6), 10u);
}

}  // namespace
}  // namespace trelvix
