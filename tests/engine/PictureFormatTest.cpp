// Frame types, picture sizes in bytes, output size choices and frame rates.
#include <gtest/gtest.h>

#include "converter/backends/BackendTable.h"
#include "converter/engine/PictureFormat.h"
#include "platform/ByteOrder.h"

using namespace trelvix;

// How each frame type is described to the compressor; type 3 by the kind's policy.
struct FrameTypeRow {
  // Frame type number passed to DescribeFrameType; rows include values such as 258, 1282 and 1537
  // as well as small ones.
  int32_t type;
  // Backend kind whose policy in DefaultBackendTable supplies the type3IsYV12 flag.
  BackendKind kind;
  uint32_t compression;
  uint16_t bits;
  bool planar;
};

class FrameTypeTableTest : public ::testing::TestWithParam<FrameTypeRow> {};

TEST_P(FrameTypeTableTest, Describes) {
  const FrameTypeRow r = GetParam();
  // The flag only changes the result for type 3: it picks YV12 for kKindHK and kKindHS, and I420
  // for kKindQZ.
  const CompressorInput in = DescribeFrameType(r.type, PolicyFor(DefaultBackendTable(), r.kind, 0).type3IsYV12);
  EXPECT_EQ(in.compression, r.compression);
  EXPECT_EQ(in.bitCount, r.bits);
  EXPECT_EQ(in.planar420, r.planar);
}

// Built from letters so that the expected values follow the same byte order as the code under
// test.
const uint32_t kYV12 = bytes::FourCC("YV12"), kI420 = bytes::FourCC("I420");
// Types 2 and 101 yield an all-zero description: no compression code, 0 bits, not planar.
INSTANTIATE_TEST_SUITE_P(Types, FrameTypeTableTest,
                         ::testing::Values(FrameTypeRow{1, kKindQZ, bytes::FourCC("UYVY"), 16, false},
                                           FrameTypeRow{3, kKindHK, kYV12, 12, true},
                                           FrameTypeRow{3, kKindHS, kYV12, 12, true},
                                           FrameTypeRow{3, kKindQZ, kI420, 12, true},
                                           FrameTypeRow{4, kKindQZ, kYV12, 12, true},
                                           FrameTypeRow{258, kKindHB, kYV12, 12, true},
                                           FrameTypeRow{7, kKindQZ, 0, 32, false},
                                           FrameTypeRow{516, kKindQZ, 0, 32, false},
                                           FrameTypeRow{771, kKindQZ, 0, 24, false},
                                           FrameTypeRow{1026, kKindQZ, 3, 16, false},
                                           FrameTypeRow{1282, kKindQZ, 0, 16, false},
                                           FrameTypeRow{1537, kKindQZ, kI420, 12, true},
                                           FrameTypeRow{2, kKindQZ, 0, 0, false},
                                           FrameTypeRow{101, kKindQZ, 0, 0, false}));

// The first letter lands in the lowest byte: 'Y' is 0x59 and '2' is 0x32, which gives 0x32315659.
TEST(PictureFormat, FourCCIsTheLettersInMemoryOrder) { EXPECT_EQ(bytes::FourCC("YV12"), 0x32315659u); }

TEST(PictureFormat, PictureBytesCoverTheLayout) {
  EXPECT_EQ(PictureBytes(3, 352, 288), 352 * 288 * 3 / 2);
  // Luma is 5*3 = 15 bytes; each chroma plane is (5+1)/2 by (3+1)/2 = 3*2, and there are two of
  // them, so the total is 27.
  EXPECT_EQ(PictureBytes(3, 5, 3), 15 + 2 * 3 * 2);  // chroma rounded up
  EXPECT_EQ(PictureBytes(258, 352, 288), 352 * 288 * 2);
  EXPECT_EQ(PictureBytes(1, 352, 288), 352 * 288 * 2);
  EXPECT_EQ(PictureBytes(771, 352, 288), 352 * 288 * 3);
  EXPECT_EQ(PictureBytes(7, 352, 288), 352 * 288 * 4);
  EXPECT_EQ(PictureBytes(1026, 352, 288), 352 * 288 * 2);
  EXPECT_EQ(PictureBytes(99, 352, 288), 0);
  EXPECT_EQ(PictureBytes(3, -352, 288), 0);
}

TEST(PictureFormat, PicturesAndSound) {
  EXPECT_TRUE(IsPicture(FrameInfo{352, 288, 0, 3, 25}));
  // Type 101 counts as sound even with a nonzero width and height.
  EXPECT_FALSE(IsPicture(FrameInfo{352, 288, 0, 101, 25}));
  EXPECT_FALSE(IsPicture(FrameInfo{0, 288, 0, 3, 25}));  // width 0: sound whatever the type
  EXPECT_FALSE(IsPicture(FrameInfo{352, 0, 0, 3, 25}));
}

TEST(PictureFormat, OutputSizes) {
  struct Row {
    int32_t outputSize, customW, customH, w, h;
    PictureSize expected;
  };
  // Auto doubles height for 704x288 (ratio 2.44) and width for 352x576 (0.61); ratios 1.8 and 2.94
  // stay unchanged.
  const Row rows[] = {
      {0, 0, 0, 704, 288, {704, 288}},   // Original
      {1, 0, 0, 704, 288, {704, 576}},   // Auto: half height
      {1, 0, 0, 352, 576, {704, 576}},   // Auto: half width
      {1, 0, 0, 352, 288, {352, 288}},   // Auto: ratio 1.22 unchanged
      {1, 0, 0, 704, 576, {704, 576}},
      {1, 0, 0, 180, 100, {180, 100}},   // ratio 1.8: bound excluded
      {1, 0, 0, 294, 100, {294, 100}},   // ratio 2.94: bound excluded
      {2, 320, 240, 352, 288, {320, 240}},  // Custom
      {2, 0, 240, 352, 288, {352, 288}},    // Custom with a 0 side: source size
      {2, 320, 0, 352, 288, {352, 288}},
      {3, 0, 0, 352, 288, {160, 120}},
      {4, 0, 0, 352, 288, {176, 144}},
      {7, 0, 0, 704, 576, {352, 288}},
      {10, 0, 0, 352, 288, {704, 576}},
      {11, 0, 0, 352, 288, {352, 288}},
  };
  for (const Row& r : rows) {
    // OutputSize receives the preset's sides rather than customW and customH directly.
    const PictureSize preset = PresetSize(r.outputSize, r.customW, r.customH);
    EXPECT_EQ(OutputSize(r.outputSize, preset.width, preset.height, r.w, r.h), r.expected)
        << "outputSize " << r.outputSize << " source " << r.w << "x" << r.h;
  }
  // For Original and Auto the preset ignores the custom sides and returns 0x0.
  EXPECT_EQ(PresetSize(0, 5, 5), (PictureSize{0, 0}));
  EXPECT_EQ(PresetSize(1, 5, 5), (PictureSize{0, 0}));
}

TEST(PictureFormat, FrameRates) {
  // A rate of 0, a negative rate or one above 30 falls back to 25; rates from 1 to 30 are kept.
  EXPECT_EQ(OutputFrameRate(0), 25);
  EXPECT_EQ(OutputFrameRate(25), 25);
  EXPECT_EQ(OutputFrameRate(30), 30);
  EXPECT_EQ(OutputFrameRate(31), 25);
  EXPECT_EQ(OutputFrameRate(1), 1);
  EXPECT_EQ(OutputFrameRate(-4), 25);
  // With the index's frames and duration: a rate of 0 below one picture a
  // second keeps the index's rate as a reduced fraction.
  EXPECT_EQ(OutputFrameRate(0, 30, 145000), (FrameRate{1, 5}));
  // The fraction is (frames - 1) * 1000 over the duration: (3-1)*1000/7000 reduces to 2/7, and
  // 29000/145000 gives 1/5.
  EXPECT_EQ(OutputFrameRate(0, 3, 7000), (FrameRate{2, 7}));
  EXPECT_EQ(OutputFrameRate(0, 2, 1000), (FrameRate{25, 1}));  // exactly 1 a second: the rule
  EXPECT_EQ(OutputFrameRate(0, 0, 0), (FrameRate{25, 1}));
  // A nonzero rate ignores the index entirely.
  EXPECT_EQ(OutputFrameRate(1, 30, 145000), (FrameRate{1, 1}));
  // 1000/2147483647 has no common factor, so it stays unreduced.
  EXPECT_EQ(OutputFrameRate(0, 2, 2147483647), (FrameRate{1000, 2147483647}));
  // The result is denominator * 1000000 / numerator: 5 * 1000000 / 1 = 5000000.
  EXPECT_EQ(MicrosecondsPerFrame({1, 5}), 5000000);
  EXPECT_EQ(MicrosecondsPerFrame({25, 1}), 40000);
  // The division would give 2147483647000, but the result stops at 2147483647.
  EXPECT_EQ(MicrosecondsPerFrame({1000, 2147483647}), 2147483647);
}
