// The date overlay: fonts by picture width, glyph cells, clipping, packed pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "player/overlay/DateOverlay.h"

using namespace quorbel::overlay;

namespace {

class DateOverlay : public ::testing::Test {
 protected:
  // The picture's luma plane after drawing dt over a background value.
  std::vector<uint8_t> Draw(DateTime dt, int32_t width, int32_t height, uint8_t background, int32_t layout = 0) {
    const size_t bytesPerPixel = layout == 2 ? 2 : 1;
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * bytesPerPixel, background);
    DrawDateTime(picture.data(), width, height, layout, dt);
    return picture;
  }
};

constexpr DateTime kDate{2024, 5, 17, 9, 8, 30};

struct TextBox {
  int32_t top, rows, left, width;
};

// Checks that only the text box changed, only to white or dark edge, and
// that transparent glyph pixels kept the picture (drawn on two backgrounds).
void ExpectDrawnOnlyInBox(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t bgA, uint8_t bgB,
                          int32_t width, int32_t height, TextBox box) {
  int written = 0, keptInBox = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const bool inBox = y >= box.top && y < box.top + box.rows && x >= box.left && x < box.left + box.width;
      if (a[i] == bgA && b[i] == bgB) {
        keptInBox += inBox;
        continue;
      }
      ASSERT_TRUE(inBox) << "pixel " << x << "," << y << " outside the text";
      ASSERT_EQ(a[i], b[i]);
      ASSERT_TRUE(a[i] == 255 || a[i] == 63) << int(a[i]);
      ++written;
    }
  }
  EXPECT_GT(written, 0);
  EXPECT_GT(keptInBox, 0);
}

// Which glyph columns of the box hold any drawn pixel.
std::vector<bool> DrawnColumns(const std::vector<uint8_t>& p, uint8_t bg, int32_t width, TextBox box) {
  std::vector<bool> drawn(size_t(box.width), false);
  for (int32_t y = box.top; y < box.top + box.rows; ++y)
    for (int32_t x = 0; x < box.width; ++x)
      if (p[size_t(y) * size_t(width) + size_t(box.left + x)] != bg) drawn[size_t(x)] = true;
  return drawn;
}

TEST_F(DateOverlay, SmallFontOnNarrowPictures) {
  // 14 rows at height - 16; 14 digits of 8 and 5 separators of 6 columns.
  const TextBox box{288 - 16, 14, 4, 14 * 8 + 5 * 6};
  ExpectDrawnOnlyInBox(Draw(kDate, 352, 288, 100), Draw(kDate, 352, 288, 17), 100, 17, 352, 288, box);
}

TEST_F(DateOverlay, LargeFontOnWidePictures) {
  // 20 rows at height - 22; 14 digits of 14 and 5 separators of 11 columns.
  const TextBox box{576 - 22, 20, 4, 14 * 14 + 5 * 11};
  ExpectDrawnOnlyInBox(Draw(kDate, 704, 576, 100), Draw(kDate, 704, 576, 17), 100, 17, 704, 576, box);
}

TEST_F(DateOverlay, NineteenGlyphsInTheirCells) {
  // Glyph cells in order: YYYY-MM-DD hh:mm:ss. The blank between date and
  // time draws nothing; every digit cell draws something; changing only the
  // seconds changes only the last two cells.
  const int32_t digit = 8, separator = 6;
  std::vector<int32_t> cellStart;
  int32_t x = 0;
  const std::string pattern = "dddd-dd-dd dd:dd:dd";
  for (char c : pattern) {
    cellStart.push_back(x);
    x += c == 'd' ? digit : separator;
  }
  cellStart.push_back(x);
  ASSERT_EQ(pattern.size(), 19u);
  const TextBox box{288 - 16, 14, 4, x};
  const std::vector<uint8_t> p = Draw(kDate, 352, 288, 100);
  const std::vector<bool> drawn = DrawnColumns(p, 100, 352, box);
  for (size_t g = 0; g < 19; ++g) {
    bool any = false;
    for (int32_t c = cellStart[g]; c < cellStart[g + 1]; ++c) any = any || drawn[size_t(c)];
    EXPECT_EQ(any, pattern[g] != ' ') << "glyph " << g;
  }

  DateTime later = kDate;
  later.second = 47;
  const std::vector<uint8_t> q = Draw(later, 352, 288, 100);
  for (int32_t y = box.top; y < box.top + box.rows; ++y)
    for (int32_t c = 0; c < box.width; ++c) {
      const size_t i = size_t(y) * 352 + size_t(box.left + c);
      if (p[i] != q[i]) {
        EXPECT_GE(c, cellStart[17]) << "column " << c;
      }
    }
}

TEST_F(DateOverlay, TenDistinctDigits) {
  // The units of the seconds show each digit in turn, in both fonts.
  for (int32_t width : {352, 704}) {
    const int32_t height = 288, digitWidth = width < 576 ? 8 : 14, rows = width < 576 ? 14 : 20;
    const int32_t left = 4 + (width < 576 ? 12 * 8 + 5 * 6 : 12 * 14 + 5 * 11) + digitWidth;  // last cell
    std::set<std::vector<uint8_t>> cells;
    for (uint8_t s = 0; s < 10; ++s) {
      DateTime dt = kDate;
      dt.second = s;
      const std::vector<uint8_t> p = Draw(dt, width, height, 0);
      std::vector<uint8_t> cell;
      for (int32_t y = height - rows - 2; y < height - 2; ++y)
        for (int32_t c = 0; c < digitWidth; ++c) cell.push_back(p[size_t(y) * size_t(width) + size_t(left + c)]);
      cells.insert(cell);
    }
    EXPECT_EQ(cells.size(), 10u) << "width " << width;
  }
}

TEST_F(DateOverlay, ClippedOnPicturesSmallerThanTheText) {
  // Narrower and lower than the text: nothing is written outside (the
  // address sanitizer watches the exact-size buffers), something is drawn.
  for (auto [w, h] : {std::pair{40, 10}, std::pair{1, 1}, std::pair{100, 15}, std::pair{600, 8}}) {
    const std::vector<uint8_t> p = Draw(kDate, w, h, 100);
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 100 || v == 255 || v == 63; }))
        << w << "x" << h;
  }
  const std::vector<uint8_t> p = Draw(kDate, 40, 10, 100);
  EXPECT_NE(std::count(p.begin(), p.end(), uint8_t(100)), ptrdiff_t(p.size()));
}

TEST_F(DateOverlay, PackedPicturesGetOnlyTheirLumaBytes) {
  const std::vector<uint8_t> p = Draw(kDate, 352, 288, 100, 2);
  bool any = false;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == 100) continue;
    ASSERT_EQ(i % 2, 0u) << "chroma byte " << i << " written";
    any = true;
  }
  EXPECT_TRUE(any);
}

TEST_F(DateOverlay, OutOfRangeFieldsStillDrawDigits) {
  const DateTime odd{65535, 255, 255, 255, 255, 255};
  const std::vector<uint8_t> a = Draw(odd, 352, 288, 100), b = Draw(odd, 352, 288, 17);
  ExpectDrawnOnlyInBox(a, b, 100, 17, 352, 288, TextBox{272, 14, 4, 142});
}

}  // namespace
