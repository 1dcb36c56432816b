// TK7_Player's stand-in through PlayerBackend (trelvix hands variant T7 to the maker's converter): a
// generated "TRKS" recording played to its end message, each picture delivered once and like its source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "converter/backends/FrameAdapters.h"
#include "converter/backends/PlayerBackend.h"
#include "platform/Window.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

using namespace trelvix;

namespace {

constexpr uint32_t kEndMessage = 1453;
constexpr int kWidth = 176, kHeight = 144;

std::mutex picturesLock;
std::vector<std::vector<uint8_t>> pictures;
std::vector<FrameInfo> infos;
// Copies the whole buffer and the info under one lock, because pictures and infos must stay
// index-aligned.
void Collect(int32_t, uint8_t* buffer, int32_t size, FrameInfo* info, int32_t, int32_t) {
  std::lock_guard<std::mutex> hold(picturesLock);
  pictures.emplace_back(buffer, buffer + size);
  infos.push_back(*info);
}

// Stands in for a window. Only Post of the end message matters, and Send always answers 0.
class EndSink : public platform::MessageSink {
 public:
  void Post(const platform::Message& message) override {
    if (message.id == kEndMessage) ended = true;
  }
  void RemoveQueued(uint32_t) override {}
  intptr_t Send(const platform::Message&) override { return 0; }
  // Atomic because Post can run on the library's thread while the test thread polls it.
  std::atomic<bool> ended{false};
};

}  // namespace

TEST(TkT7StandIn, PlaysAGeneratedRecordingThroughTheAdapters) {
  testsupport::TempDir dir("tk7-standin");
  samplegen::MakerRecordingOptions o;
  o.layout = samplegen::MakerLayout::TkT7;
  o.frames = 25;
  o.width = kWidth;
  o.height = kHeight;
  // Keeps the source pictures so that each delivered picture can be compared with its own source.
  o.keepSources = true;
  const std::string path = dir.File("rec.tk7");
  const samplegen::MakerRecording recording = samplegen::WriteMakerRecording(o, path);
  ASSERT_TRUE(recording.ok()) << recording.error;

  testsupport::ScopedEnv libraryPath{"TRELVIX_LIBRARY_PATH", STANDIN_LIBRARY_DIR};
  auto sink = std::make_shared<EndSink>();
  const platform::WindowHandle window = platform::RegisterWindow(sink);
  {
    PlayerBackend backend;
    ASSERT_EQ(backend.Attach(kKindTK, kVariantT7, 0, nullptr), 1) << backend.LastAttachError();
    EXPECT_NE(backend.Port(), 0);  // the library's player handle, not our port
    backend.SetFileEndMsg(window, kEndMessage);
    // Any nonzero result counts as success here, not only 1.
    ASSERT_NE(backend.OpenFile(path), 0);
    EXPECT_EQ(backend.GetFileTotalFrames(), recording.frames);
    // 40 ms per frame. For example, 25 frames give 1000 ms.
    EXPECT_EQ(backend.GetFileTimeMs(), recording.frames * 40);
    // Cleared without the lock, because no decode callback is registered yet.
    pictures.clear();
    infos.clear();
    ASSERT_NE(backend.SetDecCallBack(&Collect), 0);
    ASSERT_NE(backend.Play(nullptr), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 5 ms for up to 60 s, because the end notice arrives through the sink and not
    // through a message pump.
    while (!sink->ended && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(sink->ended);
    EXPECT_FLOAT_EQ(backend.GetPlayPos(), 1.0f);  // percent at the library
    backend.Stop();
    backend.CloseFile();
    backend.SetDecCallBack(nullptr);
  }
  platform::UnregisterWindow(window);

  std::lock_guard<std::mutex> hold(picturesLock);
  // Exactly one picture per source means no picture was dropped or repeated.
  ASSERT_EQ(pictures.size(), recording.sources.size());
  for (size_t n = 0; n < pictures.size(); ++n) {
    EXPECT_EQ(infos[n].width, kWidth);
    EXPECT_EQ(infos[n].height, kHeight);
    EXPECT_EQ(infos[n].frameType, 3);
    EXPECT_EQ(infos[n].stamp, int32_t(n + 1));  // the library's frame number
    // 176 × 144 × 3/2 gives 38016 bytes.
    ASSERT_EQ(pictures[n].size(), size_t(kWidth * kHeight * 3 / 2));
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n].yuv.data(), kWidth, kHeight), 30.0)
        << "picture " << n;
  }
}
