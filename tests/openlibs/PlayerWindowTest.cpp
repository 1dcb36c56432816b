// Our own libPlayCtrl.so and libdhplay.so drawing at their C entries: a port
// played into a window with a picture surface draws every picture there
// (RefreshPlay shows the last again), in file mode and in stream mode;
// played into a window without one, no window or a stale handle, the decode
// callback still gets every picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "openlibs/core/OpenPlayerTypes.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/Window.h"
#include "testing/support/Files.h"
#include "testing/support/TempDir.h"
#include "tests/openlibs/PictureSurface.h"
#include "tools/samplegen/HsRecordings.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace std::chrono_literals;

namespace {

using testsupport::LumaPsnr;
using testsupport::NoMessages;
using testsupport::PictureSurface;

// The port number given to every entry. CountPicture counts only pictures reported on this port,
// so anything a library delivers on another port never reaches gPictures.
constexpr int32_t kPort = 6;
// The message id registered through SetFileEndMsg. PlayToTheEnd's message loop counts only
// messages carrying this id, and ignores all others.
constexpr uint32_t kEndMessage = 1453;
// The same frame count and size go into the generated recording and into the checks. The surface
// must see exactly kFrames presents, and the callback must count exactly kFrames pictures of
// kWidth by kHeight.
constexpr int kFrames = 25;
constexpr int kWidth = 176;
constexpr int kHeight = 144;

// One library under test. The module is loaded by name, and the prefix is joined to each operation
// name to resolve its C entry, so "PlayM4_" plus "Play" gives "PlayM4_Play". The layout and codec
// tell the sample generator which recording to write for it.
struct LibraryCase {
  const char* name;  // "Name.dll" as the converter loads it
  const char* prefix;
  samplegen::MakerLayout layout;
  samplegen::Codec codec;
};

// googletest uses this to show a parameter by its module name in test output.
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

// Where Play is pointed: a registered window with a surface, null, a registered window without a
// surface, or the address of a plain int that was never registered.
enum class Target { Drawable, None, WithoutSurface, NotAWindow };

// A global, because the decode callback is a bare function pointer with no user argument. It is
// atomic because the callback and the test body read and write it. SetUp sets it back to 0 after
// the file is opened.
std::atomic<int> gPictures{0};
// Only frames with frameType 3, on kPort, at exactly the recording's size are counted. So a
// picture of the wrong size does not make the total reach kFrames.
void CountPicture(int32_t port, uint8_t*, int32_t, OpenFrameInfo* info, int32_t, int32_t) {
  if (port == kPort && info->frameType == 3 && info->width == kWidth && info->height == kHeight) ++gPictures;
}

// Parameterised on library and target, so each of the two libraries runs against each of the four
// targets.
class PlayerWindow : public ::testing::TestWithParam<std::tuple<LibraryCase, Target>> {
 protected:
  void SetUp() override {
    const LibraryCase& library = std::get<0>(GetParam());
    std::string problem;
    // If loading fails, `problem` holds the reason, and the assertion prints it.
    module_ = platform::LoadModule(library.name, &problem);
    ASSERT_NE(module_, nullptr) << problem;
    // The cast takes its type from the member pointer passed in. So each member's declared
    // signature decides how its entry is called, and a missing entry fails with the operation's
    // name.
    auto entry = [&](auto& fn, const char* operation) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
          platform::ResolveEntry(module_, (std::string(library.prefix) + operation).c_str()));
      ASSERT_NE(fn, nullptr) << operation;
    };
    entry(openFile, "OpenFile");
    entry(closeFile, "CloseFile");
    entry(play, "Play");
    entry(setDecCallBack, "SetDecCallBack");
    entry(setFileEndMsg, "SetFileEndMsg");
    entry(refreshPlay, "RefreshPlay");
    entry(fast, "Fast");

    // keepSources keeps the generated source pictures in recording.sources. The PSNR checks
    // compare the first and the last presented picture against them.
    samplegen::MakerRecordingOptions o;
    o.layout = library.layout;
    o.codec = library.codec;
    o.frames = kFrames;
    o.width = kWidth;
    o.height = kHeight;
    o.keepSources = true;
    const std::string path = folder_.File("rec.bin");
    recording = samplegen::WriteMakerRecording(o, path);
    ASSERT_TRUE(recording.ok()) << recording.error;
    // The file is opened on kPort before any test body runs, and OpenFile must report 1.
    ASSERT_EQ(openFile(kPort, path.c_str()), 1);
    // The counter is reset only here, so pictures counted in an earlier parameter combination do
    // not carry over.
    gPictures = 0;
  }
  // The library stays loaded: what the test registered on the port goes.
  void TearDown() override {
    // Each pointer is checked first, because SetUp can stop at a failed assertion before resolving
    // it. The file is closed and the callback cleared before the module is freed.
    if (closeFile) closeFile(kPort);
    if (setDecCallBack) setDecCallBack(kPort, nullptr);
    if (window) platform::UnregisterWindow(window);
    if (module_) platform::FreeModule(module_);
  }

  // Plays the open port into `target` up to its end message.
  void PlayToTheEnd(void* target) {
    // The handler sets this counter when the end message arrives, and the RunUntil predicate reads
    // it.
    std::atomic<int> ends{0};
    platform::MessageLoop notices([&](const platform::Message& m) -> intptr_t {
      if (m.id == kEndMessage) ++ends;
      return 0;
    });
    // The end message goes to the loop's own window, and it is registered before Play starts the
    // file.
    ASSERT_EQ(setFileEndMsg(kPort, notices.Window(), kEndMessage), 1);
    ASSERT_EQ(play(kPort, target), 1);
    // RunUntil gives up after 60 seconds. A false result means no end message came, and the test
    // fails with that text.
    ASSERT_TRUE(notices.RunUntil([&] { return ends.load() > 0; }, 60s)) << "no end message";
  }

  // SetUp fills this in. Its sources are the pictures the recording was generated from.
  samplegen::MakerRecording recording;
  // This is set only when a test registers a window, so TearDown unregisters only what was
  // registered.
  platform::WindowHandle window = nullptr;

  // Each entry is null until SetUp resolves it. TearDown relies on that null to skip what was
  // never found.
  int32_t (*openFile)(int32_t, const char*) = nullptr;
  int32_t (*closeFile)(int32_t) = nullptr;
  int32_t (*play)(int32_t, void*) = nullptr;
  int32_t (*setDecCallBack)(int32_t, OpenDecodeCallback) = nullptr;
  int32_t (*setFileEndMsg)(int32_t, void*, uint32_t) = nullptr;
  int32_t (*refreshPlay)(int32_t) = nullptr;
  int32_t (*fast)(int32_t) = nullptr;

 private:
  // The temporary folder holds rec.bin for the test's duration.
  testsupport::TempDir folder_{"trelvix-player-window"};
  platform::ModuleHandle module_ = nullptr;
};

TEST_P(PlayerWindow, DrawsEveryPictureOnlyIntoAWindowWithASurface) {
  // The Drawable case checks presented pictures. No decode callback is set here, so gPictures
  // plays no part.
  if (std::get<1>(GetParam()) == Target::Drawable) {
    // As the preview plays: no decode callback, pictures kept to the clock (four times as fast).
    auto surface = std::make_shared<PictureSurface>();
    window = platform::RegisterWindow(std::make_shared<NoMessages>(), surface);
    // Fast is called twice before Play, and each call must report 1.
    ASSERT_EQ(fast(kPort), 1);
    ASSERT_EQ(fast(kPort), 1);
    PlayToTheEnd(window);
    // The count must be exact: a dropped or repeated present fails here, before the picture
    // contents are looked at.
    ASSERT_EQ(surface->Count(), kFrames);
    // A luma PSNR above 30 dB against the first source shows that the first present really was the
    // first picture, decoded properly.
    EXPECT_GT(LumaPsnr(surface->First(), recording.sources.front()), 30.0);
    int width = 0, height = 0;
    // Last also reports the presented size, which must match the recording, so LumaPsnr reads a
    // buffer laid out as 176 by 144.
    const std::vector<uint8_t> last = surface->Last(width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_GT(LumaPsnr(last, recording.sources.back()), 30.0);
    // RefreshPlay presents the last picture again, so the count rises by exactly one, to 26.
    EXPECT_EQ(refreshPlay(kPort), 1);
    EXPECT_EQ(surface->Count(), kFrames + 1);
    return;
  }
  // As a conversion plays: the decode callback takes every picture.
  int notAWindow = 0;
  void* target = nullptr;
  // `window` is set too, so TearDown unregisters it. For Target::None the target stays null.
  if (std::get<1>(GetParam()) == Target::WithoutSurface) target = window = platform::RegisterWindow(std::make_shared<NoMessages>());
  if (std::get<1>(GetParam()) == Target::NotAWindow) target = &notAWindow;
  // The callback is registered before Play, so it sees every picture from the first one.
  ASSERT_EQ(setDecCallBack(kPort, &CountPicture), 1);
  PlayToTheEnd(target);
  // Every picture is decoded and handed to the callback, even though nothing is drawn.
  EXPECT_EQ(gPictures.load(), kFrames);
  EXPECT_EQ(refreshPlay(kPort), 1);  // nothing to show again, and no harm
}

// The two libraries, each fed the container layout and codec it reads.
const LibraryCase kLibraries[] = {
    {"PlayCtrl.dll", "PlayM4_", samplegen::MakerLayout::ImkhProgramStream, samplegen::Codec::H264},
    {"dhplay.dll", "PLAY_", samplegen::MakerLayout::DhavPackets, samplegen::Codec::MPEG4},
};
// Indexed by the Target value, so the order must match the enum's declaration.
constexpr const char* kTargetNames[] = {"Drawable", "None", "WithoutSurface", "NotAWindow"};

INSTANTIATE_TEST_SUITE_P(
    Libraries, PlayerWindow,
    ::testing::Combine(::testing::ValuesIn(kLibraries),
                       ::testing::Values(Target::Drawable, Target::None, Target::WithoutSurface, Target::NotAWindow)),
    [](const auto& info) {
      // A prefix of "PLAY_" names the case "dhplay", and any other prefix "PlayCtrl"; the target
      // name is appended, e.g. "dhplayNotAWindow".
      return std::string(std::get<0>(info.param).prefix == std::string("PLAY_") ? "dhplay" : "PlayCtrl") +
             kTargetNames[int(std::get<1>(info.param))];
    });

// Stream mode, as the preview plays an HS recording: the header, then the bytes fed.
TEST(PlayerStreamWindow, DrawsEveryPictureFedIntoAWindowWithASurface) {
  // The HS recording is generated with kept sources, as in the file-mode test.
  testsupport::TempDir folder{"trelvix-stream-window"};
  samplegen::HsRecordingOptions o;
  o.layout = samplegen::HsLayout::TH;
  o.frames = kFrames;
  o.width = kWidth;
  o.height = kHeight;
  o.keepSources = true;
  const std::string path = folder.File("rec.hs");
  const samplegen::MakerRecording recording = samplegen::WriteHsRecording(o, path);
  ASSERT_TRUE(recording.ok()) << recording.error;
  // The first 40 bytes are the stream header passed to OpenStream. ASSERT_GT makes sure there are
  // bytes left to feed after it.
  std::vector<uint8_t> file = testsupport::ReadBytes(path);
  ASSERT_GT(file.size(), 40u);

  std::string problem;
  // Only the PlayCtrl.dll module is used here, resolved by full "PlayM4_" names.
  const platform::ModuleHandle module = platform::LoadModule("PlayCtrl.dll", &problem);
  ASSERT_NE(module, nullptr) << problem;
  auto entry = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(platform::ResolveEntry(module, name));
    ASSERT_NE(fn, nullptr) << name;
  };
  int32_t (*openStream)(int32_t, uint8_t*, uint32_t, uint32_t) = nullptr;
  int32_t (*inputData)(int32_t, uint8_t*, uint32_t) = nullptr;
  uint32_t (*remain)(int32_t) = nullptr;
  int32_t (*play)(int32_t, void*) = nullptr;
  int32_t (*closeStream)(int32_t) = nullptr;
  entry(openStream, "PlayM4_OpenStream");
  entry(inputData, "PlayM4_InputData");
  entry(remain, "PlayM4_GetSourceBufferRemain");
  entry(play, "PlayM4_Play");
  entry(closeStream, "PlayM4_CloseStream");

  auto surface = std::make_shared<PictureSurface>();
  const platform::WindowHandle window = platform::RegisterWindow(std::make_shared<NoMessages>(), surface);
  // The port is opened with the 40-byte header and played into the window before any data is fed.
  ASSERT_EQ(openStream(kPort, file.data(), 40, 65536), 1);
  ASSERT_EQ(play(kPort, window), 1);
  // The bytes after the header go in 4096-byte pieces. A refused piece is retried after 1 ms
  // without advancing, so no byte is skipped. For example, a 10000-byte file gets pieces of 4096,
  // 4096 and 1768, starting at 40.
  for (size_t at = 40; at < file.size();) {
    const uint32_t n = uint32_t(std::min<size_t>(4096, file.size() - at));
    if (inputData(kPort, file.data() + at, n)) {
      at += n;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  // This polls about 20000 times at 1 ms until the remainder reads 0. The counts below are checked
  // even if it never does.
  for (int i = 0; i < 20000 && remain(kPort) != 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(surface->Count(), kFrames);
  int width = 0, height = 0;
  // Only the last presented picture is compared with its source.
  EXPECT_GT(LumaPsnr(surface->Last(width, height), recording.sources.back()), 30.0);
  // The stream is closed before its window is unregistered and the module freed.
  EXPECT_EQ(closeStream(kPort), 1);
  platform::UnregisterWindow(window);
  platform::FreeModule(module);
}

}  // namespace
