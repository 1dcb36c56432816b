// Files written by Debian's ffmpeg, a writer nobody here wrote, are
// recognised as the standard-container formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/File.h"
#include "player/readers/ProbeOrder.h"

using namespace quorbel;

namespace {

// Runs ffmpeg through the shell and treats exit status 0 as installed. Output is discarded, so a
// missing binary only makes the test skip.
bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// Encodes 0.6 s of a 25 fps test pattern (about 15 frames) with the given codec arguments and
// muxer, probes the file, and checks that CreateReader agrees with the probe. Returns the probed
// FormatId, or -100 if the written file cannot be opened.
int32_t ProbeWrittenFile(const std::string& codecArgs, const std::string& muxer, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -t 0.6 " + codecArgs +
                              " -f " + muxer + " '" + path + "'";
  // EXPECT rather than ASSERT, because ASSERT_* macros return void and cannot be used in a
  // function that returns int32_t. A failed encode then shows up as -100 or a wrong id.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  platform::File file;
  if (!file.OpenRead(path)) return -100;
  FileProbeSource source(file);
  const int32_t id = ProbeFormat(source);
  // Probe and reader must agree: a reader that picks a different format than the probe fails here
  // even when the probe's id is right.
  EXPECT_EQ(CreateReader(source, 0).formatId, id);
  file.Close();
  std::remove(path.c_str());
  return id;
}

TEST(StandardContainers, WrittenByFfmpegAreRecognised) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  EXPECT_EQ(ProbeWrittenFile("-c:v libx264", "mpegts", "probe.ts"), 24);
  EXPECT_EQ(ProbeWrittenFile("-c:v mpeg4", "avi", "probe.avi"), 36);
  // The vob muxer appears twice: the expected FormatId depends on the video codec inside, 37 for
  // MPEG-4 and 48 for H.264.
  EXPECT_EQ(ProbeWrittenFile("-c:v mpeg4", "vob", "probe-mpeg4.vob"), 37);
  EXPECT_EQ(ProbeWrittenFile("-c:v libx264", "vob", "probe-h264.vob"), 48);
  EXPECT_EQ(ProbeWrittenFile("-c:v mpeg4 -vtag M4S2", "asf", "probe.asf"), 52);
  // Transport streams whose first stream is not H.264 are not FormatId 24.
  EXPECT_EQ(ProbeWrittenFile("-c:v mpeg2video", "mpegts", "probe-mpeg2.ts"), 0);
}

}  // namespace
