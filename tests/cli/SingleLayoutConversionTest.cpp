// trelvix converting recordings of the further single-layout formats: ffprobe reads one picture per indexed frame.
#include <gtest/gtest.h>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

namespace {

// Parameterised by the recording's FormatId.
class SingleLayoutConversion : public clitest::TrelvixCli, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(SingleLayoutConversion, ConvertsWithOnePicturePerIndexedFrame) {
  samplegen::RecordingOptions o = SmallRecording(14);
  o.formatId = GetParam();
  const std::string source = dir.File("rec.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());

  // No output is named, so the AVI is written beside the source as source + ".avi".
  const testsupport::CommandResult r = Trelvix(testsupport::ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  // Compared with the writer's index rather than with the 14 frames requested; long matches the
  // type of avi.frames.
  EXPECT_EQ(avi.frames, long(recording.index.size()));
  EXPECT_EQ(avi.width, o.width);
  EXPECT_EQ(avi.height, o.height);
}

// FormatId 23 is recognised only when opened, so the converter does not know
// it; FormatId 34 plays through a maker's decoder (a stand-in here).
INSTANTIATE_TEST_SUITE_P(FormatIds, SingleLayoutConversion, ::testing::Values(28, 31, 34, 38, 39, 46, 47),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives names such as "FormatId28" for each instance.
                           return "FormatId" + std::to_string(info.param);
                         });

namespace {

class SingleLayoutNotConverted : public clitest::TrelvixCli {};

}  // namespace

// A recording in format 23 is written successfully, yet conversion must exit 1, give the reason on
// stderr and leave no AVI.
TEST_F(SingleLayoutNotConverted, OpenOnlyFormatsFailWithTheirReason) {
  struct Case {
    int formatId;
    const char* reason;
  };
  // Further formats are covered by adding Case entries; each one gets its own source file named by
  // its id.
  for (const Case c : {Case{23, "not a recording this program recognises"}}) {
    samplegen::RecordingOptions o = SmallRecording();
    o.formatId = c.formatId;
    const std::string source = dir.File("rec" + std::to_string(c.formatId) + ".bin");
    ASSERT_TRUE(WriteRecording(o, source).ok());
    const testsupport::CommandResult r = Trelvix(testsupport::ShellQuote(source));
    EXPECT_EQ(r.exitCode, 1) << c.formatId;
    EXPECT_TRUE(clitest::Contains(r.err, c.reason)) << r.err;
    EXPECT_FALSE(testsupport::Exists(source + ".avi")) << c.formatId;
  }
}
