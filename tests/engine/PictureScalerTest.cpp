// The picture scaler (fixed-point parameters, sizes it refuses, odd sizes, quality against swscale) and
// PackedToPlanar.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "converter/engine/PackedToPlanar.h"
#include "converter/engine/PictureScaler.h"
#include "tools/samplegen/VideoEncoder.h"

using namespace trelvix;

namespace {

struct PlaneCase {
  const char* name;
  int sw, sh, dw, dh;
  int32_t stepX, stepY;
  std::vector<uint8_t> source;
  std::vector<uint8_t> expected;
};

std::vector<uint8_t> Fill(int w, int h, int (*f)(int x, int y)) {
  std::vector<uint8_t> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) v.push_back(uint8_t(f(x, y)));
  return v;
}

// Expected outputs worked out from the fixed-point rule (16.16 positions from
// column 1 + 1/65536, weights (0xFFFF - f) >> 1 and f >> 1, rounding on the
// high 16 bits).
std::vector<PlaneCase> Cases() {
  return {
      {"ramp 8x4 -> 4x2", 8, 4, 4, 2, 81920, 98304,
       Fill(8, 4, [](int x, int y) { return 10 * x + 40 * y; }),
       {10, 22, 35, 47, 70, 82, 95, 107}},
      {"checker 8x4 -> 3x3 (odd width)", 8, 4, 3, 3, 109226, 65536,
       Fill(8, 4, [](int x, int y) { return (x + y) % 2 ? 0 : 255; }),
       {0, 85, 170, 255, 170, 85, 0, 85, 170}},
      {"varied 6x4 -> 5x6 (odd width, upscale)", 6, 4, 5, 6, 39321, 32768,
       Fill(6, 4, [](int x, int y) { return (x * 37 + y * 91 + 11) % 256; }),
       {48, 70, 92, 115, 137, 93, 116, 138, 160, 182, 139, 161, 183, 206, 228,
        184, 130, 101, 123, 145, 230, 99, 18, 41, 63, 147, 93, 64, 86, 108}},
      {"white 10x6 -> 7x5 keeps 255", 10, 6, 7, 5, 65536, 65536, std::vector<uint8_t>(60, 255),
       std::vector<uint8_t>(35, 255)},
  };
}

}  // namespace

TEST(PictureScaler, PlanesMatchHandComputedTable) {
  for (const PlaneCase& c : Cases()) {
    const PictureScaler::PlaneParams p = PictureScaler::MakeParams(c.sw, c.sh, c.dw, c.dh);
    EXPECT_EQ(p.stepX, c.stepX) << c.name;
    EXPECT_EQ(p.stepY, c.stepY) << c.name;
    EXPECT_EQ(p.startX, 0x10001u);
    EXPECT_EQ(p.rowLength, c.sw);
    // Room for the extra byte an odd width writes past the last row.
    std::vector<uint8_t> out(size_t(c.dw) * c.dh + 1, 0xEE);
    PictureScaler::ResamplePlane(p, c.source.data(), out.data());
    out.resize(size_t(c.dw) * c.dh);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(PictureScaler, ParametersOfLumaAndChroma) {
  PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(704, 576, 352, 288));
  EXPECT_EQ(scaler.Luma().stepX, 130513);  // floor(701 * 65536 / 352)
  EXPECT_EQ(scaler.Luma().stepY, 130844);  // floor(575 * 65536 / 288)
  EXPECT_EQ(scaler.Chroma().sourceWidth, 352);
  EXPECT_EQ(scaler.Chroma().outputHeight, 144);
  EXPECT_EQ(scaler.Chroma().stepX, 129954);  // floor(349 * 65536 / 176)
  EXPECT_EQ(scaler.Chroma().stepY, 130616);  // floor(287 * 65536 / 144)
}

TEST(PictureScaler, EqualSizesPassThePictureItself) {
  PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(352, 288, 352, 288));
  const std::vector<uint8_t> picture(352 * 288 * 3 / 2, 7);
  EXPECT_EQ(scaler.Scale(picture.data()), picture.data());
}

TEST(PictureScaler, RefusesSizesItCannotResampleSafely) {
  PictureScaler scaler;
  EXPECT_FALSE(scaler.Setup(4, 4, 8, 8));     // chroma 2 columns wide
  EXPECT_FALSE(scaler.Setup(352, 2, 352, 4)); // chroma 1 row
  EXPECT_FALSE(scaler.Setup(352, 288, 1, 288));
  EXPECT_FALSE(scaler.Setup(352, 288, 20000, 288));
  const std::vector<uint8_t> picture(4 * 4 * 2, 7);
  EXPECT_EQ(scaler.Scale(picture.data()), picture.data());  // no buffer: unscaled
  EXPECT_TRUE(scaler.Setup(6, 4, 3, 3));
}

TEST(PictureScaler, OddOutputSizesStayInsideTheBuffer) {
  // AddressSanitizer watches the extra byte of each odd row.
  PictureScaler scaler;
  const samplegen::Picture source = samplegen::TestPicture(176, 144, 3);
  for (auto [w, h] : {std::pair{175, 143}, {99, 77}, {3, 2}, {353, 289}}) {
    ASSERT_TRUE(scaler.Setup(176, 144, w, h));
    EXPECT_NE(scaler.Scale(source.yuv.data()), source.yuv.data());
  }
}

// A picture of flat planes (Y 50, U 100, V 200) in the layout of its size;
// chroma planes of odd sizes are (w+1)/2 x (h+1)/2.
std::vector<uint8_t> FlatPicture(int w, int h) {
  const size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
  std::vector<uint8_t> p(luma, 50);
  p.insert(p.end(), chroma, 100);
  p.insert(p.end(), chroma, 200);
  return p;
}

struct OddCase {
  int sw, sh, dw, dh;
};

class OddSizes : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddSizes, ReadAndWriteChromaPlanesOfRoundedUpSize) {
  const OddCase c = GetParam();
  std::vector<uint8_t> source = FlatPicture(c.sw, c.sh);
  source.shrink_to_fit();  // AddressSanitizer sees the exact end
  PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(c.sw, c.sh, c.dw, c.dh));
  EXPECT_TRUE(scaler.Resamples());
  const uint8_t* out = scaler.Scale(source.data());
  EXPECT_EQ(std::vector<uint8_t>(out, out + size_t(c.dw) * c.dh + 2 * size_t((c.dw + 1) / 2) * ((c.dh + 1) / 2)),
            FlatPicture(c.dw, c.dh));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddSizes,
                         ::testing::Values(OddCase{177, 145, 176, 144}, OddCase{177, 145, 352, 288},
                                           OddCase{176, 144, 177, 145}, OddCase{177, 145, 178, 146},
                                           OddCase{176, 145, 176, 146}, OddCase{17, 16, 18, 16}));

TEST(PictureScaler, PadsAnOddPictureByRepeatingItsLastColumnAndRow) {
  const samplegen::Picture p = samplegen::TestPicture(177, 145, 4);
  PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(177, 145, 178, 146));
  const uint8_t* out = scaler.Scale(p.yuv.data());
  for (int y = 0; y < 146; ++y)
    for (int x = 0; x < 178; ++x)
      ASSERT_EQ(out[y * 178 + x], p.yuv[size_t(std::min(y, 144)) * 177 + size_t(std::min(x, 176))]) << x << "," << y;
  // The chroma planes of 177 x 145 already cover 178 x 146.
  EXPECT_TRUE(std::equal(p.yuv.begin() + 177 * 145, p.yuv.end(), out + 178 * 146));
}

TEST(PictureScaler, ASetupForAnotherSourceReusesTheBuffer) {
  PictureScaler scaler;
  const samplegen::Picture a = samplegen::TestPicture(352, 288, 0), b = samplegen::TestPicture(177, 145, 0);
  ASSERT_TRUE(scaler.Setup(352, 288, 176, 144));
  const uint8_t* first = scaler.Scale(a.yuv.data());
  ASSERT_TRUE(scaler.Setup(177, 145, 176, 144));
  EXPECT_EQ(scaler.Scale(b.yuv.data()), first);
  ASSERT_TRUE(scaler.Setup(176, 144, 176, 144));
  EXPECT_EQ(scaler.Scale(b.yuv.data()), b.yuv.data());
  ASSERT_TRUE(scaler.Setup(352, 288, 176, 144));
  EXPECT_EQ(scaler.Scale(a.yuv.data()), first);
}

TEST(PictureScaler, HalvesAPictureCloseToSwscaleBilinear) {
  // Smooth content: the two scalers place their samples up to two source
  // pixels apart (ours starts at column 1 and steps by (w - 3) / w'), which
  // only sharp edges would turn into large differences.
  samplegen::Picture source;
  source.width = 704;
  source.height = 576;
  for (int y = 0; y < 576; ++y)
    for (int x = 0; x < 704; ++x)
      source.yuv.push_back(uint8_t(128 + 90 * std::sin(x / 37.0) * std::cos(y / 29.0)));
  for (int y = 0; y < 288 * 2; ++y)
    for (int x = 0; x < 352; ++x) source.yuv.push_back(uint8_t(128 + 60 * std::cos((x + y) / 23.0)));
  PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(704, 576, 352, 288));
  const uint8_t* ours = scaler.Scale(source.yuv.data());

  SwsContext* sws = sws_getContext(704, 576, AV_PIX_FMT_YUV420P, 352, 288, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  std::vector<uint8_t> theirs(352 * 288 * 3 / 2);
  const uint8_t* srcPlanes[3] = {source.yuv.data(), source.yuv.data() + 704 * 576,
                                 source.yuv.data() + 704 * 576 + 352 * 288};
  const int srcStrides[3] = {704, 352, 352};
  uint8_t* dstPlanes[3] = {theirs.data(), theirs.data() + 352 * 288, theirs.data() + 352 * 288 + 176 * 144};
  const int dstStrides[3] = {352, 176, 176};
  sws_scale(sws, srcPlanes, srcStrides, 0, 576, dstPlanes, dstStrides);
  sws_freeContext(sws);

  const double lumaPsnr = samplegen::PsnrY(ours, theirs.data(), 352, 288);
  const double chromaPsnr = samplegen::PsnrY(ours + 352 * 288, theirs.data() + 352 * 288, 176, 144 * 2);
  EXPECT_GT(lumaPsnr, 32.0);
  EXPECT_GT(chromaPsnr, 32.0);
}

TEST(PackedToPlanar, OddSizesFillPlanesOfRoundedUpSize) {
  // 3 x 3 pixels in rows of 6 bytes: a pair (Y0 U Y1 V), then a last pixel (Y U).
  const uint8_t packed[] = {1, 100, 2, 200, 3, 120,    // row 0
                            4, 102, 5, 204, 6, 124,    // row 1
                            7, 110, 8, 210, 9, 130};   // row 2, alone
  uint8_t y[9] = {}, u[4] = {}, v[4] = {};
  PackedToPlanar(y, u, v, packed, 3, 3, 3);
  EXPECT_EQ(std::vector<uint8_t>(y, y + 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(std::vector<uint8_t>(u, u + 4), (std::vector<uint8_t>{101, 122, 110, 130}));
  EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{202, 202, 210, 210}));  // last V repeated
}

TEST(PackedToPlanar, SplitsPairsAndAveragesChromaOverTwoRows) {
  // 4 x 2 pixels, Y0 U Y1 V.
  const uint8_t packed[] = {1, 100, 2, 200, 3, 110, 4, 210,     // row 0
                            5, 102, 6, 203, 7, 111, 8, 215};    // row 1
  uint8_t y[8] = {}, u[2] = {}, v[2] = {};
  PackedToPlanar(y, u, v, packed, 4, 2, 4);
  EXPECT_EQ(std::vector<uint8_t>(y, y + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(std::vector<uint8_t>(u, u + 2), (std::vector<uint8_t>{101, 110}));
  EXPECT_EQ(std::vector<uint8_t>(v, v + 2), (std::vector<uint8_t>{201, 212}));
}
