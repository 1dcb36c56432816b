// The recording date drawn over every picture of the dated formats, after play and after a seek, in two time zones.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "player/overlay/DateOverlay.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace std::chrono_literals;

using testsupport::ScopedTimeZone;

namespace {

constexpr int kWidth = 176, kHeight = 144;
// 144 − 14 − 2 = 128: rows 128 to 141 hold the date, and only rows 0 to 127 are compared with the
// source.
constexpr int kOverlayTop = kHeight - 14 - 2;  // the small font's 14 rows, 2 above the bottom
constexpr uint32_t kEndMessage = 1453;
// One port for both tests. TearDown closes it after every case.
constexpr int32_t kPort = 11;

struct Picture {
  int32_t stamp;
  // The whole Y plane, copied so it can be redrawn and compared after the callback returns.
  std::vector<uint8_t> luma;
};
std::mutex gMutex;
std::vector<Picture> gPictures;

// Pictures of any other size are dropped, so played.size() counts only 176x144 pictures.
void OnPicture(int32_t, const uint8_t* buffer, int32_t size, const DecFrameInfo* info) {
  if (info->width != kWidth || info->height != kHeight || size < kWidth * kHeight) return;
  std::lock_guard lock(gMutex);
  gPictures.push_back({info->stamp, std::vector<uint8_t>(buffer, buffer + kWidth * kHeight)});
}

// Swaps the list out under the lock, leaving it empty for the next play or seek.
std::vector<Picture> TakePictures() {
  std::lock_guard lock(gMutex);
  return std::exchange(gPictures, {});
}

struct DatedCase {
  const char* name;
  int formatId;
  bool h264Subtype;
  bool localTime;  // the recorder's seconds are broken down in local time, else in UTC
};
void PrintTo(const DatedCase& c, std::ostream* os) { *os << c.name; }

// Breaks the seconds into calendar fields with localtime_r, which follows TZ as set by
// ScopedTimeZone, or with gmtime_r. tm_year counts from 1900 and tm_mon from 0, hence the +1900
// and +1.
quorbel::overlay::DateTime DateOf(int64_t seconds, bool localTime) {
  const std::time_t t = std::time_t(seconds);
  std::tm tm{};
  if (localTime) {
    localtime_r(&t, &tm);
  } else {
    gmtime_r(&t, &tm);
  }
  return {uint32_t(tm.tm_year + 1900), uint32_t(tm.tm_mon + 1), uint32_t(tm.tm_mday),
          uint32_t(tm.tm_hour),        uint32_t(tm.tm_min),     uint32_t(tm.tm_sec)};
}

// The picture already holds this date: drawing it again changes nothing.
bool Shows(const Picture& p, const quorbel::overlay::DateTime& when) {
  // Works on a copy because DrawDateTime writes into the buffer. Equality means every pixel the
  // draw touches already had the drawn value.
  std::vector<uint8_t> redrawn = p.luma;
  quorbel::overlay::DrawDateTime(redrawn.data(), kWidth, kHeight, 0, when);
  return redrawn == p.luma;
}

// From row 128 to the end: 16 rows of 176, i.e. 2816 bytes, covering the date and the 2 rows below
// it.
std::vector<uint8_t> OverlayRows(const Picture& p) {
  return std::vector<uint8_t>(p.luma.begin() + kOverlayTop * kWidth, p.luma.end());
}

class DatedOverlay : public ::testing::TestWithParam<DatedCase> {
 protected:
  // Writes 12 frames of 176x144 with a gop of 6 for the case's format and subtype.
  samplegen::WrittenRecording Write(const std::string& path) {
    samplegen::RecordingOptions o;
    o.formatId = GetParam().formatId;
    o.h264Subtype = GetParam().h264Subtype;
    o.frames = 12;
    o.width = kWidth;
    o.height = kHeight;
    o.gop = 6;
    o.frameIntervalMs = 1000;  // a second apart: every frame has a date of its own
    o.keepSources = true;
    return samplegen::WriteRecording(o, path);
  }
  // Opens, indexes and plays path through the decode callback to its end.
  std::vector<Picture> Play(const std::string& path, size_t frames) {
    // EXPECT rather than ASSERT, as ASSERT_* cannot be used in a function returning a value.
    EXPECT_EQ(Quorbel_OpenFile(kPort, path.c_str(), window_.Window()), 1);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls the frame count rather than an index callback. If the deadline passes, play starts
    // anyway and the size checks fail.
    while (Quorbel_GetFileTotalFrames(kPort) < int32_t(frames) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    Quorbel_SetDecCallBack(kPort, &OnPicture, nullptr);
    Quorbel_SetFileEndMsg(kPort, window_.Window(), kEndMessage);
    Quorbel_Play(kPort, window_.Window());
    // Any message within 20 s ends the wait; its id is not checked here.
    EXPECT_TRUE(window_.GetMessage(20s));
    return TakePictures();
  }
  // Runs even when an ASSERT ended the test early, so the next case finds the port free.
  void TearDown() override { Quorbel_CloseFile(kPort); }

  testsupport::TempDir dir_{"dated-overlay"};
  platform::MessageLoop window_;
};

}  // namespace

TEST_P(DatedOverlay, EveryPictureShowsItsOwnDateAfterPlayAndAfterASeek) {
  const DatedCase c = GetParam();
  // A zone far from UTC, so that local and UTC dates differ in the day.
  ScopedTimeZone zone("JST-9");
  const std::string path = dir_.File("rec.bin");
  const samplegen::WrittenRecording rec = Write(path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  ASSERT_TRUE(rec.dated);
  // Expected date of index entry i, broken down the way the case's format records it.
  const auto dateOf = [&](size_t i) { return DateOf(rec.index[i].recordedAt, c.localTime); };

  const std::vector<Picture> played = Play(path, rec.index.size());
  ASSERT_EQ(played.size(), rec.index.size());
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].stamp, int32_t(rec.index[i].time));
    EXPECT_TRUE(Shows(played[i], dateOf(i))) << "picture " << i;
    // (i + 1) % size wraps the last picture to frame 0's date. Frames are a second apart, so each
    // neighbour's date differs.
    EXPECT_FALSE(Shows(played[i], dateOf((i + 1) % played.size()))) << "picture " << i << " with the next date";
    // With JST-9 the local breakdown is 9 hours ahead of UTC, so drawing the other breakdown must
    // change the picture.
    EXPECT_FALSE(Shows(played[i], DateOf(rec.index[i].recordedAt, !c.localTime))) << "picture " << i << ", other zone";
    // Above the date the picture is the encoder's input.
    const auto& source = rec.sources[size_t(rec.index[i].sourceIndex)].yuv;
    // Only the 128 rows above the overlay are compared.
    EXPECT_GE(samplegen::PsnrY(played[i].luma.data(), source.data(), kWidth, kOverlayTop), 30.0) << "picture " << i;
  }

  // Frame 8 decodes from the key frame 6 after the last frame was shown.
  ASSERT_EQ(Quorbel_SetCurrentFrameNum(kPort, 8), 1);
  // Taken right after SetCurrentFrameNum returns, so the seek's single picture must already have
  // reached the callback.
  const std::vector<Picture> seek = TakePictures();
  ASSERT_EQ(seek.size(), 1u);
  EXPECT_TRUE(Shows(seek[0], dateOf(8)));
  // Frame 8 is decoded through key frame 6, and the drawn date must still be frame 8's.
  EXPECT_FALSE(Shows(seek[0], dateOf(6))) << "the key frame's date";
  EXPECT_FALSE(Shows(seek[0], dateOf(rec.index.size() - 1))) << "the date last shown";
}

TEST_P(DatedOverlay, TimeZoneChangesTheDatesOfLocalTimeFormatsOnly) {
  const DatedCase c = GetParam();
  const std::string path = dir_.File("rec.bin");
  const samplegen::WrittenRecording rec = Write(path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  std::map<std::string, std::vector<uint8_t>> firstOverlay;
  // Each pass opens and plays the file anew under one zone. The port is closed at the end of the
  // pass so the next Play can reopen it.
  for (const std::string tz : {"UTC0", "JST-9"}) {
    SCOPED_TRACE("TZ=" + tz);
    ScopedTimeZone zone(tz);
    const std::vector<Picture> played = Play(path, rec.index.size());
    ASSERT_EQ(played.size(), rec.index.size());
    EXPECT_TRUE(Shows(played[0], DateOf(rec.index[0].recordedAt, c.localTime)));
    // Keeps only the first picture's overlay rows, so the comparison between zones ignores the
    // picture above.
    firstOverlay[tz] = OverlayRows(played[0]);
    Quorbel_CloseFile(kPort);
  }
  // Local-time formats must draw different rows in UTC0 and JST-9 because the hours differ by 9.
  // UTC formats must draw identical rows.
  if (c.localTime) {
    EXPECT_NE(firstOverlay["UTC0"], firstOverlay["JST-9"]);
  } else {
    EXPECT_EQ(firstOverlay["UTC0"], firstOverlay["JST-9"]);
  }
}

// FormatId 10 (with and without the H.264 subtype) and FormatId 12 record local time; 30, 40 and
// 56 record UTC.
INSTANTIATE_TEST_SUITE_P(Readers, DatedOverlay,
                         ::testing::Values(DatedCase{"FormatId10", 10, false, true},
                                           DatedCase{"FormatId10H264", 10, true, true},
                                           DatedCase{"FormatId12", 12, false, true},
                                           DatedCase{"FormatId30", 30, false, false},
                                           DatedCase{"FormatId40", 40, false, false},
                                           DatedCase{"FormatId56", 56, false, false}),
                         [](const ::testing::TestParamInfo<DatedCase>& info) { return std::string(info.param.name); });
