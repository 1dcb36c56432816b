// Recordings of the makers' layouts played through the exports, with the stand-in decoder libraries and without them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "player/readers/CodecKind.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace std::chrono_literals;

namespace {

// Id of the end-of-file message Play waits for.
constexpr uint32_t kEndMessage = 1453;

// Keeps the whole DecFrameInfo so stamp and frameType can be checked after playback.
struct Picture {
  DecFrameInfo info;
  int32_t size;
  double psnr;
};
std::mutex gMutex;
std::vector<Picture> gPictures;
const samplegen::WrittenRecording* gRecording = nullptr;

// Size comes from the first source rather than a constant because FormatId25Short writes 352x288.
// With no sources, w and h are 0.
void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  double psnr = -1;
  // Dereferences gRecording, so pictures may only arrive while Play has it set.
  const samplegen::WrittenRecording& rec = *gRecording;
  const int w = rec.sources.empty() ? 0 : rec.sources[0].width, h = rec.sources.empty() ? 0 : rec.sources[0].height;
  if (info->width == w && info->height == h && size >= w * h) {
    for (const auto& f : rec.index)
      if (f.time == uint32_t(info->stamp)) psnr = samplegen::PsnrY(buffer, rec.sources[size_t(f.sourceIndex)].yuv.data(), w, h);
  }
  std::lock_guard lock(gMutex);
  // psnr stays -1 when size or stamp did not match, which fails the >= 30 check.
  gPictures.push_back({*info, size, psnr});
}

std::atomic<int> gIndexDone{0};
void OnIndexComplete(int32_t, int32_t) { gIndexDone.fetch_add(1); }

struct MakerCase {
  const char* name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

// An empty tweak keeps the common options. Write tests it first, since calling an empty
// std::function throws.
const MakerCase kCases[] = {
    {"FormatId20", 20, {}},
    {"FormatId20DycHik", 20, [](auto& o) { o.dycHikHeader = true; }},
    {"FormatId25Short", 25, [](auto& o) { o.makerFrameHeaders = true, o.width = 352, o.height = 288; }},
    {"FormatId35", 35, {}},
    {"FormatId43", 43, {}},
    {"FormatId49", 49, {}},
    {"FormatId50", 50, {}},
    {"FormatId51", 51, {}},
};

class MakerDecoderPlayback : public ::testing::TestWithParam<MakerCase> {
 protected:
  samplegen::WrittenRecording Write() {
    samplegen::RecordingOptions o;
    o.formatId = GetParam().formatId;
    o.frames = 10;
    o.width = 176;
    o.height = 144;
    o.gop = 5;
    o.keepSources = true;
    if (GetParam().tweak) GetParam().tweak(o);
    return samplegen::WriteRecording(o, dir_.File("rec.bin"));
  }
  // Plays the recording on a port through the decode callback to its end.
  std::vector<Picture> Play(const samplegen::WrittenRecording& rec) {
    // Every case uses port 7. CloseFile at the end frees it for the next one.
    constexpr int32_t kPort = 7;
    gRecording = &rec;
    gPictures.clear();
    gIndexDone = 0;
    Quorbel_SetFileRefCallBack(kPort, &OnIndexComplete, 0);
    EXPECT_EQ(Quorbel_OpenFile(kPort, dir_.File("rec.bin").c_str(), window_.Window()), 1);
    // Waits up to about 20 s for the index report. A timeout shows up as a frame-count failure.
    for (int i = 0; i < 20000 && gIndexDone.load() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Quorbel_GetFileTotalFrames(kPort), int32_t(rec.index.size()));
    Quorbel_SetDecCallBack(kPort, &OnPicture, nullptr);
    Quorbel_SetFileEndMsg(kPort, window_.Window(), kEndMessage);
    Quorbel_Play(kPort, window_.Window());
    const auto end = window_.GetMessage(20s);
    // Checked with EXPECT so CloseFile still runs and the port is freed even when no end message
    // came.
    EXPECT_TRUE(end && end->id == kEndMessage) << "the recording plays to its end";
    EXPECT_EQ(Quorbel_CloseFile(kPort), 1);
    gRecording = nullptr;
    std::lock_guard lock(gMutex);
    // Returns the pictures and leaves the global list empty for the next case.
    return std::exchange(gPictures, {});
  }

  testsupport::TempDir dir_{"quorbel-makers"};
  platform::MessageLoop window_;
};

}  // namespace

TEST_P(MakerDecoderPlayback, PicturesComeFromTheMakersLibrary) {
  const samplegen::WrittenRecording rec = Write();
  ASSERT_TRUE(rec.ok()) << rec.error;
  const std::vector<Picture> pictures = Play(rec);
  ASSERT_EQ(pictures.size(), rec.index.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(pictures[i].info.stamp, int32_t(rec.index[i].time)) << i;
    // Frame type 4 only for the DycHik codec kind, 3 for every other.
    EXPECT_EQ(pictures[i].info.frameType, rec.codecKind == quorbel::kCodecDycHik ? 4 : 3) << i;
    EXPECT_GE(pictures[i].psnr, 30.0) << i;
  }
}

TEST_P(MakerDecoderPlayback, WithoutTheLibraryItPlaysWithoutPictures) {
  const samplegen::WrittenRecording rec = Write();
  ASSERT_TRUE(rec.ok()) << rec.error;
  // Only codec kinds ordered at or after kCodecHbPlaySdk qualify; other cases fail this ASSERT.
  ASSERT_GE(rec.codecKind, quorbel::kCodecHbPlaySdk);
  // For this test only, the library search path is the build's binary directory. The file must
  // still open, index fully and reach its end message, with no picture delivered.
  testsupport::ScopedEnv path("TRELVIX_LIBRARY_PATH", std::string(TRELVIX_BIN_DIR));
  EXPECT_TRUE(Play(rec).empty());
}

// Each case is named after MakerCase::name.
INSTANTIATE_TEST_SUITE_P(Layouts, MakerDecoderPlayback, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });
