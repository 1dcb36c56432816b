// ASF files written by Debian's ffmpeg (MPEG-4 with the code M4S2, alone or after an audio stream; H.264 as KDH4) open through the library and convert with trelvix to AVI files ffprobe reads picture for picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/readers/ProbeOrder.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/VideoEncoder.h"

using testsupport::ShellQuote;

namespace {

constexpr int kWidth = 176, kHeight = 144, kFrames = 50;

struct FfmpegCase {
  const char* name;
  bool audioFirst;
  const char* videoOptions;
};
void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.name; }

class AsfFromFfmpeg : public clitest::TrelvixCli, public ::testing::WithParamInterface<FfmpegCase> {
 protected:
  AsfFromFfmpeg() : TrelvixCli("trelvix-asf") {}

  static void Ffmpeg(const std::string& arguments) {
    const std::string command = "timeout 120 ffmpeg -v error -nostdin -y " + arguments;
    const testsupport::CommandResult r = testsupport::RunShell(command);
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.err;
  }

  // Two seconds of ffmpeg's test picture, a key frame every 12 pictures; its
  // sound, when asked for, becomes the file's first stream. ffmpeg keeps the
  // sequence headers in the stream's codec data only.
  std::string WriteWithFfmpeg(const FfmpegCase& c) {
    const std::string path = dir.File("ffmpeg.asf");
    const std::string audio = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2";
    Ffmpeg((c.audioFirst ? audio + " " + kTestPicture + " -map 0:a -map 1:v -c:a pcm_s16le" : kTestPicture) +
           " -g 12 " + c.videoOptions + " " + ShellQuote(path));
    return path;
  }
  // The test picture itself, uncompressed.
  std::string WriteReference() {
    const std::string path = dir.File("reference.y4m");
    Ffmpeg(kTestPicture + " -pix_fmt yuv420p " + ShellQuote(path));
    return path;
  }

  const std::string kTestPicture = "-f lavfi -i testsrc=size=176x144:rate=25:duration=2";
};

TEST_P(AsfFromFfmpeg, OpensAndConvertsPictureForPicture) {
  const std::string source = WriteWithFfmpeg(GetParam());
  const std::string reference = WriteReference();
  const testsupport::PacketList packets = testsupport::ProbePackets(source);
  ASSERT_TRUE(packets.ran) << packets.warnings;
  ASSERT_EQ(packets.packets.size(), size_t(kFrames));

  // The library indexes every picture ffmpeg wrote, key frames where ffmpeg put them.
  const quorbel::FormatRow* row = quorbel::FindFormat(52);
  ASSERT_TRUE(row && row->factory);
  auto reader = row->factory(0);
  ASSERT_TRUE(reader->Open(source, nullptr, 0)) << "error " << reader->LastError();
  reader->WaitForIndex();
  EXPECT_EQ(reader->Width(), kWidth);
  EXPECT_EQ(reader->Height(), kHeight);
  ASSERT_EQ(reader->TotalFrames(), uint32_t(kFrames));
  EXPECT_EQ(reader->SkippedBytes(), 0u);
  for (uint32_t i = 0; i < reader->TotalFrames(); ++i)
    EXPECT_EQ(reader->Entry(i).framesSinceKey == 0, packets.packets[i].key) << i;
  reader.reset();

  const testsupport::CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.codec, "msmpeg4v2");
  EXPECT_EQ(avi.width, kWidth);
  EXPECT_EQ(avi.height, kHeight);
  EXPECT_EQ(avi.frames, kFrames);

  // The pictures are the test picture's, first and after a key frame, less
  // the loss of compressing them twice.
  for (int frame : {0, 30}) {
    const std::vector<uint8_t> converted = testsupport::DecodePicture(source + ".avi", frame, kWidth, kHeight);
    const std::vector<uint8_t> original = testsupport::DecodePicture(reference, frame, kWidth, kHeight);
    ASSERT_FALSE(converted.empty());
    ASSERT_FALSE(original.empty());
    EXPECT_GT(samplegen::PsnrY(converted.data(), original.data(), kWidth, kHeight), 28.0) << "picture " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AsfFromFfmpeg,
                         ::testing::Values(FfmpegCase{"Mpeg4", false, "-c:v mpeg4 -vtag M4S2 -q:v 3"},
                                           FfmpegCase{"Mpeg4AfterAnAudioStream", true, "-c:v mpeg4 -vtag M4S2 -q:v 3"},
                                           // KDH4 is no code ffmpeg knows for H.264: it writes it when told to.
                                           FfmpegCase{"H264", false, "-c:v libx264 -vtag KDH4 -strict unofficial"}),
                         [](const ::testing::TestParamInfo<FfmpegCase>& info) { return std::string(info.param.name); });

}  // namespace
