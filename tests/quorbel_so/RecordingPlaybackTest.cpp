// Generated recordings of every format with a reader, played through the exports on both roads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "player/readers/CodecKind.h"
#include "player/readers/ProbeOrder.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/Damage.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kEndMessage = 1453;
constexpr double kMinPsnr = 30.0;
constexpr int kWidth = 176, kHeight = 144;

// What the decode callback saw; compared with the recording afterwards.
struct Received {
  int32_t port;
  DecFrameInfo info;
  int32_t size;
  std::vector<uint8_t> luma;  // the Y plane of a kWidth x kHeight picture, else empty
};
std::mutex gMutex;
std::vector<Received> gReceived;
std::atomic<int> gIndexDone{0};
std::atomic<int32_t> gIndexPort{-1}, gIndexUser{0};

// Rows compared with the source: those above the recording date that
// dated formats draw into the bottom of the picture (a font of 14 rows at
// this width, 2 rows above the bottom).
int ComparedRows(const samplegen::WrittenRecording& rec) { return rec.dated ? kHeight - 14 - 2 : kHeight; }

void OnPicture(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  std::vector<uint8_t> luma;
  if (info->width == kWidth && info->height == kHeight && size >= kWidth * kHeight)
    luma.assign(buffer, buffer + kWidth * kHeight);
  std::lock_guard lock(gMutex);
  gReceived.push_back({port, *info, size, std::move(luma)});
}

// PSNR of a received picture against the source of index entry frame (times
// need not tell frames apart: some formats keep them all at 0); -1 if unknown.
double Psnr(const Received& p, const samplegen::WrittenRecording& rec, size_t frame) {
  if (p.luma.empty() || frame >= rec.index.size()) return -1;
  const size_t source = size_t(rec.index[frame].sourceIndex);
  return source < rec.sources.size()
             ? samplegen::PsnrY(p.luma.data(), rec.sources[source].yuv.data(), kWidth, ComparedRows(rec))
             : -1;
}

void OnIndexComplete(int32_t port, int32_t user) {
  gIndexPort = port;
  gIndexUser = user;
  gIndexDone.fetch_add(1);
}

std::vector<Received> TakeReceived() {
  std::lock_guard lock(gMutex);
  return std::exchange(gReceived, {});
}

template <typename Predicate>
bool Eventually(Predicate predicate, std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return predicate();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A surface that counts what it is shown.
class CountingSurface : public platform::Surface {
 public:
  void ClientSize(int& w, int& h) override { w = 640, h = 480; }
  void Present(const uint8_t*, int width, int height, int) override {
    std::lock_guard lock(mutex_);
    ++presents_;
    width_ = width, height_ = height;
  }
  int Presents() {
    std::lock_guard lock(mutex_);
    return presents_;
  }
  std::pair<int, int> Size() {
    std::lock_guard lock(mutex_);
    return {width_, height_};
  }

 private:
  std::mutex mutex_;
  int presents_ = 0, width_ = 0, height_ = 0;
};

class RecordingPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeReceived();
    gIndexDone = 0;
  }
  samplegen::WrittenRecording Write(int formatId, int frames, const std::string& name) {
    samplegen::RecordingOptions o;
    o.formatId = formatId;
    o.frames = frames;
    o.width = kWidth;
    o.height = kHeight;
    o.gop = 6;
    o.keepSources = true;
    return samplegen::WriteRecording(o, dir_.File(name));
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::optional<platform::Message> EndMessage() { return window_.GetMessage(20s); }

  testsupport::TempDir dir_{"quorbel-rec"};
  platform::MessageLoop window_;
};

}  // namespace

namespace {
class EveryReaderFormat : public RecordingPlayback, public ::testing::WithParamInterface<int> {};
}  // namespace

TEST_P(EveryReaderFormat, PlaysThroughTheCallback) {
  const int formatId = GetParam();
  const int32_t port = formatId % 16;
  const std::string name = "rec" + std::to_string(formatId);
  const samplegen::WrittenRecording rec = Write(formatId, 12, name);
  ASSERT_TRUE(rec.ok()) << rec.error;

  int fd = open(Path(name).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Open-only formats (23) are recognised when opening, never by the probe.
  EXPECT_EQ(Quorbel_Probe(fd, 0), quorbel::FindFormat(formatId)->openOnly ? 0 : formatId);
  close(fd);

  gIndexDone = 0;
  Quorbel_SetFileRefCallBack(port, &OnIndexComplete, 100 + formatId);
  ASSERT_EQ(Quorbel_OpenFile(port, Path(name).c_str(), window_.Window()), 1);
  EXPECT_EQ(Quorbel_GetCurrentFrameNum(port), -1);
  EXPECT_EQ(Quorbel_GetPlayedTime(port), 0);
  ASSERT_TRUE(Eventually([] { return gIndexDone.load() == 1; }));
  EXPECT_EQ(gIndexPort.load(), port);
  EXPECT_EQ(gIndexUser.load(), 100 + formatId);
  ASSERT_EQ(Quorbel_GetFileTotalFrames(port), int32_t(rec.index.size()));
  EXPECT_EQ(Quorbel_GetFileDuration(port), int32_t(rec.index.back().time - rec.index.front().time));

  Quorbel_SetDecCallBack(port, &OnPicture, nullptr);
  Quorbel_SetFileEndMsg(port, window_.Window(), kEndMessage);
  Quorbel_Play(port, window_.Window());
  auto end = EndMessage();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->id, kEndMessage);
  EXPECT_EQ(end->wParam, uintptr_t(port));
  EXPECT_EQ(end->lParam, 0) << "nothing skipped";

  // Frames per second over the indexed times (the synthetic clock's 25 for
  // most formats; 25 too where every time is 0).
  const uint32_t durationMs = rec.index.back().time - rec.index.front().time;
  const float frameRate = durationMs == 0 ? 25.0f : float(double(rec.index.size() - 1) * 1000.0 / durationMs);
  // Only the DycHik library returns pictures with V before U (frame type 4).
  const int32_t frameType = rec.codecKind == quorbel::kCodecDycHik ? 4 : 3;
  const auto pictures = TakeReceived();
  // An entry of no bytes (the open last frame of a transport stream) gives no
  // picture, except with the DycHik library, which shows its last picture
  // again for the empty fillers of its layouts.
  const auto withBytes = std::count_if(rec.index.begin(), rec.index.end(), [](const auto& f) { return f.size > 0; });
  ASSERT_EQ(pictures.size(), rec.codecKind == quorbel::kCodecDycHik ? rec.index.size() : size_t(withBytes));
  for (size_t i = 0; i < pictures.size(); ++i) {
    const auto& p = pictures[i];
    EXPECT_EQ(p.port, port);
    EXPECT_EQ(p.info.width, kWidth);
    EXPECT_EQ(p.info.height, kHeight);
    EXPECT_EQ(p.info.frameType, frameType);
    EXPECT_EQ(p.info.stamp, int32_t(rec.index[i].time)) << i;
    EXPECT_FLOAT_EQ(p.info.frameRate, frameRate);
    EXPECT_GE(p.size, kWidth * kHeight * 3 / 2);
    EXPECT_GE(Psnr(p, rec, i), kMinPsnr) << "picture " << i;
  }
  EXPECT_EQ(Quorbel_GetCurrentFrameNum(port), int32_t(rec.index.size()) - 1);
  EXPECT_FLOAT_EQ(Quorbel_GetPlayPos(port), 1.0f);

  // Frame and position seeks decode from the key frame up to the frame.
  ASSERT_EQ(Quorbel_SetCurrentFrameNum(port, 8), 1);
  auto seek = TakeReceived();
  ASSERT_EQ(seek.size(), 1u);
  EXPECT_EQ(seek[0].info.stamp, int32_t(rec.index[8].time));
  EXPECT_GE(Psnr(seek[0], rec, 8), kMinPsnr);
  ASSERT_EQ(Quorbel_SetPlayPos(port, 0.5f), 1);
  seek = TakeReceived();
  ASSERT_EQ(seek.size(), 1u);
  EXPECT_EQ(seek[0].info.stamp, int32_t(rec.index[rec.index.size() / 2].time));
  EXPECT_EQ(Quorbel_SetCurrentFrameNum(port, int32_t(rec.index.size())), 0);
  EXPECT_EQ(Quorbel_SetPlayPos(port, 1.0f), 0);

  EXPECT_EQ(Quorbel_CloseFile(port), 1);
  EXPECT_EQ(Quorbel_GetFileTotalFrames(port), 0);
  EXPECT_EQ(Quorbel_GetPlayPos(port), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryReaderFormat, ::testing::ValuesIn(samplegen::WrittenFormats()),
                         [](const ::testing::TestParamInfo<int>& info) { return "FormatId" + std::to_string(info.param); });

namespace {
struct DamageCase {
  const char* name;
  bool junk;        // 20 KB of junk a third of the way in, else a damaged header at frame 100
  bool zeroTail;    // and 64 MiB of preallocated zeros after the last frame
};
class DamagedRecordingEnd : public RecordingPlayback, public ::testing::WithParamInterface<DamageCase> {};
}  // namespace

// The end message tells the host how much damage the index passed over:
// lParam = ((first skipped byte / 1024) << 32) | max(1, ceil(skipped / 1024)).
TEST_P(DamagedRecordingEnd, EndMessageCarriesTheSkippedKibAndWhereTheyBegan) {
  const DamageCase c = GetParam();
  const std::string path = Path(c.name);
  samplegen::RecordingOptions o;
  o.formatId = 1;
  o.frames = 150;
  o.width = kWidth;
  o.height = kHeight;
  o.uniqueFrames = 24;
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  const samplegen::DamagedRecording damaged = c.junk ? samplegen::OverwriteWithJunk(rec, o, path, rec.fileSize / 3, 20 * 1024)
                                                     : samplegen::DamageFrameHeader(rec, o, path, 100);
  ASSERT_TRUE(damaged.ok()) << damaged.error;
  if (c.zeroTail) std::filesystem::resize_file(path, rec.fileSize + (64u << 20));
  const uint64_t kib = std::max<uint64_t>(1, (damaged.skippedBytes + 1023) / 1024);
  const intptr_t expected = intptr_t(((damaged.firstSkipped / 1024) << 32) | kib);

  const int32_t port = 5;
  gIndexDone = 0;
  Quorbel_SetFileRefCallBack(port, &OnIndexComplete, 0);
  ASSERT_EQ(Quorbel_OpenFile(port, path.c_str(), window_.Window()), 1);
  ASSERT_TRUE(Eventually([] { return gIndexDone.load() == 1; }));
  EXPECT_EQ(Quorbel_GetFileTotalFrames(port), int32_t(damaged.index.size()));
  EXPECT_EQ(Quorbel_GetFileDuration(port), int32_t(damaged.index.back().time - damaged.index.front().time));
  Quorbel_SetDecCallBack(port, &OnPicture, nullptr);
  Quorbel_SetFileEndMsg(port, window_.Window(), kEndMessage);
  Quorbel_Play(port, window_.Window());
  const auto end = EndMessage();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->id, kEndMessage);
  EXPECT_EQ(end->wParam, uintptr_t(port));
  EXPECT_EQ(end->lParam, expected) << "skipped " << damaged.skippedBytes << " at " << damaged.firstSkipped;
  EXPECT_EQ(TakeReceived().size(), damaged.index.size());
  EXPECT_EQ(Quorbel_CloseFile(port), 1);
}

INSTANTIATE_TEST_SUITE_P(Readers, DamagedRecordingEnd,
                         ::testing::Values(DamageCase{"Junk20K", true, false}, DamageCase{"Header100", false, false},
                                           DamageCase{"Junk20KAndZeroTail", true, true}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingPlayback, WindowRoadPresentsRefreshesAndSnapshots) {
  auto surface = std::make_shared<CountingSurface>();
  platform::MessageLoop video(nullptr, surface);
  const samplegen::WrittenRecording rec = Write(1, 8, "window");
  ASSERT_TRUE(rec.ok()) << rec.error;
  const int32_t port = 3;
  ASSERT_EQ(Quorbel_OpenFile(port, Path("window").c_str(), video.Window()), 1);
  ASSERT_TRUE(Eventually([&] { return Quorbel_GetFileTotalFrames(port) == 8; }));
  EXPECT_EQ(Quorbel_RefreshPlay(port), 0) << "not played yet";
  EXPECT_EQ(Quorbel_Snapshot(port, Path("early.bmp").c_str()), 0);
  Quorbel_SetFileEndMsg(port, window_.Window(), kEndMessage);
  Quorbel_Play(port, video.Window());
  ASSERT_TRUE(EndMessage());
  EXPECT_EQ(surface->Presents(), 8);
  EXPECT_EQ(surface->Size(), std::make_pair(kWidth, kHeight));
  EXPECT_TRUE(TakeReceived().empty());

  EXPECT_EQ(Quorbel_RefreshPlay(port), 1);
  EXPECT_EQ(surface->Presents(), 9);
  ASSERT_EQ(Quorbel_Snapshot(port, Path("shot.bmp").c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(Path("shot.bmp")), 54u + kWidth * 4u * kHeight);
  EXPECT_EQ(Quorbel_Snapshot(port, Path("no/such/folder/shot.bmp").c_str()), 0)
      << "a file that cannot be created is a failure";
  EXPECT_EQ(Quorbel_CloseFile(port), 1);
  EXPECT_EQ(Quorbel_RefreshPlay(port), 0);
}

TEST_F(RecordingPlayback, CallbackPortHasNoSnapshotAndStopPlayRestarts) {
  const samplegen::WrittenRecording rec = Write(3, 10, "cb");
  ASSERT_TRUE(rec.ok()) << rec.error;
  const int32_t port = 0;
  ASSERT_EQ(Quorbel_OpenFile(port, Path("cb").c_str(), window_.Window()), 1);
  ASSERT_TRUE(Eventually([&] { return Quorbel_GetFileTotalFrames(port) == 10; }));
  Quorbel_SetDecCallBack(port, &OnPicture, nullptr);
  Quorbel_SetFileEndMsg(port, window_.Window(), kEndMessage);
  Quorbel_Play(port, window_.Window());
  ASSERT_TRUE(EndMessage());
  EXPECT_EQ(Quorbel_Snapshot(port, Path("cb.bmp").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("cb.bmp")));
  EXPECT_EQ(TakeReceived().size(), 10u);

  EXPECT_EQ(Quorbel_Stop(port), 1);
  EXPECT_EQ(Quorbel_GetCurrentFrameNum(port), -1);
  Quorbel_Play(port, window_.Window());
  ASSERT_TRUE(EndMessage());
  const auto again = TakeReceived();
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(again.front().info.stamp, int32_t(rec.index.front().time));
  EXPECT_GE(Psnr(again.front(), rec, 0), kMinPsnr);
  // Closing clears the registrations: the reopened recording's pictures go
  // to the window road (here a window without a surface: none drawn).
  EXPECT_EQ(Quorbel_CloseFile(port), 1);
  platform::MessageLoop other;
  ASSERT_EQ(Quorbel_OpenFile(port, Path("cb").c_str(), window_.Window()), 1);
  ASSERT_TRUE(Eventually([&] { return Quorbel_GetFileTotalFrames(port) == 10; }));
  Quorbel_SetFileEndMsg(port, other.Window(), kEndMessage + 1);
  Quorbel_Play(port, window_.Window());
  auto end = other.GetMessage(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->id, kEndMessage + 1);
  EXPECT_TRUE(TakeReceived().empty());
  EXPECT_FALSE(window_.GetMessage(20ms));
  EXPECT_EQ(Quorbel_CloseFile(port), 1);
}

TEST_F(RecordingPlayback, UnloadClosesPlayingPorts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const samplegen::WrittenRecording rec = Write(1, 200, "long");
  ASSERT_TRUE(rec.ok()) << rec.error;
  EXPECT_EXIT(
      {
        platform::MessageLoop loop;
        for (int32_t port : {0, 7, 15}) {
          if (Quorbel_OpenFile(port, Path("long").c_str(), loop.Window()) != 1) std::_Exit(3);
          Quorbel_Play(port, loop.Window());
        }
        // The child skips TearDown; open files stay readable once unlinked.
        std::error_code ignored;
        std::filesystem::remove_all(dir_.Path(), ignored);
        std::exit(0);  // the library's teardown closes all three
      },
      ::testing::ExitedWithCode(0), "");
}
