// trelvix over the stand-ins of the TK, YH and LM libraries, whose frames reach the converter through
// its frame adapters: generated recordings to AVI files, and the one line naming a missing, incomplete
// or refusing library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Files.h"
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

constexpr int kWidth = 176, kHeight = 144;

class AdaptedMakersCli : public clitest::TrelvixCli {
 protected:
  AdaptedMakersCli() : TrelvixCli("trelvix-adapted") {}

  samplegen::MakerRecording Maker(const std::string& path, samplegen::MakerLayout layout) {
    return clitest::WriteMakerFile(layout, path, kWidth, kHeight);
  }
};

struct MakerCase {
  const char* name;
  samplegen::MakerLayout layout;
};
void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

class AdaptedMakerLayouts : public AdaptedMakersCli, public ::testing::WithParamInterface<MakerCase> {};

TEST_P(AdaptedMakerLayouts, ConvertThroughTheFrameAdapters) {
  const std::string source = dir.File("rec/cam.bin");
  const samplegen::MakerRecording recording = Maker(source, GetParam().layout);
  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // One picture per frame the library delivered, each the picture it was encoded from.
  clitest::ExpectSourcePictures(source + ".avi", recording, kWidth, kHeight);
}

// --probe learns each recording's frames and length from its library once the
// index is complete (LM tells that in its end message).
TEST_P(AdaptedMakerLayouts, ProbeGivesFramesAndLength) {
  const std::string source = dir.File("rec/cam.bin");
  Maker(source, GetParam().layout);
  const CommandResult r = Trelvix("--probe " + ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\taccepted\t")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\t176x144\tno sound\t25\t1.000\n")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Makers, AdaptedMakerLayouts,
    ::testing::Values(MakerCase{"TkT6", samplegen::MakerLayout::TkT6},  // TKL_Player: numbered pictures
                      MakerCase{"TkT9", samplegen::MakerLayout::TkT9},  // TK9_Player: padded planes joined
                      MakerCase{"Yh", samplegen::MakerLayout::YhProgramStream},  // TMDEC: size before buffer
                      MakerCase{"Lm", samplegen::MakerLayout::LmChunks}),  // LM_PlayerSDK: Y, V, U laid out
    [](const auto& info) { return std::string(info.param.name); });

struct LibraryProblem {
  const char* name;
  const char* folder;  // TRELVIX_LIBRARY_PATH; null: an empty folder
  const char* line;    // what the line says after "SOURCE: "
};
void PrintTo(const LibraryProblem& c, std::ostream* os) { *os << c.name; }

class AdaptedMakerProblems : public AdaptedMakersCli, public ::testing::WithParamInterface<LibraryProblem> {};

TEST_P(AdaptedMakerProblems, FailTheJobWithOneLineNamingTheLibrary) {
  const std::string source = dir.File("rec/cam.bin");
  Maker(source, samplegen::MakerLayout::TkT6);
  fs::create_directories(dir.File("empty"));
  const std::string folder = GetParam().folder ? GetParam().folder : dir.File("empty");
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=" + ShellQuote(folder));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + GetParam().line)) << lines[0];
  for (const auto& entry : fs::directory_iterator(fs::path(source).parent_path()))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Problems, AdaptedMakerProblems,
    ::testing::Values(
        LibraryProblem{"Missing", nullptr,
                       "cannot open the recording: cannot load TKL_Player.dll: libTKL_Player.so cannot be loaded"},
        // Without CreatePlayer there is no player to open the recording on.
        LibraryProblem{"WithoutEntries", NO_ENTRIES_TKL_PLAYER_DIR,
                       "cannot open the recording: libTKL_Player.so at " NO_ENTRIES_TKL_PLAYER_DIR
                       "/libTKL_Player.so did not start its player"},
        LibraryProblem{"OpenFails", OPEN_FAILS_TKL_PLAYER_DIR,
                       "the playback library libTKL_Player.so at " OPEN_FAILS_TKL_PLAYER_DIR
                       "/libTKL_Player.so cannot open the recording (error 7)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
