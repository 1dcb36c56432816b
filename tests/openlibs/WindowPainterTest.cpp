// The open libraries' window painter: planar 4:2:0 pictures in either chroma
// order reach a window's surface upright and in their colours; a window
// without a surface, no window or a stale handle gets nothing converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "openlibs/core/WindowPainter.h"
#include "platform/Window.h"
#include "testing/support/TempDir.h"
#include "tests/openlibs/PictureSurface.h"

namespace {

using testsupport::NoMessages;
using testsupport::PictureSurface;

// Odd on purpose: the chroma planes round up.
constexpr int kWidth = 33;
// With 33 by 17 the chroma planes are 17 by 9.
constexpr int kHeight = 17;
// Rounded up: (33 + 1) / 2 = 17 and (17 + 1) / 2 = 9.
constexpr int kChromaWidth = (kWidth + 1) / 2;
constexpr int kChromaHeight = (kHeight + 1) / 2;
// One chroma pair throughout, so every pixel in a row has the same expected colour.
constexpr uint8_t kU = 90;
constexpr uint8_t kV = 200;

// Row 0 gives 40 and row 16 gives 168, so every row differs and stays below 255.
uint8_t LumaOfRow(int row) { return uint8_t(40 + 8 * row); }

// Luma rising row by row, one colour throughout, the chroma planes in the order asked for.
std::vector<uint8_t> PlanarPicture(bool chromaVFirst) {
  // 33 × 17 luma bytes plus two 17 × 9 chroma planes: 561 + 306 = 867 bytes.
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight + 2 * size_t(kChromaWidth) * kChromaHeight);
  for (int y = 0; y < kHeight; ++y)
    std::fill_n(picture.begin() + std::ptrdiff_t(y * kWidth), kWidth, LumaOfRow(y));
  const auto chroma = picture.begin() + std::ptrdiff_t(kWidth * kHeight);
  const std::ptrdiff_t plane = kChromaWidth * kChromaHeight;
  // The first chroma plane holds V when chromaVFirst is set, and U otherwise.
  std::fill_n(chroma, plane, chromaVFirst ? kV : kU);
  std::fill_n(chroma + plane, plane, chromaVFirst ? kU : kV);
  return picture;
}

// B, G, R of a studio-range BT.601 colour.
std::array<double, 3> Bgr(double y, double u, double v) {
  // Channels can fall outside 0 to 255, so the comparison clamps them.
  const double l = 1.164 * (y - 16);
  return {l + 2.017 * (u - 128), l - 0.392 * (u - 128) - 0.813 * (v - 128), l + 1.596 * (v - 128)};
}

class WindowPainterOrder : public ::testing::TestWithParam<bool> {};

TEST_P(WindowPainterOrder, DrawsThePictureUprightInItsColours) {
  auto surface = std::make_shared<PictureSurface>();
  const platform::WindowHandle window = platform::RegisterWindow(std::make_shared<NoMessages>(), surface);
  openlibs::WindowPainter painter;
  // Bind must succeed for a registered window that has a surface.
  ASSERT_TRUE(painter.Bind(window));
  const std::vector<uint8_t> picture = PlanarPicture(GetParam());
  // The order flag matches the one the picture was built with, so both orders must give the same
  // colours.
  painter.DrawPlanar(picture.data(), kWidth, kHeight, GetParam());
  EXPECT_EQ(painter.Drawn(), 1);
  ASSERT_EQ(surface->Count(), 1);

  int width = 0, height = 0;
  const std::vector<uint8_t> shown = surface->Last(width, height);
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  // Every pixel of every channel must be within 4 of the clamped expectation. Because luma changes
  // by row, a flipped picture fails at once: row 0 would show luma 168 instead of 40.
  for (int y = 0; y < kHeight; ++y) {
    const std::array<double, 3> expected = Bgr(LumaOfRow(y), kU, kV);
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(shown[(size_t(y) * kWidth + size_t(x)) * 4 + size_t(c)], std::clamp(expected[size_t(c)], 0.0, 255.0),
                    4.0)
            << "x " << x << " y " << y << " channel " << c;
  }

  // Refresh presents the same picture again, raising the count to 2.
  EXPECT_TRUE(painter.Refresh());  // shown again, as after the window was uncovered
  EXPECT_EQ(surface->Count(), 2);
  platform::UnregisterWindow(window);
}

INSTANTIATE_TEST_SUITE_P(ChromaOrders, WindowPainterOrder, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "YVU" : "YUV"); });

// SurfaceThenWithout rebinds from a window with a surface to one without.
enum class Target { None, WithoutSurface, NotAWindow, SurfaceThenWithout };

class WindowPainterNoSurface : public ::testing::TestWithParam<Target> {};

TEST_P(WindowPainterNoSurface, ConvertsNothing) {
  // The surface exists in every case but is bound only in SurfaceThenWithout, so a count of 0
  // shows nothing reached it.
  auto surface = std::make_shared<PictureSurface>();
  const platform::WindowHandle drawable = platform::RegisterWindow(std::make_shared<NoMessages>(), surface);
  const platform::WindowHandle plain = platform::RegisterWindow(std::make_shared<NoMessages>());
  int notAWindow = 0;
  openlibs::WindowPainter painter;
  switch (GetParam()) {
    case Target::None: EXPECT_FALSE(painter.Bind(nullptr)); break;
    case Target::WithoutSurface: EXPECT_FALSE(painter.Bind(plain)); break;
    case Target::NotAWindow: EXPECT_FALSE(painter.Bind(&notAWindow)); break;
    // The failed second Bind must leave the painter with no target at all, not the earlier
    // surface.
    case Target::SurfaceThenWithout:  // a port played into a preview, then into a conversion's window
      ASSERT_TRUE(painter.Bind(drawable));
      EXPECT_FALSE(painter.Bind(plain));
      break;
  }
  const std::vector<uint8_t> picture = PlanarPicture(false);
  // Three draws, none of which may be counted or presented.
  for (int i = 0; i < 3; ++i) painter.DrawPlanar(picture.data(), kWidth, kHeight, false);
  EXPECT_EQ(painter.Drawn(), 0);
  EXPECT_EQ(surface->Count(), 0);
  EXPECT_FALSE(painter.Refresh());
  testsupport::TempDir folder{"trelvix-painter"};
  const std::string bmp = folder.File("never.bmp");
  // SaveBitmap fails and leaves no file behind.
  EXPECT_FALSE(painter.SaveBitmap(bmp.c_str()));
  EXPECT_FALSE(std::ifstream(bmp).good());
  platform::UnregisterWindow(drawable);
  platform::UnregisterWindow(plain);
}

// Indexed by the Target value, so the order must match the enum.
constexpr const char* kTargetNames[] = {"None", "WithoutSurface", "NotAWindow", "SurfaceThenWithout"};
INSTANTIATE_TEST_SUITE_P(Targets, WindowPainterNoSurface,
                         ::testing::Values(Target::None, Target::WithoutSurface, Target::NotAWindow,
                                           Target::SurfaceThenWithout),
                         [](const auto& info) { return std::string(kTargetNames[int(info.param)]); });

}  // namespace
