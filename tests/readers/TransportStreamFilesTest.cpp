// Transport streams written by the ffmpeg command: one entry per video unit, key frames, and frames joined back into the stream's H.264.
#include <gtest/gtest.h>

#include "testing/support/Command.h"
#include "testing/support/TransportStreams.h"
#include "tests/readers/ReaderTestSupport.h"

using namespace readertest;

namespace {

// Each parameter is one stream kind from TransportStreamKinds(); the test reads its name for the
// test name and its gop for the key-frame count.
class TransportStreamFile : public ::testing::TestWithParam<testsupport::TransportStreamKind> {};

std::string KindName(const ::testing::TestParamInfo<testsupport::TransportStreamKind>& info) {
  return info.param.name;
}

}  // namespace

TEST_P(TransportStreamFile, FramesJoinedAreTheVideoStream) {
  TempDir dir;
  const std::string path = dir.File("cam.ts");
  // WriteTransportStream returns an empty string on success, or an error text that the assert
  // prints.
  const std::string error = testsupport::WriteTransportStream(GetParam(), path);
  ASSERT_TRUE(error.empty()) << error;
  // ffmpeg's own demuxer gives the video stream as it was muxed.
  const testsupport::CommandResult es = testsupport::RunCommand(
      {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "h264", "-"});
  ASSERT_EQ(es.exitCode, 0) << es.err;

  auto reader = OpenIndexed(24, path);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->CodecKindOf(), 7);
  ASSERT_EQ(reader->TotalFrames(), 50u);
  const uint32_t last = reader->TotalFrames() - 1;
  // The loop below stops before this entry, so it reads 49 of the 50 frames.
  EXPECT_EQ(reader->Entry(last).size, 0u) << "no unit start closes the last frame";
  std::string joined;
  reader->Rewind();
  int keys = 0;
  for (uint32_t i = 0; i < last; ++i) {
    uint32_t size = 0, time = 0;
    bool key = false;
    const uint8_t* frame = reader->ReadNextFrame(size, key, time);
    ASSERT_TRUE(frame) << "frame " << i;
    // Frame times step by 40, so frame 3 must carry time 120.
    EXPECT_EQ(time, i * 40);
    keys += key;
    joined.append(reinterpret_cast<const char*>(frame), size);
  }
  EXPECT_EQ(reader->Entry(0).framesSinceKey, 0u);
  // This is a rounded-up division: with a gop of 12, (49 + 11) / 12 = 5 key frames, at frames 0,
  // 12, 24, 36 and 48.
  EXPECT_EQ(keys, (int(last) + GetParam().gop - 1) / GetParam().gop) << "a key frame every GOP";
  // The last frame's bytes are never read, so the joined frames must be a strict prefix of
  // ffmpeg's stream.
  ASSERT_LT(joined.size(), es.out.size());
  EXPECT_TRUE(es.out.compare(0, joined.size(), joined) == 0) << "the joined frames differ from the stream";
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, TransportStreamFile, ::testing::ValuesIn(testsupport::TransportStreamKinds()),
                         KindName);
