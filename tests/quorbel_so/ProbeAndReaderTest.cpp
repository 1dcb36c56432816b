// Probe and reader together, through the C exports, for every format with a reader and a few recording lengths.
// A probe that refuses what its reader accepts (or the other way round) fails here, whichever side changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "player/include/Quorbel.h"
#include "player/readers/ProbeOrder.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

namespace {

struct Recording {
  int formatId;
  int frames;
};
void PrintTo(const Recording& r, std::ostream* os) { *os << "FormatId " << r.formatId << ", " << r.frames << " frames"; }

std::vector<Recording> EveryFormatAndLength() {
  std::vector<Recording> cases;
  for (int formatId : samplegen::WrittenFormats())
    for (int frames : {1, 3, 12})
      if (frames >= samplegen::FewestFrames(formatId)) cases.push_back({formatId, frames});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Recording>& info) {
  return "FormatId" + std::to_string(info.param.formatId) + "_" + std::to_string(info.param.frames) + "Frames";
}

std::atomic<int> gIndexReports{0};
void OnIndexComplete(int32_t, int32_t) { gIndexReports.fetch_add(1); }

class ProbeAndReader : public ::testing::TestWithParam<Recording> {
 protected:
  testsupport::TempDir dir_{"probe-and-reader"};
  platform::MessageLoop window_;
};

TEST_P(ProbeAndReader, GeneratedRecordingOpensWithEveryFrame) {
  constexpr int32_t kPort = 9;
  const Recording c = GetParam();
  const std::string path = dir_.File("rec.bin");
  samplegen::RecordingOptions o;
  o.formatId = c.formatId;
  o.frames = c.frames;
  o.width = 176;
  o.height = 144;
  o.filler = false;  // one packet per frame: 1 and 3 frames make short chains
  const samplegen::WrittenRecording rec = samplegen::WriteRecording(o, path);
  ASSERT_TRUE(rec.ok()) << rec.error;
  // One entry per frame, and in some layouts empty ones (filler after delta
  // frames, pictures split over several records, a transport stream's open
  // last frame, kept with size 0).
  const auto withBytes = std::count_if(rec.index.begin(), rec.index.end(), [](const auto& f) { return f.size > 0; });
  ASSERT_GE(rec.index.size(), size_t(c.frames));
  ASSERT_GE(withBytes, c.frames - 1);
  ASSERT_LE(withBytes, c.frames);

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Open-only formats (23) are recognised when opening, never by the probe.
  EXPECT_EQ(Quorbel_Probe(fd, 0), quorbel::FindFormat(c.formatId)->openOnly ? 0 : c.formatId);
  close(fd);

  gIndexReports = 0;
  Quorbel_SetFileRefCallBack(kPort, &OnIndexComplete, 0);
  ASSERT_EQ(Quorbel_OpenFile(kPort, path.c_str(), window_.Window()), 1)
      << "error " << Quorbel_GetLastError(kPort) << " (run with QUORBEL_DEBUG=1 to see which check failed)";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gIndexReports.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(gIndexReports.load(), 1);
  EXPECT_EQ(Quorbel_GetFileTotalFrames(kPort), int32_t(rec.index.size()));
  EXPECT_EQ(Quorbel_CloseFile(kPort), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ProbeAndReader, ::testing::ValuesIn(EveryFormatAndLength()), CaseName);

}  // namespace
