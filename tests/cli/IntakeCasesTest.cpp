// The built trelvix converting unusual recordings end to end: a picture size that changes mid-recording, odd
// picture sizes and time-lapse recordings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "converter/engine/PictureScaler.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/VideoEncoder.h"

using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

class IntakeCases : public clitest::TrelvixCli {
 protected:
  IntakeCases() : TrelvixCli("trelvix-intake") {}
};

// The planes of a planar 4:2:0 picture of w x h cut to cw x ch (the top-left part).
std::vector<uint8_t> Crop(const uint8_t* picture, int w, int h, int cw, int ch) {
  std::vector<uint8_t> out;
  auto plane = [&](const uint8_t* p, int pw, int rows, int cols) {
    for (int y = 0; y < rows; ++y) out.insert(out.end(), p + size_t(y) * pw, p + size_t(y) * pw + cols);
  };
  const int pcw = (w + 1) / 2, pch = (h + 1) / 2, ccw = (cw + 1) / 2, cch = (ch + 1) / 2;
  plane(picture, w, ch, cw);
  plane(picture + size_t(w) * h, pcw, cch, ccw);
  plane(picture + size_t(w) * h + size_t(pcw) * pch, pcw, cch, ccw);
  return out;
}

TEST_F(IntakeCases, PicturesAfterASizeChangeAreScaledToTheFirstSize) {
  // A recorder that switched from 176 x 144 to 352 x 288: two runs of
  // FormatId 3 frames (a layout without a file header) back to back, the
  // second continuing the first one's clock.
  samplegen::RecordingOptions o;
  o.formatId = 3;
  o.frames = 12;
  o.keepSources = true;
  o.width = 176;
  o.height = 144;
  const samplegen::WrittenRecording first = WriteRecording(o, dir.File("first.bin"));
  o.width = 352;
  o.height = 288;
  o.startTimeMs += uint32_t(o.frames) * o.frameIntervalMs;
  const samplegen::WrittenRecording second = WriteRecording(o, dir.File("second.bin"));
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string source = dir.File("switched.bin");
  {
    std::ofstream out(source, std::ios::binary);
    out << std::ifstream(dir.File("first.bin"), std::ios::binary).rdbuf()
        << std::ifstream(dir.File("second.bin"), std::ios::binary).rdbuf();
  }

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.errors, "");
  EXPECT_EQ(avi.frames, 24);  // none lost
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);

  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), 176, 144);
  ASSERT_EQ(pictures.size(), 24u) << err;
  trelvix::PictureScaler scaler;
  ASSERT_TRUE(scaler.Setup(352, 288, 176, 144));
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const samplegen::WrittenRecording& part = i < 12 ? first : second;
    const samplegen::Picture& original = part.sources[size_t(part.index[i % 12].sourceIndex)];
    const uint8_t* expected = i < 12 ? original.yuv.data() : scaler.Scale(original.yuv.data());
    EXPECT_GT(samplegen::PsnrY(pictures[i].data(), expected, 176, 144), 30.0);
  }
}

TEST_F(IntakeCases, AnOddPictureSizeIsPaddedToEvenAndConverted) {
  samplegen::RecordingOptions o;
  o.formatId = 15;  // takes any picture size
  o.width = 177;
  o.height = 145;
  o.frames = 12;
  o.keepSources = true;
  const std::string source = dir.File("odd.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.errors, "");
  EXPECT_EQ(avi.frames, long(recording.index.size()));
  // One column and one row repeated: the compressors take even sizes only.
  EXPECT_EQ(avi.width, 178);
  EXPECT_EQ(avi.height, 146);

  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), 178, 146);
  ASSERT_EQ(pictures.size(), recording.index.size()) << err;
  const size_t luma = 177 * 145, chroma = 89 * 73;
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const std::vector<uint8_t> cropped = Crop(pictures[i].data(), 178, 146, 177, 145);
    const std::vector<uint8_t>& original = recording.sources[size_t(recording.index[i].sourceIndex)].yuv;
    ASSERT_EQ(original.size(), luma + 2 * chroma);
    EXPECT_GT(samplegen::PsnrY(cropped.data(), original.data(), 177, 145), 30.0);
    EXPECT_GT(samplegen::PsnrY(cropped.data() + luma, original.data() + luma, 89, 73 * 2), 30.0);
  }
}

TEST_F(IntakeCases, ATimeLapseRecordingKeepsItsDuration) {
  samplegen::RecordingOptions o;
  o.formatId = 3;  // stamps of its own clock
  o.width = 176;
  o.height = 144;
  o.frames = 30;
  o.frameIntervalMs = 5000;  // 145 s from the first picture to the last
  const std::string source = dir.File("timelapse.bin");
  const samplegen::WrittenRecording recording = WriteRecording(o, source);
  ASSERT_TRUE(recording.ok());
  ASSERT_EQ(recording.index.back().time - recording.index.front().time, 145000u);

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.errors, "");
  EXPECT_EQ(avi.frames, 30);

  const CommandResult probe =
      testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=r_frame_rate,duration", "-of", "default=noprint_wrappers=1", source + ".avi"});
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("r_frame_rate=1/5\n"), std::string::npos) << probe.out;
  const size_t at = probe.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe.out;
  // Pictures at 0, 5 ... 145 s, their recorded times; the last is shown for
  // one interval, within a frame of the recording's 145 s.
  EXPECT_NEAR(std::stod(probe.out.substr(at + 9)), 150.0, 0.01) << probe.out;
}

}  // namespace
