// G.726 in both bit packings against spandsp's encoder and decoder: bit-exact samples, carried bits, SNR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "converter/engine/sound/G726Decoder.h"
#include "converter/engine/sound/G726NibbleDecoder.h"
#include "testing/sound/SoundOracles.h"

namespace trelvix {
namespace {

using testsound::G726Packing;
using testsound::Samples;

// rate is in bit/s, and packing selects which of the two decoders DecodeOurs uses.
struct G726Case {
  int rate;
  G726Packing packing;
  double minSnrDb;  // against the source tones, a little below what spandsp's own decoder reaches
};

class G726OracleTest : public testing::TestWithParam<G726Case> {};

// Ours, fed in uneven pieces so that bits are carried between calls.
Samples DecodeOurs(const G726Case& c, const testsound::Bytes& coded) {
  // 16000 bit/s has 2-bit codes, so one byte can give at most four samples, and the 16 extra give
  // spare room.
  Samples out(coded.size() * 4 + 16);
  int written = 0;
  // The piece sizes repeat as 3, 1, 7, 2, 64, 5, so pieces end at many bit positions inside a
  // code. For example, at 24000 one byte leaves two of its eight bits over.
  const int pieces[] = {3, 1, 7, 2, 64, 5};
  G726Decoder lsbFirst;
  G726NibbleDecoder msbFirst;
  EXPECT_TRUE(c.packing == G726Packing::LeastSignificantFirst ? lsbFirst.Init(c.rate) : msbFirst.Init(c.rate));
  for (size_t at = 0, piece = 0; at < coded.size(); ++piece) {
    // The last piece is cut to the bytes that remain.
    const int count = std::min<int>(pieces[piece % std::size(pieces)], int(coded.size() - at));
    const int room = int(out.size()) - written;
    // G726Decoder returns samples, while G726NibbleDecoder returns bytes written, which is twice
    // its sample count and hence the halving.
    if (c.packing == G726Packing::LeastSignificantFirst)
      written += lsbFirst.Decode(out.data() + written, room, coded.data() + at, count);
    else
      written += msbFirst.Decode(out.data() + written, room, coded.data() + at, count) / 2;
    at += size_t(count);
  }
  // The output is trimmed to what was decoded, which may be fewer samples than spandsp's because
  // of bits kept for a later call.
  out.resize(size_t(written));
  return out;
}

TEST_P(G726OracleTest, DecodesTheOraclesCodesBitExactly) {
  const G726Case& c = GetParam();
  const Samples source = testsound::TwoTones(8000);
  const testsound::Bytes coded = testsound::G726Encode(c.rate, c.packing, source);
  // Each sample takes rate/8000 bits. For example, 8000 samples at 32000 take 4 bits each, which
  // is 32000 bits or 4000 bytes.
  ASSERT_EQ(coded.size(), source.size() * size_t(c.rate / 8000) / 8);
  const Samples theirs = testsound::G726Decode(c.rate, c.packing, coded);
  const Samples ours = DecodeOurs(c, coded);

  // The last call may keep up to a code's bits (and the byte that ended it) for a next call.
  ASSERT_GE(ours.size() + 8, theirs.size());
  // Ours may be shorter than spandsp's but never longer, and the equal check below covers only the
  // samples ours produced.
  ASSERT_LE(ours.size(), theirs.size());
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));

  // Both results are measured the same way against the source, but only ours is checked against
  // the floor, and spandsp's is only printed.
  const double oursDb = testsound::SnrDb(source, ours, 400);
  const double theirsDb = testsound::SnrDb(source, theirs, 400);
  std::printf("G.726 %d bit/s %s: SNR ours %.2f dB, spandsp %.2f dB\n", c.rate,
              c.packing == G726Packing::LeastSignificantFirst ? "lsb-first" : "msb-first", oursDb, theirsDb);
  EXPECT_GE(oursDb, c.minSnrDb);
}

INSTANTIATE_TEST_SUITE_P(RatesAndPackings, G726OracleTest,
                         testing::Values(G726Case{16000, G726Packing::LeastSignificantFirst, 15},
                                         G726Case{24000, G726Packing::LeastSignificantFirst, 23},
                                         G726Case{32000, G726Packing::LeastSignificantFirst, 30},
                                         G726Case{40000, G726Packing::LeastSignificantFirst, 38},
                                         G726Case{16000, G726Packing::MostSignificantFirst, 15},
                                         G726Case{24000, G726Packing::MostSignificantFirst, 23},
                                         G726Case{32000, G726Packing::MostSignificantFirst, 30},
                                         G726Case{40000, G726Packing::MostSignificantFirst, 38}));

// 3-bit codes make three bytes 24 bits, or eight codes. The first call outputs six of them, and
// the second call's output starts with the two that were kept.
TEST(G726DecoderTest, ThreeBytesAt24kGiveSixCodesAndKeepTwoForTheNextCall) {
  const uint8_t bytes[6] = {0x5A, 0xC3, 0x96, 0x0F, 0xF0, 0x69};
  G726Decoder decoder;
  ASSERT_TRUE(decoder.Init(24000));
  int16_t first[16];
  int16_t second[16];
  EXPECT_EQ(decoder.Decode(first, 16, bytes, 3), 6);
  EXPECT_EQ(decoder.Decode(second, 16, bytes + 3, 3), 8);

  // The eight codes of three bytes, least significant first: the two kept ones come first next time.
  G726State reference;
  // The reference state advances with each code, so the codes must be fed in stream order: first
  // the six, then the two kept ones.
  ASSERT_TRUE(reference.Init(3));
  // The bytes are packed least significant first, so code i starts at bit 3*i. For example, code 6
  // starts at bit 18.
  const uint32_t bits = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(first[i], reference.Decode(bits >> (3 * i))) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(second[i], reference.Decode(bits >> (3 * (6 + i)))) << i;
}

// After a failed Init, neither decoder outputs any samples for input it is given.
TEST(G726DecoderTest, UnknownRateLeavesTheDecoderUnset) {
  G726Decoder decoder;
  G726NibbleDecoder nibbles;
  EXPECT_FALSE(decoder.Init(8000));
  EXPECT_FALSE(nibbles.Init(48000));
  int16_t out[8];
  const uint8_t byte = 0x12;
  EXPECT_EQ(decoder.Decode(out, 8, &byte, 1), 0);
  EXPECT_EQ(nibbles.Decode(out, 8, &byte, 1), 0);
}

TEST(G726NibbleDecoderTest, HighNibbleComesFirstAt32k) {
  G726NibbleDecoder decoder;
  ASSERT_TRUE(decoder.Init(32000));
  const uint8_t byte = 0x12;
  int16_t out[2];
  // The return value of 4 is bytes, meaning two samples.
  ASSERT_EQ(decoder.Decode(out, 2, &byte, 1), 4);
  G726State reference;
  ASSERT_TRUE(reference.Init(4));
  EXPECT_EQ(out[0], reference.Decode(1));
  EXPECT_EQ(out[1], reference.Decode(2));
}

TEST(G726NibbleDecoderTest, CodeCutByTheEndIsCompletedByTheNextCall) {
  // 40 kbit/s: five bytes hold eight codes; split after two bytes (three codes and one bit).
  const uint8_t bytes[5] = {0x8C, 0x63, 0x1F, 0x07, 0xC1};
  G726NibbleDecoder whole;
  G726NibbleDecoder split;
  ASSERT_TRUE(whole.Init(40000));
  ASSERT_TRUE(split.Init(40000));
  int16_t expected[8];
  int16_t got[8];
  // 16 bytes is eight samples.
  ASSERT_EQ(whole.Decode(expected, 8, bytes, 5), 16);
  // Two bytes are 16 bits, which is three 5-bit codes plus one bit over, giving 6 bytes, or three
  // samples.
  ASSERT_EQ(split.Decode(got, 8, bytes, 2), 6);
  // The kept bit plus the next 24 bits make 25 bits, or five codes, which fill the five samples
  // left after got + 3.
  ASSERT_EQ(split.Decode(got + 3, 5, bytes + 2, 3), 10);
  EXPECT_TRUE(std::equal(got, got + 8, expected));
}

}  // namespace
}  // namespace trelvix
