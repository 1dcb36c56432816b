// trelvix over recordings of kind DH, fed by the converter to our own
// libMP4.so: each variant to an AVI file whose pictures match the source,
// and the one line that names a missing or incomplete MP4.dll.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/StreamRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

struct DhCase {
  const char* name;
  samplegen::DhVariant variant;
  char chunkDigit;
};
void PrintTo(const DhCase& c, std::ostream* os) { *os << c.name; }

class DhRecordings : public clitest::TrelvixCli, public ::testing::WithParamInterface<DhCase> {
 protected:
  DhRecordings() : TrelvixCli("trelvix-dh") {}

  samplegen::StreamRecording Write(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    samplegen::DhRecordingOptions o;
    o.variant = GetParam().variant;
    o.chunkDigit = GetParam().chunkDigit;
    o.frames = 30;
    o.width = 176;
    o.height = 144;
    o.keepSources = true;
    samplegen::StreamRecording r = samplegen::WriteDhRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
};

TEST_P(DhRecordings, ConvertThroughOurOwnStreamDecoder) {
  const std::string source = dir.File("rec/cam.dav");
  const samplegen::StreamRecording recording = Write(source);
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
  EXPECT_EQ(avi.frames, recording.frames);
  std::string err;
  const auto pictures = testsupport::SplitPictures(
      testsupport::DecodeVideo(source + ".avi", err, testsupport::Timing::kAsStored), 176, 144);
  ASSERT_EQ(pictures.size(), recording.sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), recording.sources[n].yuv.data(), 176, 144), 30.0)
        << "picture " << n;
}

class DhLibraryProblems : public DhRecordings {};

TEST_P(DhLibraryProblems, FailTheJobWithOneLineNamingTheLibrary) {
  const std::string source = dir.File("rec/cam.dav");
  Write(source);
  // Only a copy of trelvix with nothing beside it: no libMP4.so anywhere.
  fs::create_directories(dir.File("lonely"));
  fs::copy_file(TRELVIX_BIN_DIR "/trelvix", dir.File("lonely/trelvix"));
  for (const auto& [environment, line] : std::vector<std::pair<std::string, std::string>>{
           {"-u TRELVIX_LIBRARY_PATH", "cannot open the recording: cannot load MP4.dll: libMP4.so cannot be loaded"},
           {"TRELVIX_LIBRARY_PATH=" MP4_STANDIN_DIR "/without-add-wait",
            "cannot open the recording: libMP4.so at " MP4_STANDIN_DIR
            "/without-add-wait/libMP4.so cannot be used: it has no entry MP4_AddBuffer_Wait"}}) {
    const CommandResult r = testsupport::RunShell(
        "cd " + ShellQuote(dir.Path()) + " && env " + environment + " HOME=" + ShellQuote(Home()) +
        " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) + " " + ShellQuote(dir.File("lonely/trelvix")) + " " +
        ShellQuote(source));
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + line)) << lines[0];
    for (const auto& entry : fs::directory_iterator(dir.File("rec")))
      EXPECT_EQ(entry.path().string(), source) << "left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, DhRecordings,
                         ::testing::Values(DhCase{"ST", samplegen::DhVariant::ST, '5'},
                                           DhCase{"AT51dc", samplegen::DhVariant::AT, '5'},
                                           DhCase{"AT31dc", samplegen::DhVariant::AT, '3'},
                                           DhCase{"ATq1dc", samplegen::DhVariant::AT, '?'}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Variants, DhLibraryProblems, ::testing::Values(DhCase{"ST", samplegen::DhVariant::ST, '5'}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
