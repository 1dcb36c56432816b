// The built trelvix converting recordings of the chunk formats with recorder clocks to AVI files that ffprobe reads whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

class ClockChunkConversion : public clitest::TrelvixCli, public ::testing::WithParamInterface<int> {
 protected:
  ClockChunkConversion() : TrelvixCli("trelvix-clocks") {}
};

TEST_P(ClockChunkConversion, EveryIndexedFrameBecomesOnePicture) {
  // Skipped chunks between the frames and a recorder clock of 33 ms steps.
  const int formatId = GetParam();
  samplegen::RecordingOptions o = SmallRecording(16);
  o.formatId = formatId;
  o.frameIntervalMs = 33;
  o.keepSources = true;
  const std::string source = dir.File("rec.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());
  ASSERT_EQ(recording.index.size(), 16u);

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.errors, "");
  EXPECT_EQ(avi.frames, 16);
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
  // The rate comes from the recorder clock (30.3 frames a second), not the
  // nominal 25.
  const testsupport::ProbeResult probed = testsupport::Probe(source + ".avi");
  ASSERT_FALSE(probed.streams.empty());
  EXPECT_EQ(probed.streams[0].Get("r_frame_rate"), "30/1");

  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), 176, 144);
  ASSERT_EQ(pictures.size(), 16u) << err;
  for (size_t i = 0; i < pictures.size(); i += 5) {
    const samplegen::Picture& original = recording.sources[size_t(recording.index[i].sourceIndex)];
    EXPECT_GT(samplegen::PsnrY(pictures[i].data(), original.yuv.data(), 176, 144), 28.0) << "picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(FormatIds, ClockChunkConversion, ::testing::Values(22, 29, 41, 44, 55),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "FormatId" + std::to_string(info.param);
                         });

}  // namespace
