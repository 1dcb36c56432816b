// The probe order on files written by Debian's ffmpeg, a writer nobody here wrote: standard containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/File.h"
#include "player/readers/ProbeOrder.h"
#include "testing/support/Command.h"
#include "testing/support/TempDir.h"

using namespace quorbel;

namespace {

int32_t ProbeWrittenFile(const std::vector<std::string>& codecArgs, const std::string& muxer,
                         const std::string& name) {
  const testsupport::TempDir dir("probes");
  const std::string path = dir.File(name);
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=352x288:rate=25", "-t", "0.6"};
  argv.insert(argv.end(), codecArgs.begin(), codecArgs.end());
  argv.insert(argv.end(), {"-f", muxer, path});
  const testsupport::CommandResult r = testsupport::RunCommand(argv);
  EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
  platform::File file;
  if (!file.OpenRead(path)) return -100;
  FileProbeSource source(file);
  const int32_t id = ProbeFormat(source);
  EXPECT_EQ(CreateReader(source, 0).formatId, id);
  file.Close();
  return id;
}

TEST(StandardContainers, WrittenByFfmpegAreRecognised) {
  // ffmpeg is a test dependency (scripts/install-deps.sh installs it): a missing one
  // fails here rather than skipping.
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "libx264"}, "mpegts", "probe.ts"), 24);
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "mpeg4"}, "avi", "probe.avi"), 36);
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "mpeg4"}, "vob", "probe-mpeg4.vob"), 37);
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "libx264"}, "vob", "probe-h264.vob"), 48);
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "mpeg4", "-vtag", "M4S2"}, "asf", "probe.asf"), 52);
  // Transport streams whose first stream is not H.264 are not FormatId 24.
  EXPECT_EQ(ProbeWrittenFile({"-c:v", "mpeg2video"}, "mpegts", "probe-mpeg2.ts"), 0);
}

}  // namespace
