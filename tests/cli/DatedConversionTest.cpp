// The built trelvix over the dated formats: one AVI picture per indexed frame, at the recording's rate, dates drawn in.
#include <gtest/gtest.h>

#include <string>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::ShellQuote;

namespace {

struct DatedCase {
  const char* name;
  int formatId;
  bool h264Subtype;
  // The AVI's frame rate as ffprobe writes it: whole frames per second, as
  // the converter's picture record carries them (12.5 becomes 13).
  const char* rate;
};
void PrintTo(const DatedCase& c, std::ostream* os) { *os << c.name; }

class DatedConversion : public clitest::TrelvixCli, public ::testing::WithParamInterface<DatedCase> {
 protected:
  DatedConversion() : TrelvixCli("trelvix-dated") {}
};

}  // namespace

TEST_P(DatedConversion, EveryIndexedFrameBecomesOnePicture) {
  const DatedCase c = GetParam();
  samplegen::RecordingOptions o = SmallRecording(12);
  o.formatId = c.formatId;
  o.h264Subtype = c.h264Subtype;
  o.keepSources = true;
  const std::string source = dir.File("rec.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());

  const testsupport::CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, long(recording.index.size()));
  EXPECT_EQ(avi.width, o.width);
  EXPECT_EQ(avi.height, o.height);
  const testsupport::ProbeResult streams = testsupport::Probe(source + ".avi");
  ASSERT_FALSE(streams.streams.empty());
  EXPECT_EQ(streams.streams[0].Get("r_frame_rate"), c.rate);

  // Above the date in the bottom rows, a picture is its source.
  const int frame = 7;
  const std::vector<uint8_t> picture = testsupport::DecodePicture(source + ".avi", frame, o.width, o.height);
  ASSERT_FALSE(picture.empty());
  const samplegen::Picture& original = recording.sources[size_t(recording.index[frame].sourceIndex)];
  EXPECT_GT(samplegen::PsnrY(picture.data(), original.yuv.data(), o.width, o.height - 16), 28.0);
  // The date's white strokes are in the bottom rows.
  int white = 0;
  for (int y = o.height - 16; y < o.height - 2; ++y)
    for (int x = 4; x < 150; ++x) white += picture[size_t(y * o.width + x)] > 230;
  EXPECT_GT(white, 50);
}

INSTANTIATE_TEST_SUITE_P(FormatIds, DatedConversion,
                         ::testing::Values(DatedCase{"FormatId10", 10, false, "25/1"},
                                           DatedCase{"FormatId10H264", 10, true, "25/1"},
                                           DatedCase{"FormatId12", 12, false, "25/1"},
                                           DatedCase{"FormatId30", 30, false, "13/1"},
                                           DatedCase{"FormatId40", 40, false, "25/1"},
                                           DatedCase{"FormatId56", 56, false, "25/1"}),
                         [](const ::testing::TestParamInfo<DatedCase>& info) { return std::string(info.param.name); });
