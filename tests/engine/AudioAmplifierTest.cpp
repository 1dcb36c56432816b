// AudioAmplifier: the gain of each factor, refused levels, and 8- and 16-bit
// samples amplified with saturation.
#include <gtest/gtest.h>

#include <vector>

#include "converter/engine/AudioAmplifier.h"
#include "platform/ByteOrder.h"

using trelvix::AudioAmplifier;

namespace {

// Gain is in 8.8 fixed point: 256 is 1.0.
struct GainCase {
  int factor;
  int gain;
};

class AmplifierGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(AmplifierGain, FactorGivesTheGainIn8Point8FixedPoint) {
  AudioAmplifier a;
  ASSERT_TRUE(a.SetLevel(GetParam().factor, 16));
  EXPECT_EQ(a.Gain(), GetParam().gain);
}

// Each 10 steps of factor double the gain around unity at 50: 40 halves, 60 doubles, 100 gives
// 8192 or 32 times, 0 gives 8 or 1/32, 55 gives 362, about 256 x 1.414, and 101, the highest
// accepted, gives 8780.
INSTANTIATE_TEST_SUITE_P(Factors, AmplifierGain,
                         ::testing::Values(GainCase{50, 256}, GainCase{60, 512}, GainCase{100, 8192},
                                           GainCase{0, 8}, GainCase{40, 128}, GainCase{55, 362},
                                           GainCase{101, 8780}));

TEST(AudioAmplifier, RefusedLevelsChangeNothing) {
  AudioAmplifier a;
  EXPECT_EQ(a.Gain(), 256);
  EXPECT_EQ(a.Bits(), 16);
  // A distinct accepted level first, so a refused call that reset or half-applied its values would
  // show.
  ASSERT_TRUE(a.SetLevel(60, 8));
  // Factors outside 0 to 101, and every sample size tried other than 8 and 16, are refused.
  for (auto [factor, bits] : {std::pair{-1, 16}, {102, 16}, {50, 0}, {50, 12}, {50, 24}, {50, 32}}) {
    EXPECT_FALSE(a.SetLevel(factor, bits)) << factor << " " << bits;
    EXPECT_EQ(a.Gain(), 512);
    EXPECT_EQ(a.Bits(), 8);
  }
}

struct SampleCase {
  int factor;
  int in;
  int out;
};

class Amplify16 : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Amplify16, SignedSamplesSaturateAtFullScale) {
  AudioAmplifier a;
  ASSERT_TRUE(a.SetLevel(GetParam().factor, 16));
  // Two samples after an odd start, so that nothing depends on alignment,
  // and a trailing odd byte that is no sample.
  std::vector<uint8_t> buffer(6, 0xAB);
  // Little-endian samples at bytes 1 and 3 of the buffer; Apply gets 5 bytes, so the fifth is a
  // left-over byte it must leave alone.
  bytes::PutU16LE(buffer.data() + 1, uint16_t(int16_t(GetParam().in)));
  bytes::PutU16LE(buffer.data() + 3, uint16_t(int16_t(-GetParam().in)));
  a.Apply(buffer.data() + 1, 5);
  EXPECT_EQ(int16_t(bytes::U16LE(buffer.data() + 1)), GetParam().out);
  // The negative sample saturates at -32767, not -32768, so -16384 doubled also gives -32767.
  EXPECT_EQ(int16_t(bytes::U16LE(buffer.data() + 3)), GetParam().out == 32767 ? -32767 : -GetParam().out);
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(buffer[5], 0xAB);  // the odd byte
}

// Factor 0 scales 1000 by 1/32 to 31; factor 100 scales it by 32 to 32000.
INSTANTIATE_TEST_SUITE_P(Samples, Amplify16,
                         ::testing::Values(SampleCase{50, 1234, 1234}, SampleCase{50, 32767, 32767},
                                           SampleCase{60, 1000, 2000}, SampleCase{60, 16383, 32766},
                                           SampleCase{60, 16384, 32767},  // 32768 saturates
                                           SampleCase{60, 30000, 32767}, SampleCase{100, 1000, 32000},
                                           SampleCase{100, 2000, 32767}, SampleCase{0, 1000, 31},
                                           SampleCase{40, 1000, 500}));

TEST(AudioAmplifier, FullScaleNegativeSampleSaturatesToMinus32767) {
  AudioAmplifier a;
  ASSERT_TRUE(a.SetLevel(50, 16));
  std::vector<uint8_t> buffer(2);
  bytes::PutU16LE(buffer.data(), uint16_t(int16_t(-32768)));
  a.Apply(buffer.data(), 2);
  EXPECT_EQ(int16_t(bytes::U16LE(buffer.data())), -32767);
}

class Amplify8 : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Amplify8, UnsignedSamplesAroundSilenceSaturateAt0And255) {
  AudioAmplifier a;
  ASSERT_TRUE(a.SetLevel(GetParam().factor, 8));
  uint8_t sample = uint8_t(GetParam().in);
  a.Apply(&sample, 1);
  EXPECT_EQ(sample, GetParam().out);
}

// Eight-bit samples are scaled around 128: at gain 2, 160 gives 192 and 96 gives 64; 200 would
// reach 272 and saturates at 255, 20 would fall below 0 and stops there.
INSTANTIATE_TEST_SUITE_P(Samples, Amplify8,
                         ::testing::Values(SampleCase{50, 0, 0}, SampleCase{50, 200, 200}, SampleCase{50, 255, 255},
                                           SampleCase{60, 128, 128}, SampleCase{60, 160, 192},
                                           SampleCase{60, 96, 64}, SampleCase{60, 200, 255},
                                           SampleCase{60, 20, 0}, SampleCase{0, 255, 132},
                                           SampleCase{0, 0, 124}));

}  // namespace
