// AVI variants (codec codes, handler 0, "GAVC" with bottom-up pictures, an NTSC rate) played through the exports with PSNR.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace std::chrono_literals;

namespace {

// Every variant is written at this size. Pictures of any other size get no PSNR.
constexpr int kWidth = 176, kHeight = 144;
// Id of the end-of-file message the test waits for on the window's loop.
constexpr uint32_t kEndMessage = 1453;

// What one decode callback reported, compared with the recording after playback.
struct Picture {
  int32_t stamp;
  float frameRate;
  // Stays -1 when the picture's size does not match or no index entry has its stamp, so the >= 30
  // check fails for that picture.
  double psnr;
};
std::mutex gMutex;
std::vector<Picture> gPictures;
// Points at the test's local recording only while it plays, so the callback can find the source
// pictures.
const samplegen::WrittenRecording* gRecording = nullptr;
std::atomic<int> gIndexDone{0};

// Matches the picture's stamp against index times and computes Y PSNR against that entry's source.
// The PSNR is computed before the lock is taken, so only the push is serialised.
void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  double psnr = -1;
  if (info->width == kWidth && info->height == kHeight && size >= kWidth * kHeight)
    for (const auto& f : gRecording->index)
      if (f.time == uint32_t(info->stamp))
        psnr = samplegen::PsnrY(buffer, gRecording->sources[size_t(f.sourceIndex)].yuv.data(), kWidth, kHeight);
  std::lock_guard lock(gMutex);
  gPictures.push_back({info->stamp, info->frameRate, psnr});
}
void OnIndexComplete(int32_t, int32_t) { gIndexDone.fetch_add(1); }

struct Variant {
  const char* name;
  // Applied after the common options are set, so it can change any of them.
  std::function<void(samplegen::RecordingOptions&)> tweak;
  // Frame rate every picture must report, within 0.01.
  float frameRate;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class AviPlayback : public ::testing::TestWithParam<Variant> {};

TEST_P(AviPlayback, EveryIndexedFrameDecodesToItsSource) {
  const Variant& v = GetParam();
  testsupport::TempDir dir("container-playback");
  samplegen::RecordingOptions o;
  o.formatId = 36;
  o.frames = 14;
  o.width = kWidth;
  o.height = kHeight;
  o.gop = 6;
  // Keeps the source pictures in the result so OnPicture can compute PSNR.
  o.keepSources = true;
  // Only the variant's own field differs between cases.
  v.tweak(o);
  const std::string path = dir.File("rec.avi");
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  // Set before the file is opened, so no callback can see a null recording.
  gRecording = &rec;
  gPictures.clear();

  platform::MessageLoop window;
  constexpr int32_t kPort = 3;
  gIndexDone = 0;
  // Registered before OpenFile so the index-complete report cannot be missed.
  Quorbel_SetFileRefCallBack(kPort, &OnIndexComplete, 0);
  ASSERT_EQ(Quorbel_OpenFile(kPort, path.c_str(), window.Window()), 1);
  // Polls up to about 20000 × 1 ms. On timeout the loop just ends, and the frame-count assertion
  // below fails instead.
  for (int i = 0; i < 20000 && gIndexDone.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(Quorbel_GetFileTotalFrames(kPort), int32_t(rec.index.size()));
  // The decode callback is set only after indexing, right before Play, so every picture of the run
  // reaches gPictures.
  Quorbel_SetDecCallBack(kPort, &OnPicture, nullptr);
  Quorbel_SetFileEndMsg(kPort, window.Window(), kEndMessage);
  Quorbel_Play(kPort, window.Window());
  const auto end = window.GetMessage(20s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->id, kEndMessage);
  EXPECT_EQ(Quorbel_CloseFile(kPort), 1);

  std::lock_guard lock(gMutex);
  // Exactly one picture per index entry, in index order, which is what the loop below pairs up.
  ASSERT_EQ(gPictures.size(), rec.index.size());
  for (size_t i = 0; i < gPictures.size(); ++i) {
    EXPECT_EQ(gPictures[i].stamp, int32_t(rec.index[i].time)) << i;
    EXPECT_NEAR(gPictures[i].frameRate, v.frameRate, 0.01) << i;
    EXPECT_GE(gPictures[i].psnr, 30.0) << "picture " << i;
  }
  gRecording = nullptr;
}

using O = samplegen::RecordingOptions;
// NtscRate writes 30000/1001 ≈ 29.97 fps, yet expects 1000/33 ≈ 30.30. That matches a frame
// interval of 33.37 ms kept as whole milliseconds (33). The last lambda names each case after
// Variant::name.
INSTANTIATE_TEST_SUITE_P(
    Readers, AviPlayback,
    ::testing::Values(Variant{"Xvid", [](O& o) { o.aviCodec = samplegen::AviCodec::kXvid; }, 25.0f},
                      Variant{"H264", [](O& o) { o.aviCodec = samplegen::AviCodec::kH264; }, 25.0f},
                      Variant{"GavcBottomUp", [](O& o) { o.aviCodec = samplegen::AviCodec::kGavc; }, 25.0f},
                      Variant{"HandlerZero", [](O& o) { o.aviHandlerZero = true; }, 25.0f},
                      Variant{"NtscRate", [](O& o) { o.aviRate = 30000, o.aviScale = 1001; }, 1000.0f / 33}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
