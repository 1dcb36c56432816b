// trelvix converts packet-chain and frame-table recordings (FormatIds 8, 9, 17, 26, 32) to AVI files ffprobe reads.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/VideoEncoder.h"

using testsupport::CommandResult;
using testsupport::ProbeVideo;
using testsupport::ShellQuote;

namespace {

// The tweak, when set, runs after the shared options are set, so it can change any of them for one
// FormatId.
struct ChainCase {
  std::string name;
  int formatId;
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class PacketChainConversion : public clitest::TrelvixCli, public ::testing::WithParamInterface<ChainCase> {
 protected:
  PacketChainConversion() : TrelvixCli("trelvix-chains") {}
};

}  // namespace

// With sound records between the frames and delta frames before the first
// key frame: one picture per indexed frame, close to its source.
TEST_P(PacketChainConversion, OnePicturePerIndexedFrame) {
  const ChainCase& c = GetParam();
  // 40 frames at 352x288 with two delta frames before the first key frame. The sources are kept,
  // so a decoded picture can be checked against the picture it came from.
  samplegen::RecordingOptions o = SmallRecording(40);
  o.formatId = c.formatId;
  o.width = 352;
  o.height = 288;
  o.leadingDeltaFrames = 2;
  o.keepSources = true;
  if (c.tweak) c.tweak(o);
  const std::string source = dir.File("rec.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  // The AVI must keep one picture per index entry, the leading delta frames included.
  EXPECT_EQ(avi.frames, long(recording.index.size()));
  ASSERT_EQ(avi.width, o.width);
  ASSERT_EQ(avi.height, o.height);

  // Frame 17 lies well past the leading delta frames. The index entry's sourceIndex names the
  // source picture it was encoded from, and the check requires more than 28 dB luma PSNR.
  const int frame = 17;
  const std::vector<uint8_t> picture = testsupport::DecodePicture(source + ".avi", frame, avi.width, avi.height);
  ASSERT_FALSE(picture.empty());
  const samplegen::Picture& original = recording.sources[size_t(recording.index[frame].sourceIndex)];
  EXPECT_GT(samplegen::PsnrY(picture.data(), original.yuv.data(), avi.width, avi.height), 28.0);
}

// The aligned FormatId 17 case makes frames large enough that zero fills at 64 KiB boundaries are
// written, so the reader has to skip them.
INSTANTIATE_TEST_SUITE_P(FormatIds, PacketChainConversion,
                         ::testing::Values(ChainCase{"FormatId8", 8, {}}, ChainCase{"FormatId9", 9, {}},
                                           ChainCase{"FormatId17", 17, {}},
                                           // Large enough for zero fills at 64 KiB boundaries.
                                           ChainCase{"FormatId17Aligned", 17, [](auto& o) { o.alignedFrames = true; }},
                                           ChainCase{"FormatId26", 26, {}}, ChainCase{"FormatId32", 32, {}}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });
