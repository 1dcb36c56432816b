// trelvix over recordings of kinds HE (both library files), HB, TE and JV read by their makers' playback-library stand-ins: AVI files checked by ffprobe, picture for picture; a missing variant library fails with one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/MakerRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 176, kHeight = 144, kFrames = 25;

struct PlayerCase {
  const char* name;
  samplegen::MakerLayout layout;
  const char* library;  // the stand-in that serves it
};

void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name << " (" << c.library << ")"; }

class MakerPlayersCli : public clitest::TrelvixCli {
 protected:
  MakerPlayersCli() : TrelvixCli("trelvix-players") {}

  samplegen::MakerRecording Write(const std::string& path, samplegen::MakerLayout layout) {
    fs::create_directories(fs::path(path).parent_path());
    samplegen::MakerRecordingOptions o;
    o.layout = layout;
    o.frames = kFrames;
    o.width = kWidth;
    o.height = kHeight;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }

  static std::string LibraryPath(bool withStandIns) {
    return "TRELVIX_LIBRARY_PATH=" + ShellQuote(std::string(TRELVIX_BIN_DIR) + (withStandIns ? ":" STANDIN_LIBRARY_DIR : ""));
  }
};

class MakerPlayers : public MakerPlayersCli, public ::testing::WithParamInterface<PlayerCase> {};

TEST_P(MakerPlayers, ConvertEveryPictureThroughTheMakersLibrary) {
  const std::string source = dir.File("rec/cam.bin");
  const samplegen::MakerRecording recording = Write(source, GetParam().layout);
  const CommandResult r = Trelvix(ShellQuote(source), LibraryPath(true));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, kWidth);
  EXPECT_EQ(avi.height, kHeight);
  EXPECT_EQ(avi.frames, recording.frames);

  std::string err;
  const std::vector<std::vector<uint8_t>> pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), kWidth, kHeight);
  ASSERT_EQ(pictures.size(), recording.sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n].yuv.data(), kWidth, kHeight), 30.0)
        << "picture " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MakerPlayers,
    ::testing::Values(PlayerCase{"HeH4", samplegen::MakerLayout::HeMpg4, "HIE_MP4Play.dll"},
                      PlayerCase{"HeCf", samplegen::MakerLayout::HeCf, "HTPLAYSDK.dll"},
                      PlayerCase{"Hb", samplegen::MakerLayout::HbHeader, "HBPlaySDK.dll"},
                      PlayerCase{"Te", samplegen::MakerLayout::TeBlocks, "PlaySdk.dll"},
                      PlayerCase{"Jv", samplegen::MakerLayout::JvsHeader, "JVSDKP.dll"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MakerPlayersCli, AMissingVariantLibraryFailsTheJobWithOneLineNamingIt) {
  const std::string source = dir.File("rec/cf.mp4");
  Write(source, samplegen::MakerLayout::HeCf);
  const CommandResult r = Trelvix(ShellQuote(source), LibraryPath(false));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": cannot open the recording: cannot load HTPLAYSDK.dll"))
      << lines[0];
  for (const auto& entry : fs::directory_iterator(dir.File("rec")))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

}  // namespace
