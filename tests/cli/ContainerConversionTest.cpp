// AVI files and program streams written by Debian's ffmpeg, opened by the library's readers and converted by trelvix.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/File.h"
#include "player/readers/ProbeOrder.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::ShellQuote;

namespace {

struct FfmpegCase {
  const char* name;
  int formatId;
  std::string encode;  // ffmpeg's options after the test source
  bool handlerZero;    // the AVI's handler code cleared afterwards
};
void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kSource = "-f lavfi -i testsrc=size=176x144:rate=25 -t 2 -g 12 -bf 0 -pix_fmt yuv420p";

class FfmpegWritten : public clitest::TrelvixCli, public ::testing::WithParamInterface<FfmpegCase> {
 protected:
  FfmpegWritten() : TrelvixCli("ffmpeg-containers") {}

  // Frames the reader of formatId indexes in path, or -1 when the probe
  // order picks another format or the reader refuses it.
  static int IndexedFrames(const std::string& path, int formatId) {
    platform::File file;
    if (!file.OpenRead(path)) return -1;
    quorbel::FileProbeSource source(file);
    quorbel::CreatedReader created = quorbel::CreateReader(source, 0);
    file.Close();
    if (created.formatId != formatId || !created.reader || !created.reader->Open(path, nullptr, 0)) return -1;
    created.reader->WaitForIndex();
    return int(created.reader->TotalFrames());
  }
};

void ClearAviHandler(const std::string& path) {
  std::vector<uint8_t> b = testsupport::ReadBytes(path);
  for (size_t p = 0; p + 16 <= b.size(); ++p)
    if (std::memcmp(&b[p], "strh", 4) == 0 && std::memcmp(&b[p + 8], "vids", 4) == 0) {
      std::memset(&b[p + 12], 0, 4);
      break;
    }
  testsupport::WriteBytes(path, b);
}

TEST_P(FfmpegWritten, OpensAndConvertsWithOnePicturePerIndexedFrame) {
  const FfmpegCase& c = GetParam();
  const std::string source = dir.File(std::string(c.name) + (c.formatId == 36 ? ".avi" : ".vob"));
  const testsupport::CommandResult written = testsupport::RunShell(
      "cd " + ShellQuote(dir.Path()) + " && ffmpeg -v error -nostdin -y " + kSource + " " + c.encode + " " + ShellQuote(source));
  ASSERT_EQ(written.exitCode, 0) << written.err;
  if (c.handlerZero) ClearAviHandler(source);

  const int frames = IndexedFrames(source, c.formatId);
  ASSERT_GT(frames, 40) << "about 50 frames written";
  const testsupport::CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
  EXPECT_EQ(avi.frames, frames);
}

// FormatId 48 stores one frame per pack; ffmpeg's segment muxer closes a vob
// after every frame, and the pieces joined make such a stream. The segment
// muxer asks for global headers, so dump_extra puts the parameter sets back
// in front of each key frame.
const std::string kH264PackPerFrame =
    "-c:v libx264 -bsf:v dump_extra -f segment -segment_format vob -segment_format_options packetsize=16384 "
    "-break_non_keyframes 1 -segment_time 0.001 -segment_list_size 0 piece%03d.vob && cat piece*.vob >";

INSTANTIATE_TEST_SUITE_P(
    Containers, FfmpegWritten,
    ::testing::Values(FfmpegCase{"AviXvid", 36, "-c:v mpeg4 -vtag XVID -f avi", false},
                      FfmpegCase{"AviDivx", 36, "-c:v mpeg4 -vtag DIVX -f avi", false},
                      FfmpegCase{"AviH264", 36, "-c:v libx264 -f avi", false},
                      FfmpegCase{"AviHandlerZero", 36, "-c:v mpeg4 -vtag XVID -f avi", true},
                      FfmpegCase{"AviNtscRate", 36, "-r 30000/1001 -c:v mpeg4 -vtag XVID -f avi", false},
                      FfmpegCase{"VobMpeg4", 37, "-c:v mpeg4 -f vob", false},
                      FfmpegCase{"VobH264", 48, kH264PackPerFrame, false}),
    [](const ::testing::TestParamInfo<FfmpegCase>& info) { return std::string(info.param.name); });

}  // namespace
