// trelvix over recordings of kinds HE (both library files), HB, TE and JV read by their makers' playback-library stand-ins: AVI files checked by ffprobe, picture for picture; a missing variant library fails with one line naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/MakerChecks.h"
#include "tools/samplegen/MakerRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

// Every recording here is written at this size and length, and the same numbers go to
// ExpectSourcePictures, so the AVI's size and picture count are checked against them.
constexpr int kWidth = 176, kHeight = 144, kFrames = 25;

struct PlayerCase {
  const char* name;
  samplegen::MakerLayout layout;
  const char* library;  // the stand-in that serves it
};

// Printing also shows the library, so a failure message tells which library served the case.
void PrintTo(const PlayerCase& c, std::ostream* os) { *os << c.name << " (" << c.library << ")"; }

class MakerPlayersCli : public clitest::TrelvixCli {
 protected:
  MakerPlayersCli() : TrelvixCli("trelvix-players") {}

  // WriteMakerFile creates the parent folders and keeps the source pictures, so rec/ need not
  // exist beforehand.
  samplegen::MakerRecording Write(const std::string& path, samplegen::MakerLayout layout) {
    return clitest::WriteMakerFile(layout, path, kWidth, kHeight, kFrames);
  }

  // Only the binary folder is listed when withStandIns is false. The variant-library test relies
  // on that to make loading fail.
  static std::string LibraryPath(bool withStandIns) {
    return "TRELVIX_LIBRARY_PATH=" + ShellQuote(std::string(TRELVIX_BIN_DIR) + (withStandIns ? ":" STANDIN_LIBRARY_DIR : ""));
  }
};

class MakerPlayers : public MakerPlayersCli, public ::testing::WithParamInterface<PlayerCase> {};

// A clean run needs exit 0 and an empty stderr. Each AVI picture is then compared with its source,
// with dropped left at 0, so the counts must match exactly.
TEST_P(MakerPlayers, ConvertEveryPictureThroughTheMakersLibrary) {
  const std::string source = dir.File("rec/cam.bin");
  const samplegen::MakerRecording recording = Write(source, GetParam().layout);
  const CommandResult r = Trelvix(ShellQuote(source), LibraryPath(true));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  clitest::ExpectSourcePictures(source + ".avi", recording, kWidth, kHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MakerPlayers,
    ::testing::Values(PlayerCase{"HeH4", samplegen::MakerLayout::HeMpg4, "HIE_MP4Play.dll"},
                      PlayerCase{"HeCf", samplegen::MakerLayout::HeCf, "HTPLAYSDK.dll"},
                      PlayerCase{"Hb", samplegen::MakerLayout::HbHeader, "HBPlaySDK.dll"},
                      PlayerCase{"Te", samplegen::MakerLayout::TeBlocks, "PlaySdk.dll"},
                      PlayerCase{"Jv", samplegen::MakerLayout::JvsHeader, "JVSDKP.dll"}),
    [](const auto& info) { return std::string(info.param.name); });

// The HeCf layout is run without STANDIN_LIBRARY_DIR. Its job must fail with one line saying
// HTPLAYSDK.dll cannot be loaded.
TEST_F(MakerPlayersCli, AMissingVariantLibraryFailsTheJobWithOneLineNamingIt) {
  const std::string source = dir.File("rec/cf.mp4");
  Write(source, samplegen::MakerLayout::HeCf);
  const CommandResult r = Trelvix(ShellQuote(source), LibraryPath(false));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": cannot open the recording: cannot load HTPLAYSDK.dll"))
      << lines[0];
  // Every entry in rec/ must be the source itself, so no AVI, finished or not, may remain beside
  // it.
  for (const auto& entry : fs::directory_iterator(dir.File("rec")))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

}  // namespace
