// The window output: presenting pictures, size changes, snapshots and windows that go away.
#include "player/display/WindowOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/ByteOrder.h"
#include "platform/MessageLoop.h"
#include "testing/support/TempDir.h"

namespace quorbel {
namespace {

namespace fs = std::filesystem;

// A window surface that keeps a copy of everything presented to it.
class RecordingSurface : public platform::Surface {
 public:
  // One presentation as the surface received it: the size, the row stride in bytes and a copy of
  // stride times height bytes.
  struct Shown {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
  };
  // The client area is fixed at 1024 x 768, larger than any picture here, so the size checks below
  // show that pictures are presented at their own size rather than the window's.
  void ClientSize(int& width, int& height) override {
    width = 1024;
    height = 768;
  }
  // Copies the rows while holding the lock, so Presented, which copies the record under the same
  // lock, never sees a half-added entry.
  void Present(const uint8_t* bgrx, int width, int height, int stride) override {
    std::lock_guard<std::mutex> guard(lock_);
    shown_.push_back(Shown{width, height, stride, std::vector<uint8_t>(bgrx, bgrx + size_t(stride) * height)});
  }
  std::vector<Shown> Presented() {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
  }

 private:
  std::mutex lock_;
  std::vector<Shown> shown_;
};

// A 24-bit picture with padded rows whose every pixel tells where it is.
struct BgrPicture {
  int width, height;
  std::vector<uint8_t> bytes;
  // Every row takes BgrRowBytes(w) bytes and the padding stays 0xEE, so a reader that takes
  // padding for pixels fails the checks; for 350 pixels that is 1052 bytes a row, 5260 for five
  // rows.
  BgrPicture(int w, int h, bool topRowFirst) : width(w), height(h), bytes(BgrRowBytes(w) * h, 0xEE) {
    for (int r = 0; r < h; ++r) {
      // Bottom-up pictures store picture row r in memory row h - 1 - r, so a pixel's colour always
      // names its row as seen on screen.
      uint8_t* row = bytes.data() + BgrRowBytes(w) * (topRowFirst ? r : h - 1 - r);
      for (int c = 0; c < w; ++c) {
        row[c * 3 + 0] = Blue(c, r);
        row[c * 3 + 1] = Green(c, r);
        row[c * 3 + 2] = Red(c, r);
      }
    }
  }
  // The three channels follow different formulas, so a swapped channel order is caught; for column
  // 3, row 2: blue 23, green 27, red 1.
  static uint8_t Blue(int c, int r) { return uint8_t(c * 7 + r); }
  static uint8_t Green(int, int r) { return uint8_t(r * 13 + 1); }
  static uint8_t Red(int c, int r) { return uint8_t(c ^ r); }
};

// Checks a 32-bit picture (rows of stride bytes, top row first unless
// bottomUp) against BgrPicture's pixels.
void ExpectPixels(const uint8_t* p, int width, int height, size_t stride, bool bottomUp) {
  // The fourth byte of each 4-byte pixel is not checked; with bottomUp, picture row r is read from
  // stored row height - 1 - r.
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = p + stride * size_t(bottomUp ? height - 1 - r : r);
    for (int c = 0; c < width; ++c) {
      ASSERT_EQ(row[c * 4 + 0], BgrPicture::Blue(c, r)) << c << "," << r;
      ASSERT_EQ(row[c * 4 + 1], BgrPicture::Green(c, r)) << c << "," << r;
      ASSERT_EQ(row[c * 4 + 2], BgrPicture::Red(c, r)) << c << "," << r;
    }
  }
}

class WindowOutputTest : public ::testing::Test {
 protected:
  int32_t Draw(WindowOutput& output, const BgrPicture& picture, bool topRowFirst = true) {
    return output.DrawPicture(picture.bytes.data(), picture.bytes.size(), picture.width, picture.height,
                              topRowFirst);
  }

  std::shared_ptr<RecordingSurface> surface_ = std::make_shared<RecordingSurface>();
  // Built after surface_, which it receives, because members are initialised in declaration order;
  // folder_ likewise comes after dir_.
  platform::MessageLoop window_{nullptr, surface_};
  testsupport::TempDir dir_{"trelvix-display"};
  const fs::path folder_ = dir_.Path();
};

TEST_F(WindowOutputTest, PictureIsPresentedAtItsOwnSize) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  // 350 pixels: rows of 1050 bytes padded to 1052.
  for (bool topRowFirst : {true, false}) {
    BgrPicture picture(350, 5, topRowFirst);
    ASSERT_EQ(Draw(output, picture, topRowFirst), kOutputOk);
    ASSERT_EQ(output.Present(), kOutputOk);
  }
  const auto shown = surface_->Presented();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& s : shown) {
    EXPECT_EQ(s.width, 350);
    EXPECT_EQ(s.height, 5);
    // 1400 is 350 x 4: whatever the input orientation, the presented picture has 4-byte pixels,
    // unpadded rows and its top row first.
    ASSERT_EQ(s.stride, 1400);
    ExpectPixels(s.pixels.data(), 350, 5, 1400, false);
  }
}

TEST_F(WindowOutputTest, SizeChangeRecreatesThePicture) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  // A repeat of the same size, a shrink and a return to the former size.
  const std::pair<int, int> sizes[] = {{704, 576}, {704, 576}, {352, 288}, {704, 576}};
  for (const auto& [w, h] : sizes) {
    ASSERT_EQ(Draw(output, BgrPicture(w, h, true)), kOutputOk);
    int32_t pw = 0, ph = 0;
    output.PictureSize(pw, ph);
    EXPECT_EQ(pw, w);
    EXPECT_EQ(ph, h);
    ASSERT_EQ(output.Present(), kOutputOk);
  }
  const auto shown = surface_->Presented();
  ASSERT_EQ(shown.size(), std::size(sizes));
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].width, sizes[i].first);
    EXPECT_EQ(shown[i].height, sizes[i].second);
    ExpectPixels(shown[i].pixels.data(), shown[i].width, shown[i].height, size_t(shown[i].stride), false);
  }
  // A 704 x 576 snapshot: 54 + 704 x 4 x 576 bytes.
  const fs::path bmp = folder_ / "big.bmp";
  ASSERT_EQ(output.SaveBitmap(bmp.string()), kOutputOk);
  // The snapshot holds the last picture, not the 352 x 288 one drawn before it.
  EXPECT_EQ(fs::file_size(bmp), 1622070u);
}

TEST_F(WindowOutputTest, SnapshotIsA32BitBottomUpBitmap) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  ASSERT_EQ(Draw(output, BgrPicture(5, 3, true)), kOutputOk);
  const fs::path path = folder_ / "snap.bmp";
  ASSERT_EQ(output.SaveBitmap(path.string()), kOutputOk);

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), 54u + 5 * 4 * 3);
  const uint8_t* h = file.data();
  EXPECT_EQ(h[0], 'B');
  EXPECT_EQ(h[1], 'M');
  // File size 114 = 54 + 60, then the two reserved words, each zero.
  EXPECT_EQ(bytes::U32LE(h + 2), 54u + 60);
  EXPECT_EQ(bytes::U16LE(h + 6), 0);
  EXPECT_EQ(bytes::U16LE(h + 8), 0);
  // Pixel data starts right after the 54-byte header; 40 is the size of the info header.
  EXPECT_EQ(bytes::U32LE(h + 10), 54u);
  EXPECT_EQ(bytes::U32LE(h + 14), 40u);
  EXPECT_EQ(bytes::U32LE(h + 18), 5u);
  // A positive height, which in this format means the bottom row comes first.
  EXPECT_EQ(bytes::U32LE(h + 22), 3u);
  EXPECT_EQ(bytes::U16LE(h + 26), 1);
  // One plane, 32 bits a pixel, no compression and 60 bytes of pixel data; the resolution and
  // palette counts that follow are all zero.
  EXPECT_EQ(bytes::U16LE(h + 28), 32);
  EXPECT_EQ(bytes::U32LE(h + 30), 0u);
  EXPECT_EQ(bytes::U32LE(h + 34), 60u);
  for (int i = 38; i < 54; ++i) EXPECT_EQ(h[i], 0) << i;
  // Rows of 20 bytes, 5 x 4, with no padding, read bottom-up.
  ExpectPixels(file.data() + 54, 5, 3, 20, true);

  // Replaced, not appended to, by the next snapshot.
  ASSERT_EQ(Draw(output, BgrPicture(2, 2, true)), kOutputOk);
  ASSERT_EQ(output.SaveBitmap(path.string()), kOutputOk);
  EXPECT_EQ(fs::file_size(path), 54u + 16);
}

TEST_F(WindowOutputTest, NothingToShowOrSaveBeforeTheFirstPicture) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  // Before any picture, Present and SaveBitmap report distinct no-picture codes, and neither a
  // file nor a presentation appears.
  EXPECT_EQ(output.Present(), kOutputNoPicture);
  const fs::path path = folder_ / "none.bmp";
  EXPECT_EQ(output.SaveBitmap(path.string()), kSaveNoPicture);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(surface_->Presented().empty());
}

TEST_F(WindowOutputTest, SnapshotThatCannotBeWrittenFails) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  ASSERT_EQ(Draw(output, BgrPicture(4, 4, true)), kOutputOk);
  // A path whose parent folder does not exist and a path naming a folder both give kOutputFail
  // rather than a no-picture code, while a picture is held.
  EXPECT_EQ(output.SaveBitmap((folder_ / "missing-folder" / "x.bmp").string()), kOutputFail);
  EXPECT_EQ(output.SaveBitmap(folder_.string()), kOutputFail);  // a folder, not a file
}

TEST_F(WindowOutputTest, FailedInitialisationDrawsNothing) {
  platform::MessageLoop surfaceless;  // a window, but without a surface
  int notAWindow = 0;
  // A window with no surface, a pointer to something that is no window, and null; each must fail
  // InitOutput and leave every later call failing.
  const platform::WindowHandle handles[] = {surfaceless.Window(), &notAWindow, nullptr};
  for (platform::WindowHandle handle : handles) {
    WindowOutput output;
    EXPECT_EQ(output.InitOutput(handle), kOutputFail);
    EXPECT_FALSE(output.IsInitialised());
    EXPECT_EQ(Draw(output, BgrPicture(8, 8, true)), kOutputFail);
    EXPECT_EQ(output.Present(), kOutputFail);
    // Nothing was ever drawn, so the snapshot reports no picture rather than a plain failure.
    EXPECT_EQ(output.SaveBitmap((folder_ / "x.bmp").string()), kSaveNoPicture);
  }
  // A working output re-initialised on a bad window stops drawing too.
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  ASSERT_EQ(Draw(output, BgrPicture(8, 8, true)), kOutputOk);
  // A failed InitOutput also drops the state of the earlier successful one, so drawing and
  // presenting fail afterwards.
  EXPECT_EQ(output.InitOutput(surfaceless.Window()), kOutputFail);
  EXPECT_EQ(Draw(output, BgrPicture(8, 8, true)), kOutputFail);
  EXPECT_EQ(output.Present(), kOutputFail);
  EXPECT_TRUE(surface_->Presented().empty());
  EXPECT_FALSE(fs::exists(folder_ / "x.bmp"));
}

TEST_F(WindowOutputTest, WindowGoneDuringPlayback) {
  // A window of its own, so it can be destroyed mid-test; surface stays alive through this shared
  // pointer after the window goes.
  auto surface = std::make_shared<RecordingSurface>();
  auto window = std::make_unique<platform::MessageLoop>(nullptr, surface);
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window->Window()), kOutputOk);
  ASSERT_EQ(Draw(output, BgrPicture(8, 8, true)), kOutputOk);
  // Destroys the window while the output still holds a drawn picture.
  window.reset();
  EXPECT_EQ(output.Present(), kOutputFail);
  EXPECT_TRUE(surface->Presented().empty());
}

TEST_F(WindowOutputTest, BadPicturesAreRefused) {
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  BgrPicture picture(10, 10, true);
  const uint8_t* p = picture.bytes.data();
  const size_t n = picture.bytes.size();
  // Each call breaks one rule: no pixels, one byte fewer than ten padded rows, zero width,
  // negative height, and a size far beyond the bytes given.
  EXPECT_EQ(output.DrawPicture(nullptr, n, 10, 10, true), kOutputInvalidArg);
  EXPECT_EQ(output.DrawPicture(p, n - 1, 10, 10, true), kOutputInvalidArg);  // one byte short
  EXPECT_EQ(output.DrawPicture(p, n, 0, 10, true), kOutputInvalidArg);
  EXPECT_EQ(output.DrawPicture(p, n, 10, -1, true), kOutputInvalidArg);
  EXPECT_EQ(output.DrawPicture(p, n, 100000, 100000, true), kOutputInvalidArg);
  EXPECT_EQ(output.Present(), kOutputNoPicture);
}

TEST_F(WindowOutputTest, SnapshotAndRefreshWhileDrawing) {
  // The host's refresh and snapshot run while the playback thread draws
  // pictures of changing sizes; every result is a whole picture.
  WindowOutput output;
  ASSERT_EQ(output.InitOutput(window_.Window()), kOutputOk);
  // Two sizes alternate, so a present or snapshot that mixed two pictures would show a wrong size
  // or wrong pixels.
  const BgrPicture pictures[] = {BgrPicture(64, 48, true), BgrPicture(32, 16, true)};
  ASSERT_EQ(Draw(output, pictures[0]), kOutputOk);
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    for (int i = 0; !stop.load(); ++i) Draw(output, pictures[i % 2]);
  });
  const fs::path path = folder_ / "busy.bmp";
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(output.Present(), kOutputOk);
    ASSERT_EQ(output.SaveBitmap(path.string()), kOutputOk);
    const auto size = fs::file_size(path);
    // Only whole pictures: 12342 bytes for 64 x 48, 2102 for 32 x 16.
    EXPECT_TRUE(size == 54u + 64 * 48 * 4 || size == 54u + 32 * 16 * 4) << size;
  }
  stop = true;
  drawer.join();
  for (const auto& s : surface_->Presented()) {
    // Each presentation must be unpadded and match the formula at its own size, which a mix of the
    // two pictures would fail.
    ASSERT_EQ(s.stride, s.width * 4);
    ExpectPixels(s.pixels.data(), s.width, s.height, size_t(s.stride), false);
  }
}

}  // namespace
}  // namespace quorbel
