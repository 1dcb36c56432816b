// trelvix converts transport streams written by the ffmpeg command and recordings of the multi-layout and packetised formats to AVI files with one picture per indexed frame.
#include <gtest/gtest.h>

#include "player/readers/ProbeOrder.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TransportStreams.h"
#include "tests/cli/CliFixture.h"

namespace {

using clitest::TrelvixCli;
using testsupport::ShellQuote;

// Indexed frames that carry bytes: the open last frame of a transport
// stream carries none and gives no picture.
long FramesWithBytes(int formatId, const std::string& path) {
  // The reader comes from the factory registered for the FormatId. A failed open returns -1, which
  // makes the callers' frame-count asserts fail.
  auto reader = quorbel::FindFormat(formatId)->factory(0);
  if (!reader->Open(path, nullptr, 0)) return -1;
  // Waits until indexing is done, so TotalFrames counts every entry rather than only those indexed
  // so far.
  reader->WaitForIndex();
  long frames = 0;
  // Entries of size 0 are not counted. For example, an index of 50 entries whose open last entry
  // is empty gives 49.
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i) frames += reader->Entry(i).size > 0;
  return frames;
}

class TransportStreamConversion : public TrelvixCli,
                                  public ::testing::WithParamInterface<testsupport::TransportStreamKind> {};

TEST_P(TransportStreamConversion, GivesOnePicturePerIndexedFrame) {
  const std::string source = dir.File("cam.ts");
  const std::string error = testsupport::WriteTransportStream(GetParam(), source);
  ASSERT_TRUE(error.empty()) << error;
  // FormatId 24 reads these streams. The count is pinned at 49, so the stream writer and the
  // reader must agree before the conversion is checked at all.
  const long frames = FramesWithBytes(24, source);
  ASSERT_EQ(frames, 49);

  // The destination is given as a second argument, so the output is cam.avi rather than the source
  // name with .avi appended.
  const testsupport::CommandResult r = Trelvix(ShellQuote(source) + " " + ShellQuote(dir.File("cam.avi")));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(dir.File("cam.avi"));
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, frames);
  EXPECT_EQ(avi.width, 320);
  EXPECT_EQ(avi.height, 240);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, TransportStreamConversion, ::testing::ValuesIn(testsupport::TransportStreamKinds()),
                         [](const auto& info) { return info.param.name; });

// frameHeaderLayout 0 and h264 false leave the generator's defaults in place. Cases set them only
// to reach other header layouts or the H.264 path.
struct Generated {
  std::string name;
  int formatId;
  int frameHeaderLayout = 0;
  bool h264 = false;
};

class GeneratedConversion : public TrelvixCli, public ::testing::WithParamInterface<Generated> {};

TEST_P(GeneratedConversion, GivesOnePicturePerIndexedFrame) {
  const Generated g = GetParam();
  samplegen::RecordingOptions o = SmallRecording(14);
  o.formatId = g.formatId;
  o.frameHeaderLayout = g.frameHeaderLayout;
  o.h264 = g.h264;
  const std::string source = dir.File("rec.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());
  // The expected count comes from the reader's own view of the written file. Of the 14 frames
  // generated, more than 10 must carry bytes.
  const long frames = FramesWithBytes(g.formatId, source);
  ASSERT_GT(frames, 10);

  const testsupport::CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, frames);
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
}

// FormatId 2 appears three times, differing only in frame header layout. Names must stay unique
// because they become test names.
INSTANTIATE_TEST_SUITE_P(FormatIds, GeneratedConversion,
                         ::testing::Values(Generated{"FormatId2", 2}, Generated{"FormatId2Dated", 2, 0x30},
                                           Generated{"FormatId2Wide", 2, 0x40}, Generated{"FormatId21", 21},
                                           Generated{"FormatId24", 24}, Generated{"FormatId27H264", 27, 0, true},
                                           Generated{"FormatId45", 45}, Generated{"FormatId53Short", 53, 0x30}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
