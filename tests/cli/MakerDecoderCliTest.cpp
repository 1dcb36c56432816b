// trelvix on recordings decoded by makers' libraries: converted with the stand-ins, a failed job naming the library without.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::Exists;
using testsupport::ShellQuote;

namespace {

// One parameterised case. The tweak, when set, edits the recording options after the FormatId has
// been written into them.
struct MakerCase {
  const char* name;
  int formatId;
  const char* library;  // the file the recording's decoder is loaded from
  std::function<void(samplegen::RecordingOptions&)> tweak;
};
// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const MakerCase& c, std::ostream* os) { *os << c.name; }

// FormatId 20 appears twice with different tweaks and different expected libraries, so the library
// follows the tweak as well as the FormatId. Each name must be unique and usable as a test name,
// since the instantiation uses it as the suffix.
const MakerCase kCases[] = {
    {"FormatId20", 20, "libHBPlaySDK.so", {}},
    {"FormatId20DycHik", 20, "libDycHikSingleThreadDecode.so", [](auto& o) { o.dycHikHeader = true; }},
    {"FormatId25Short", 25, "libHH5KDecoder.so", [](auto& o) { o.makerFrameHeaders = true, o.width = 352, o.height = 288; }},
    {"FormatId35", 35, "libDycHikSingleThreadDecode.so", {}},
    {"FormatId43", 43, "libhi_h264dec_w.so", {}},
    {"FormatId49", 49, "libHH5KDecoder.so", {}},
    // FormatId 50 is left out: the converter recognises those files as the JP
    // maker's layout and gives them to that maker's playback library.
    {"FormatId51", 51, "libHH5KDecoder.so", {}},
};

class MakerDecoderCli : public clitest::TrelvixCli, public ::testing::WithParamInterface<MakerCase> {
 protected:
  MakerDecoderCli() : TrelvixCli("trelvix-makers") {}
  // Writes a 10-frame recording to rec.dvr in the test folder. The tweak runs last, so it can
  // override the size or header flags that SmallRecording set.
  samplegen::WrittenRecording Recording() {
    samplegen::RecordingOptions o = SmallRecording(10);
    o.formatId = GetParam().formatId;
    if (GetParam().tweak) GetParam().tweak(o);
    return WriteRecording(o, dir.File("rec.dvr"));
  }
  // With true, STANDIN_LIBRARY_DIR follows the binary folder after a colon. With false, only the
  // binary folder is listed, which is what makes the second test fail to find the library.
  static std::string LibraryPath(bool withStandIns) {
    return "TRELVIX_LIBRARY_PATH=" +
           ShellQuote(std::string(TRELVIX_BIN_DIR) + (withStandIns ? ":" STANDIN_LIBRARY_DIR : ""));
  }
};

}  // namespace

TEST_P(MakerDecoderCli, ConvertsWithTheMakersLibrary) {
  const samplegen::WrittenRecording recording = Recording();
  ASSERT_TRUE(recording.ok());
  // Both tests pass only the bare name rec.dvr, and the output is looked for as rec.dvr.avi in the
  // same folder.
  const testsupport::CommandResult r = Trelvix("rec.dvr", LibraryPath(true));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(dir.File("rec.dvr.avi"));
  ASSERT_TRUE(avi.ok) << avi.errors;
  // One AVI picture is expected for each index entry the generator wrote.
  EXPECT_EQ(avi.frames, long(recording.index.size()));
}

TEST_P(MakerDecoderCli, WithoutTheLibraryTheJobFailsNamingIt) {
  ASSERT_TRUE(Recording().ok());
  const testsupport::CommandResult r = Trelvix("rec.dvr", LibraryPath(false));
  // The failed job must give exit status 1 and exactly one stderr line naming the case's library
  // and the three places searched.
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = clitest::Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(clitest::Contains(lines[0], std::string("rec.dvr: needs ") + GetParam().library +
                                              ", which was not found in TRELVIX_LIBRARY_PATH, next to trelvix or on "
                                              "the system library path"))
      << lines[0];
  // A failure must not leave an output behind, and it must not remove the source.
  EXPECT_FALSE(Exists(dir.File("rec.dvr.avi")));
  EXPECT_TRUE(Exists(dir.File("rec.dvr")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MakerDecoderCli, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });
