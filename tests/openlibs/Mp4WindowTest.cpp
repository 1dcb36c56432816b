// Our own libMP4.so at its C entries: a port opened on a window with a
// picture surface draws every decoded picture there (also while a display
// callback takes them) and MP4_WriteBMP saves the last one as a BMP file; a
// window without a surface, or no window, gets nothing drawn and no BMP.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "converter/streams/Mp4Library.h"
#include "platform/ByteOrder.h"
#include "platform/Module.h"
#include "platform/Window.h"
#include "testing/support/TempDir.h"
#include "tests/openlibs/PictureSurface.h"
#include "tools/samplegen/StreamRecordings.h"

using namespace std::chrono_literals;

namespace {

constexpr int32_t kPort = 5;
constexpr int kFrames = 25;
constexpr int kWidth = 176;
constexpr int kHeight = 144;
// Bytes of file header ahead of the elementary stream in the written recording; SetUp strips them
// before anything is fed.
constexpr size_t kDhHeader = 16;

using testsupport::LumaPsnr;
using testsupport::NoMessages;
using testsupport::PictureSurface;

// Counts pictures that reach CountPicture on kPort, non-null and 176 x 144; atomic because the
// waits read it while playback calls back.
std::atomic<int> gCalledBack{0};
void CountPicture(int32_t port, uint8_t* picture, int32_t, int32_t, int32_t width, int32_t height) {
  if (port == kPort && picture && width == kWidth && height == kHeight) ++gCalledBack;
}

class Mp4Window : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    module_ = platform::LoadModule("MP4.dll", &problem);
    ASSERT_NE(module_, nullptr) << problem;
    // Resolves the named entry and casts it to the exact pointer type of the member it fills.
    auto entry = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::ResolveEntry(module_, name));
      ASSERT_NE(fn, nullptr) << name;
    };
    entry(init, "MP4_Init");
    entry(open, "MP4_Open");
    entry(close, "MP4_Close");
    entry(play, "MP4_Play");
    entry(addWait, "MP4_AddBuffer_Wait");
    entry(setCallback, "MP4_Display_SetCallback");
    entry(changeRate, "MP4_ChangeFrame_Rate");
    entry(writeBmp, "MP4_WriteBMP");
    ASSERT_EQ(init(), 1);

    samplegen::DhRecordingOptions o;
    o.frames = kFrames;
    o.width = kWidth;
    o.height = kHeight;
    // Keeping the source pictures lets drawn pictures be scored against them.
    o.keepSources = true;
    const std::string path = dir.File("rec.dav");
    recording = samplegen::WriteDhRecording(o, path);
    ASSERT_TRUE(recording.ok()) << recording.error;
    std::ifstream in(path, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(stream.size(), kDhHeader);
    stream.erase(stream.begin(), stream.begin() + kDhHeader);
    // The end code lets the parser give up the last picture.
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB1});
    // The counter is global and outlives each fixture, so every test starts it at zero.
    gCalledBack = 0;
  }
  void TearDown() override {
    // close is null when SetUp stopped before resolving it, and window is set only by tests that
    // register one.
    if (close) close(kPort);
    if (window) platform::UnregisterWindow(window);
  }

  // Opens the port on `on` and feeds the whole stream, as the converter's feeder does.
  void Play(void* on) {
    ASSERT_EQ(open(kPort, on, -1, 352, 288, 25, 1), 1);
    ASSERT_EQ(changeRate(kPort, 1000), 1);  // no need to watch at 25 per second
    ASSERT_EQ(play(kPort), 1);
    // Chunks of at most 8192 bytes; the position moves on only when addWait accepts a chunk, so a
    // refused chunk is offered again until it is taken.
    for (size_t at = 0; at < stream.size();) {
      const int32_t n = int32_t(std::min<size_t>(8192, stream.size() - at));
      if (addWait(stream.data() + at, n, kPort, 20)) at += size_t(n);
    }
  }

  testsupport::TempDir dir{"trelvix-mp4-window"};
  samplegen::StreamRecording recording;
  std::vector<uint8_t> stream;  // the elementary stream after the file header
  platform::WindowHandle window = nullptr;

  Mp4InitFn init = nullptr;
  Mp4OpenFn open = nullptr;
  Mp4PortFn close = nullptr;
  Mp4PortFn play = nullptr;
  Mp4AddBufferWaitFn addWait = nullptr;
  Mp4SetCallbackFn setCallback = nullptr;
  Mp4PortValueFn changeRate = nullptr;
  Mp4WriteBmpFn writeBmp = nullptr;

 private:
  platform::ModuleHandle module_ = nullptr;
};

bool WaitFor(const std::function<bool()>& done) {
  // Returns true as soon as done holds, polling every 5 ms, and false once 30 s have passed.
  for (auto until = std::chrono::steady_clock::now() + 30s; !done();) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(Mp4Window, DrawsEveryPictureIntoTheWindowAndSavesTheLastAsABmp) {
  auto surface = std::make_shared<PictureSurface>();
  window = platform::RegisterWindow(std::make_shared<NoMessages>(), surface);
  const std::string bmp = dir.File("last.bmp");
  EXPECT_EQ(writeBmp(kPort, bmp.c_str()), 0);  // nothing drawn yet

  ASSERT_EQ(setCallback(kPort, &CountPicture), 1);  // the callback does not stop the drawing
  Play(window);
  // Both counts must reach 25: every picture drawn into the surface and every one passed to the
  // callback.
  ASSERT_TRUE(WaitFor([&] { return surface->Count() == kFrames && gCalledBack == kFrames; }))
      << surface->Count() << " drawn, " << gCalledBack << " called back";
  // The first drawn picture must score above 30 dB luma PSNR against the first source picture.
  EXPECT_GT(LumaPsnr(surface->First(), recording.sources[0]), 30.0);

  ASSERT_EQ(writeBmp(kPort, bmp.c_str()), 1);
  int width = 0, height = 0;
  const std::vector<uint8_t> last = surface->Last(width, height);
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  EXPECT_GT(LumaPsnr(last, recording.sources[kFrames - 1]), 30.0);
  std::ifstream in(bmp, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  // Rows are 32-bit pixels, 176 x 4 = 704 bytes, with no padding; the file is a 54-byte header
  // plus 144 rows, 101430 bytes.
  const size_t rowBytes = size_t(kWidth) * 4;
  ASSERT_EQ(file.size(), 54 + rowBytes * kHeight);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(bytes::U32LE(file.data() + 2), file.size());
  EXPECT_EQ(int32_t(bytes::U32LE(file.data() + 18)), kWidth);
  EXPECT_EQ(int32_t(bytes::U32LE(file.data() + 22)), kHeight);  // rows bottom-up
  EXPECT_EQ(bytes::U16LE(file.data() + 28), 32);
  // File row kHeight - 1 - r must equal surface row r, so surface row 0 sits last in the file.
  for (int r = 0; r < kHeight; ++r)
    ASSERT_TRUE(std::equal(last.begin() + std::ptrdiff_t(rowBytes * size_t(r)),
                           last.begin() + std::ptrdiff_t(rowBytes * size_t(r + 1)),
                           file.begin() + std::ptrdiff_t(54 + rowBytes * size_t(kHeight - 1 - r))))
        << "row " << r;
}

// None passes a null window, WithoutSurface a registered window with no picture surface,
// NotAWindow the address of a plain int.
enum class Target { None, WithoutSurface, NotAWindow };

class Mp4NoWindow : public Mp4Window, public ::testing::WithParamInterface<Target> {};

TEST_P(Mp4NoWindow, PicturesReachTheCallbackOnlyAndNoBmpIsWritten) {
  void* target = nullptr;
  int notAWindow = 0;
  // Storing it in window lets TearDown unregister it.
  if (GetParam() == Target::WithoutSurface) target = window = platform::RegisterWindow(std::make_shared<NoMessages>());
  if (GetParam() == Target::NotAWindow) target = &notAWindow;
  ASSERT_EQ(setCallback(kPort, &CountPicture), 1);
  Play(target);
  ASSERT_TRUE(WaitFor([&] { return gCalledBack == kFrames; })) << gCalledBack;
  const std::string bmp = dir.File("none.bmp");
  EXPECT_EQ(writeBmp(kPort, bmp.c_str()), 0);
  // No file may exist at all, not just a zero answer.
  EXPECT_FALSE(std::ifstream(bmp).good());
}

// Indexed by the enum's value, so the order must follow the Target declaration.
constexpr const char* kTargetNames[] = {"None", "WithoutSurface", "NotAWindow"};
INSTANTIATE_TEST_SUITE_P(Targets, Mp4NoWindow,
                         ::testing::Values(Target::None, Target::WithoutSurface, Target::NotAWindow),
                         [](const auto& info) { return std::string(kTargetNames[int(info.param)]); });

}  // namespace
