// trelvix over the JP, GV and TM stand-ins (clock-paced players, and TM's pictures taken by the capture detour): each variant's recording to an AVI file, and a missing library named in one line.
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

constexpr int kWidth = 176;
constexpr int kHeight = 144;

struct ClockedCase {
  const char* name;
  samplegen::MakerLayout layout;
  const char* library;  // the file the kind and variant load
  int droppedAtStart;   // pictures the conversion never writes (TM: the first)
};

void PrintTo(const ClockedCase& c, std::ostream* os) { *os << c.name; }

class ClockedKindsCli : public clitest::TrelvixCli, public ::testing::WithParamInterface<ClockedCase> {
 protected:
  ClockedKindsCli() : TrelvixCli("trelvix-clocked") {}

  samplegen::MakerRecording Recording(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    samplegen::MakerRecordingOptions o;
    o.layout = GetParam().layout;
    o.frames = 25;
    o.width = kWidth;
    o.height = kHeight;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
};

TEST_P(ClockedKindsCli, ConvertEveryDeliveredPicture) {
  const std::string source = dir.File("rec/cam.bin");
  const samplegen::MakerRecording recording = Recording(source);
  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, kWidth);
  EXPECT_EQ(avi.height, kHeight);
  const int dropped = GetParam().droppedAtStart;
  EXPECT_EQ(avi.frames, recording.frames - dropped);
  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), kWidth, kHeight);
  ASSERT_EQ(pictures.size() + size_t(dropped), recording.sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n + size_t(dropped)].yuv.data(), kWidth, kHeight),
              30.0)
        << "picture " << n;
}

TEST_P(ClockedKindsCli, MissingLibraryFailsTheJobInOneLine) {
  const std::string source = dir.File("rec/cam.bin");
  Recording(source);
  fs::create_directories(dir.File("empty"));
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=" + ShellQuote(dir.File("empty")));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  const std::string library = GetParam().library;
  const std::string file = "lib" + library.substr(0, library.size() - 4) + ".so";
  EXPECT_TRUE(Contains(lines[0], source + ": cannot open the recording: cannot load " + library + ": " + file +
                                     " cannot be loaded"))
      << lines[0];
  for (const auto& entry : fs::directory_iterator(dir.File("rec")))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ClockedKindsCli,
    ::testing::Values(ClockedCase{"JpJ4", samplegen::MakerLayout::JpJ4, "JPPlayApi.dll", 0},
                      ClockedCase{"JpJ7", samplegen::MakerLayout::JpJ7, "J7PlayApi.dll", 0},
                      ClockedCase{"GvG6", samplegen::MakerLayout::GvG6, "GVPlaySDK.dll", 0},
                      ClockedCase{"GvGx", samplegen::MakerLayout::GvGx, "hvPlaySDK.dll", 0},
                      ClockedCase{"TmM4", samplegen::MakerLayout::Tm4k, "Tm4PlaySDK.dll", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
