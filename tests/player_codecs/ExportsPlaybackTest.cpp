// B-frames and odd picture sizes through the C exports: every picture, in display order; seeks start clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"
#include "tools/samplegen/VideoEncoder.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kEndMessage = 1453;
constexpr double kMinPsnr = 30.0;

struct Received {
  DecFrameInfo info;
  int32_t size;
  std::vector<uint8_t> luma;
};
std::mutex gMutex;
std::vector<Received> gReceived;
std::atomic<bool> gIndexWhole{false};

void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  std::lock_guard lock(gMutex);
  const size_t luma = size_t(std::max(info->width, 0)) * size_t(std::max(info->height, 0));
  gReceived.push_back({*info, size, std::vector<uint8_t>(buffer, buffer + std::min(luma, size_t(std::max(size, 0))))});
}

std::vector<Received> TakeReceived() {
  std::lock_guard lock(gMutex);
  return std::exchange(gReceived, {});
}

// FormatId 18 (MPEG-4 Part 2, codec kind 4, no picture size in the file, the
// reader's 40 ms clock from 0) and FormatId 19 (H.264, codec kind 7, its own
// clock from 1000 ms). Frames are stored in decode order.
constexpr uint32_t kFrameMs = 40;
uint32_t FirstStamp(int formatId) { return formatId == 19 ? 1000 : 0; }

samplegen::WrittenRecording Write(int formatId, int width, int height, int frames, int bFrames,
                                  const std::string& path) {
  samplegen::RecordingOptions o;
  o.formatId = formatId;
  o.width = width;
  o.height = height;
  o.frames = frames;
  o.bFrames = bFrames;
  o.startTimeMs = FirstStamp(19);
  o.frameIntervalMs = kFrameMs;
  o.keepSources = true;
  return samplegen::WriteRecording(o, path);
}

class ExportsPlayback : public ::testing::Test {
 protected:
  void SetUp() override { TakeReceived(); }
  void TearDown() override { Quorbel_CloseFile(kPort); }

  // Opens with the index-complete callback and waits for the whole index:
  // the held pictures come out only at the end of a whole index.
  void Open(const std::string& path) {
    gIndexWhole = false;
    Quorbel_SetFileRefCallBack(kPort, [](int32_t, int32_t) { gIndexWhole = true; }, 0);
    ASSERT_EQ(Quorbel_OpenFile(kPort, path.c_str(), window_.Window()), 1);
    for (int i = 0; i < 20000 && !gIndexWhole; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(gIndexWhole);
    Quorbel_SetDecCallBack(kPort, &OnPicture, nullptr);
    Quorbel_SetFileEndMsg(kPort, window_.Window(), kEndMessage);
  }
  // Plays to the end message; the pictures delivered meanwhile.
  std::vector<Received> PlayToEnd() {
    Quorbel_Play(kPort, window_.Window());
    const auto end = window_.GetMessage(30s);
    EXPECT_TRUE(end && end->id == kEndMessage) << "no end of file";
    return TakeReceived();
  }

  static constexpr int32_t kPort = 11;
  testsupport::TempDir dir_{"exports-playback"};
  platform::MessageLoop window_;
};

struct ReorderCase {
  const char* name;
  int formatId;
};

void PrintTo(const ReorderCase& c, std::ostream* os) { *os << c.name; }

class ReorderedPlayback : public ExportsPlayback, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(ReorderedPlayback, EveryPictureInDisplayOrderAndSeeksStartClean) {
  constexpr int kWidth = 176, kHeight = 144, kFrames = 25;
  const int formatId = GetParam().formatId;
  const std::string path = dir_.File("reordered");
  const samplegen::WrittenRecording video = Write(formatId, kWidth, kHeight, kFrames, 2, path);
  ASSERT_TRUE(video.ok()) << video.error;
  Open(path);
  ASSERT_EQ(Quorbel_GetFileTotalFrames(kPort), kFrames);
  auto stampOf = [&](size_t shown) { return int32_t(FirstStamp(formatId) + kFrameMs * uint32_t(shown)); };

  // Display order: picture i shows source i and takes the i-th stamp.
  const auto pictures = PlayToEnd();
  ASSERT_EQ(pictures.size(), size_t(kFrames)) << "pictures held by the decoder were lost";
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].info.stamp, stampOf(i)) << i;
    EXPECT_GT(samplegen::PsnrY(pictures[i].luma.data(), video.sources[i].yuv.data(), kWidth, kHeight), kMinPsnr)
        << "picture " << i;
  }

  // A seek delivers the picture of its frame's stamp, and playback goes on
  // with the pictures after it: nothing decoded before the seek comes out.
  for (int32_t target : {14, 7, 23}) {
    SCOPED_TRACE("seek to " + std::to_string(target));
    ASSERT_EQ(Quorbel_SetCurrentFrameNum(kPort, target), 1);
    const auto seek = TakeReceived();
    ASSERT_EQ(seek.size(), 1u);
    EXPECT_EQ(seek[0].info.stamp, stampOf(size_t(target)));
    EXPECT_GT(samplegen::PsnrY(seek[0].luma.data(), video.sources[size_t(target)].yuv.data(), kWidth, kHeight),
              kMinPsnr);
    const auto rest = PlayToEnd();
    ASSERT_EQ(rest.size(), size_t(kFrames - 1 - target));
    for (size_t i = 0; i < rest.size(); ++i) {
      const size_t shown = size_t(target) + 1 + i;
      EXPECT_EQ(rest[i].info.stamp, stampOf(shown)) << shown;
      EXPECT_GT(samplegen::PsnrY(rest[i].luma.data(), video.sources[shown].yuv.data(), kWidth, kHeight), kMinPsnr)
          << "picture " << shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReorderedPlayback,
                         ::testing::Values(ReorderCase{"Mpeg4Xvid", 18},
                                           ReorderCase{"H264", 19}),
                         [](const auto& info) { return std::string(info.param.name); });

// libx264 encodes no odd sizes in 4:2:0, so H.264 is covered only by its
// even-sized cases; FFmpeg's MPEG-4 decoder (codec kind 6) has no layout of
// its own and is covered through a port in CodecPathTest.
TEST_F(ExportsPlayback, OddPictureSizeDeliversWholePlanes) {
  constexpr int kWidth = 177, kHeight = 145, kFrames = 10;
  const samplegen::WrittenRecording video = Write(18, kWidth, kHeight, kFrames, 0, dir_.File("odd"));  // through Xvid
  ASSERT_TRUE(video.ok()) << video.error;
  Open(dir_.File("odd"));

  const auto pictures = PlayToEnd();
  ASSERT_EQ(pictures.size(), size_t(kFrames));
  // Chroma planes of (w+1)/2 x (h+1)/2: 177 x 145 + 2 x 89 x 73 bytes.
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].info.width, kWidth);
    EXPECT_EQ(pictures[i].info.height, kHeight);
    EXPECT_EQ(pictures[i].info.frameType, 3);
    EXPECT_EQ(pictures[i].size, 38659);
    EXPECT_GT(samplegen::PsnrY(pictures[i].luma.data(), video.sources[i].yuv.data(), kWidth, kHeight), kMinPsnr) << i;
  }
}

}  // namespace
