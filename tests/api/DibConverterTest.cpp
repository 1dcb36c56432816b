// The window road's colour conversion: planar and packed pictures to padded 24-bit rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/api/DibConverter.h"
#include "player/decoders/VideoDecoder.h"

using quorbel::DibConverter;

namespace {

// A planar picture of one colour; chroma planes in the order given.
std::vector<uint8_t> Planar(int w, int h, uint8_t y, uint8_t first, uint8_t second) {
  // Odd sizes round their chroma planes up: 351x289 gives 176 * 145 bytes per chroma plane.
  const size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
  std::vector<uint8_t> p(luma + 2 * chroma);
  // Y plane first, then the first chroma plane, then the second.
  std::fill(p.begin(), p.begin() + luma, y);
  std::fill(p.begin() + luma, p.begin() + luma + chroma, first);
  std::fill(p.begin() + luma + chroma, p.end(), second);
  return p;
}

struct Bgr {
  int b, g, r;
};
Bgr PixelAt(const uint8_t* dib, int width, int x, int y) {
  // Rows lie RowBytes(width) apart with 3 bytes a pixel, read in the order b, g, r.
  const uint8_t* p = dib + size_t(DibConverter::RowBytes(width)) * y + 3 * x;
  return {p[0], p[1], p[2]};
}

// Red in limited-range BT.601: Y 81, U 90, V 240.
constexpr uint8_t kRedY = 81, kRedU = 90, kRedV = 240;

}  // namespace

TEST(DibConverter, RowsArePaddedToFourBytes) {
  // Three bytes a pixel rounded up to a multiple of 4: width 350 needs 1050, giving 1052; width 1
  // needs 3, giving 4.
  const std::vector<std::pair<int, uint32_t>> cases = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {350, 1052}, {352, 1056}};
  for (auto [width, row] : cases) EXPECT_EQ(DibConverter::RowBytes(width), row) << width;
}

TEST(DibConverter, Planar350WideUsesPaddedRowsAndRightColours) {
  DibConverter converter;
  const int w = 350, h = 10;
  auto picture = Planar(w, h, kRedY, kRedU, kRedV);
  const uint8_t* dib = converter.Convert(picture.data(), int32_t(picture.size()), w, h, quorbel::kLayoutYUV420);
  ASSERT_NE(dib, nullptr);
  // Ten padded rows of 1052 bytes, with the padding kept in the buffer size.
  EXPECT_EQ(converter.BufferSize(), 1052u * h);
  // Corners and the middle; column 349 would shift if the row padding were ignored.
  for (auto [x, y] : {std::pair{0, 0}, {349, 0}, {175, 5}, {349, 9}}) {
    Bgr px = PixelAt(dib, w, x, y);
    EXPECT_GT(px.r, 230) << x << "," << y;
    EXPECT_LT(px.g, 30);
    EXPECT_LT(px.b, 30);
  }
}

TEST(DibConverter, LayoutOneReadsVBeforeU) {
  DibConverter converter;
  const int w = 64, h = 16;
  // The same bytes read as Y,U,V are red; read as Y,V,U the chroma swaps.
  auto picture = Planar(w, h, kRedY, kRedU, kRedV);
  // With V read first, the 90 in the first chroma plane becomes V and the 240 becomes U, giving
  // blue instead of red.
  const uint8_t* dib = converter.Convert(picture.data(), int32_t(picture.size()), w, h, quorbel::kLayoutYVU420);
  ASSERT_NE(dib, nullptr);
  Bgr px = PixelAt(dib, w, 10, 10);
  EXPECT_GT(px.b, px.r + 100);

  auto swapped = Planar(w, h, kRedY, kRedV, kRedU);
  dib = converter.Convert(swapped.data(), int32_t(swapped.size()), w, h, quorbel::kLayoutYVU420);
  ASSERT_NE(dib, nullptr);
  px = PixelAt(dib, w, 10, 10);
  EXPECT_GT(px.r, 230);
  EXPECT_LT(px.b, 30);
}

TEST(DibConverter, PackedYuyv) {
  DibConverter converter;
  const int w = 32, h = 4;
  std::vector<uint8_t> picture;
  // Each group Y U Y V covers two pixels, so w * h / 2 groups make 2 bytes a pixel.
  for (int i = 0; i < w * h / 2; ++i) picture.insert(picture.end(), {kRedY, kRedU, kRedY, kRedV});
  const uint8_t* dib = converter.Convert(picture.data(), int32_t(picture.size()), w, h, quorbel::kLayoutYUYV422);
  ASSERT_NE(dib, nullptr);
  // The last pixel of the last row, where a short read would show.
  Bgr px = PixelAt(dib, w, 31, 3);
  EXPECT_GT(px.r, 230);
  EXPECT_LT(px.b, 30);
}

TEST(DibConverter, AnotherSizeOrLayoutRebuildsTheBuffer) {
  DibConverter converter;
  auto big = Planar(352, 288, 128, 128, 128);
  // Layout 0 reads the first chroma plane as U, as the red check on the small picture shows.
  ASSERT_NE(converter.Convert(big.data(), int32_t(big.size()), 352, 288, 0), nullptr);
  // 352 * 3 = 1056 bytes, already a multiple of 4.
  EXPECT_EQ(converter.BufferSize(), 1056u * 288);
  auto small = Planar(176, 144, kRedY, kRedU, kRedV);
  const uint8_t* dib = converter.Convert(small.data(), int32_t(small.size()), 176, 144, 0);
  ASSERT_NE(dib, nullptr);
  // 176 * 3 = 528 bytes, so the buffer shrinks to the new size.
  EXPECT_EQ(converter.BufferSize(), 528u * 144);
  EXPECT_GT(PixelAt(dib, 176, 175, 143).r, 230);
  // Odd sizes round their chroma planes up; every byte read lies inside.
  auto odd = Planar(351, 289, 128, 128, 128);
  ASSERT_NE(converter.Convert(odd.data(), int32_t(odd.size()), 351, 289, 0), nullptr);
  // 351 * 3 = 1053, padded to 1056.
  EXPECT_EQ(converter.BufferSize(), 1056u * 289);
}

TEST(DibConverter, RefusesWhatItCannotConvertSafely) {
  DibConverter converter;
  auto picture = Planar(64, 64, 128, 128, 128);
  const int32_t size = int32_t(picture.size());
  EXPECT_EQ(converter.Convert(picture.data(), size - 1, 64, 64, 0), nullptr) << "buffer too small";
  // Packed 64x64 needs 8192 bytes, but the planar picture holds 6144.
  EXPECT_EQ(converter.Convert(picture.data(), size, 64, 64, 2), nullptr) << "packed needs 2 bytes a pixel";
  EXPECT_EQ(converter.Convert(picture.data(), size, 64, 64, 3), nullptr) << "unknown layout";
  // Zero width, negative height, a negative size and a null buffer are each refused.
  EXPECT_EQ(converter.Convert(picture.data(), size, 0, 64, 0), nullptr);
  EXPECT_EQ(converter.Convert(picture.data(), size, 64, -2, 0), nullptr);
  EXPECT_EQ(converter.Convert(picture.data(), -1, 64, 64, 0), nullptr);
  EXPECT_EQ(converter.Convert(nullptr, size, 64, 64, 0), nullptr);
  // A 100000x1 planar picture needs 200000 bytes, far beyond the 6144 given.
  EXPECT_EQ(converter.Convert(picture.data(), size, 100000, 1, 0), nullptr);
}
