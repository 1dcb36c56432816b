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
    fs::create_directories(fs::path(path).parent_path());
    samplegen::MakerRecordingOptions o;
    o.layout = layout;
    o.frames = 25;
    o.width = kWidth;
    o.height = kHeight;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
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
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, kWidth);
  EXPECT_EQ(avi.height, kHeight);
  // One picture per frame the library delivered, each the picture it was encoded from.
  EXPECT_EQ(avi.frames, recording.frames);
  std::string err;
  const std::vector<std::vector<uint8_t>> pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), kWidth, kHeight);
  ASSERT_EQ(pictures.size(), recording.sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n].yuv.data(), kWidth, kHeight), 30.0)
        << "picture " << n;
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
