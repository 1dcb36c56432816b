// trelvix over recordings of kind DH, fed by the converter to our own
// libMP4.so, and of kind TK variant T7, converted by the maker's converter
// (its stand-in): AVI files whose pictures match the source, and the one
// line that names a missing or incomplete library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/MakerRecordings.h"
#include "tools/samplegen/StreamRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

// Each picture of the AVI file against the picture it was encoded from.
void ExpectPicturesMatch(const std::string& avi, const std::vector<samplegen::Picture>& sources) {
  // DecodeVideo reports its problems through this string; it is printed only when the picture
  // count is wrong, so an empty or failed decode shows its reason there.
  std::string err;
  // The decoded stream is cut at 176 x 144, the size every recording in this file is written at,
  // so picture n can be set against source n.
  const auto pictures =
      testsupport::SplitPictures(testsupport::DecodeVideo(avi, err, testsupport::Timing::kAsStored), 176, 144);
  // ASSERT rather than EXPECT: with a count mismatch the loop below would index `sources` with the
  // picture count and could run past its end.
  ASSERT_EQ(pictures.size(), sources.size()) << err;
  // Only luma is compared, with a 30 dB floor for decoding and compression loss; a picture at 29.5
  // dB fails and the message names its number.
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), sources[n].yuv.data(), 176, 144), 30.0) << "picture " << n;
}

// Runs a copy of trelvix with nothing beside it over `source`, with `environment`
// (the test folder's home and settings as the fixture's); expects one line that
// ends in `line` and nothing written beside the source.
void ExpectOneLineAndNothingWritten(const testsupport::TempDir& dir,
                                    const std::string& source, const std::string& environment,
                                    const std::string& line) {
  // The copy is made at most once per test folder: the second call in a test reuses it, because
  // std::filesystem::copy_file with default options fails when the target exists.
  if (!fs::exists(dir.File("lonely/trelvix"))) {
    fs::create_directories(dir.File("lonely"));
    // Nothing lies beside this copy, so the environment's TRELVIX_LIBRARY_PATH is the only thing
    // deciding which library gets found.
    fs::copy_file(TRELVIX_BIN_DIR "/trelvix", dir.File("lonely/trelvix"));
  }
  // `environment` is spliced in unquoted so it can carry either "-u NAME" or "NAME=value"; HOME
  // and XDG_CONFIG_HOME point into the test folder.
  const CommandResult r = testsupport::RunShell("cd " + ShellQuote(dir.Path()) + " && env " + environment +
                                                " HOME=" + ShellQuote(dir.File("home")) + " XDG_CONFIG_HOME=" +
                                                ShellQuote(dir.File("config")) + " " +
                                                ShellQuote(dir.File("lonely/trelvix")) + " " + ShellQuote(source));
  // A job that fails to convert exits 1.
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  // Exactly one line on standard error, so an extra warning or a second message fails the test.
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + line)) << lines[0];
  // The folder is listed after the run; any entry other than the source, such as a partial AVI,
  // fails with "left behind".
  for (const auto& entry : fs::directory_iterator(fs::path(source).parent_path()))
    EXPECT_EQ(entry.path().string(), source) << "left behind";
}

// One parameter set: `name` only labels the test, while `variant` and `chunkDigit` are copied
// straight into the recording options by Write.
struct DhCase {
  const char* name;
  samplegen::DhVariant variant;
  char chunkDigit;
};
// gtest uses this PrintTo to show the case by its name in failure messages.
void PrintTo(const DhCase& c, std::ostream* os) { *os << c.name; }

class DhRecordings : public clitest::TrelvixCli, public ::testing::WithParamInterface<DhCase> {
 protected:
  DhRecordings() : TrelvixCli("trelvix-dh") {}

  // Writes a 30-frame 176 x 144 recording of the current parameter's variant at `path`, creating
  // its folder first; keepSources keeps the encoded pictures for ExpectPicturesMatch.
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
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value; a bad
    // recording is reported and the test goes on to fail its later checks.
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
};

TEST_P(DhRecordings, ConvertThroughOurOwnStreamDecoder) {
  const std::string source = dir.File("rec/cam.dav");
  const samplegen::StreamRecording recording = Write(source);
  // TRELVIX_LIBRARY_PATH is set but empty here, as against removed with -u in DhLibraryProblems,
  // and the conversion must still succeed.
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
  // Compared with the frame count the generator reports rather than the 30 requested.
  EXPECT_EQ(avi.frames, recording.frames);
  ExpectPicturesMatch(source + ".avi", recording.sources);
}

// A separate suite reusing DhRecordings::Write, so the library failures run for one variant only.
class DhLibraryProblems : public DhRecordings {};

TEST_P(DhLibraryProblems, FailTheJobWithOneLineNamingTheLibrary) {
  const std::string source = dir.File("rec/cam.dav");
  // The returned recording is not needed; Write has already checked it.
  Write(source);
  // First the variable is removed so no library is found; then it points at a folder whose library
  // lacks one required entry, and the line must name both the path and that entry.
  ExpectOneLineAndNothingWritten(dir, source, "-u TRELVIX_LIBRARY_PATH",
                                 "cannot open the recording: cannot load MP4.dll: libMP4.so cannot be loaded");
  ExpectOneLineAndNothingWritten(dir, source, "TRELVIX_LIBRARY_PATH=" MP4_STANDIN_DIR "/without-add-wait",
                                 "cannot open the recording: libMP4.so at " MP4_STANDIN_DIR
                                 "/without-add-wait/libMP4.so cannot be used: it has no entry MP4_AddBuffer_Wait");
}

// The name generator turns each case's `name` into the test name, so the names in this list must
// stay unique and consist only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, DhRecordings,
                         ::testing::Values(DhCase{"ST", samplegen::DhVariant::ST, '5'},
                                           DhCase{"AT51dc", samplegen::DhVariant::AT, '5'},
                                           DhCase{"AT31dc", samplegen::DhVariant::AT, '3'},
                                           DhCase{"ATq1dc", samplegen::DhVariant::AT, '?'}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Variants, DhLibraryProblems, ::testing::Values(DhCase{"ST", samplegen::DhVariant::ST, '5'}),
                         [](const auto& info) { return std::string(info.param.name); });

class MakerConverter : public clitest::TrelvixCli {
 protected:
  MakerConverter() : TrelvixCli("trelvix-tk-t7") {}

  // Same steps as DhRecordings::Write, but with the fixed TkT7 layout instead of a test parameter.
  samplegen::MakerRecording Write(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    samplegen::MakerRecordingOptions o;
    o.layout = samplegen::MakerLayout::TkT7;
    o.frames = 30;
    o.width = 176;
    o.height = 144;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }
};

TEST_F(MakerConverter, ConvertsATkT7RecordingIntoTheDestination) {
  const std::string source = dir.File("rec/cam.trk");
  const samplegen::MakerRecording recording = Write(source);
  // The library path points at the folder holding the converter library that this kind of
  // recording needs.
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=" STANDIN_LIBRARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, recording.frames);
  ExpectPicturesMatch(source + ".avi", recording.sources);
}

TEST_F(MakerConverter, ProbeAcceptsTheRecordingOnlyWhenTheConverterCanServe) {
  const std::string source = dir.File("rec/cam.trk");
  Write(source);
  // A probe prints a tab-separated line: path, verdict, kind, and more after the last tab that is
  // not checked.
  CommandResult r = Trelvix("--probe " + ShellQuote(source), "TRELVIX_LIBRARY_PATH=" STANDIN_LIBRARY_DIR);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, source + "\taccepted\tTK/T7\t")) << r.out;
  // The second probe uses a library lacking an entry; only the start of its message is checked,
  // not its exit status.
  r = Trelvix("--probe " + ShellQuote(source), "TRELVIX_LIBRARY_PATH=" STANDIN_LIBRARY_DIR "/without-getpos");
  EXPECT_TRUE(Contains(r.out, source + "\tcannot be converted: libTKL_AVIConvert.so at ")) << r.out;
  // Checked after both probes: neither one writes an AVI, even when it accepts the recording.
  EXPECT_FALSE(fs::exists(source + ".avi"));
}

TEST_F(MakerConverter, LibraryThatCannotServeFailsTheJobWithOneLine) {
  const std::string source = dir.File("rec/cam.trk");
  Write(source);
  // The same two failures as for DH recordings: no library found, then a library lacking
  // _TKL_AVIConvertGetPos@4.
  ExpectOneLineAndNothingWritten(dir, source, "-u TRELVIX_LIBRARY_PATH",
                                 "cannot convert the recording: cannot load TKL_AVIConvert.dll: "
                                 "libTKL_AVIConvert.so cannot be loaded");
  ExpectOneLineAndNothingWritten(dir, source, "TRELVIX_LIBRARY_PATH=" STANDIN_LIBRARY_DIR "/without-getpos",
                                 "cannot convert the recording: libTKL_AVIConvert.so at " STANDIN_LIBRARY_DIR
                                 "/without-getpos/libTKL_AVIConvert.so cannot be used: it has no entry "
                                 "_TKL_AVIConvertGetPos@4");
}

}  // namespace
