// trelvix over recordings read by our own libPlayCtrl.so and libdhplay.so
// (kinds HK and NH): generated and ffmpeg-written recordings to AVI files,
// and the one line that names a missing, incomplete or failing library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/MakerRecordings.h"

using clitest::Contains;
using clitest::Lines;
using testsupport::CommandResult;
using testsupport::Exists;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

// Every test here runs trelvix under the folder name trelvix-openlibs and writes its recordings
// into rec/.
class OpenLibrariesCli : public clitest::TrelvixCli {
 protected:
  OpenLibrariesCli() : TrelvixCli("trelvix-openlibs") {}

  // Unlike WriteMakerFile, this does not create the parent folder, so callers create rec/ first.
  // Sound is always on, which checks that sound records do not become pictures, and the sources
  // are kept for the picture comparison.
  samplegen::MakerRecording Maker(const std::string& path, samplegen::MakerLayout layout,
                                  samplegen::Codec codec = samplegen::Codec::H264) {
    samplegen::MakerRecordingOptions o;
    o.layout = layout;
    o.codec = codec;
    o.frames = 25;
    o.width = 176;
    o.height = 144;
    o.sound = true;
    o.keepSources = true;
    samplegen::MakerRecording r = samplegen::WriteMakerRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return r;
  }

  // Nothing but the source in the test folder's recording area after a failure.
  void ExpectNothingWritten(const std::string& source) {
    // Walks the source's own folder. Any entry other than the source, such as a partial or
    // finished AVI, fails with "left behind".
    for (const auto& entry : fs::directory_iterator(fs::path(source).parent_path()))
      EXPECT_EQ(entry.path().string(), source) << "left behind";
  }
};

// Each picture of the AVI file against the picture it was encoded from.
void ExpectPicturesMatch(const std::string& avi, const std::vector<samplegen::Picture>& sources, int width,
                         int height) {
  // The AVI is decoded with its stored timing and split into width-by-height pictures. The
  // decoder's errors are shown only if the count differs from the sources, and each picture must
  // then reach 30 dB luma PSNR.
  std::string err;
  const std::vector<std::vector<uint8_t>> pictures =
      testsupport::SplitPictures(testsupport::DecodeVideo(avi, err, testsupport::Timing::kAsStored), width, height);
  ASSERT_EQ(pictures.size(), sources.size()) << err;
  for (size_t n = 0; n < pictures.size(); ++n)
    EXPECT_GE(samplegen::PsnrY(pictures[n].data(), sources[n].yuv.data(), width, height), 30.0) << "picture " << n;
}

// Each layout is run once with H.264 and once with MPEG-4, so both codec paths of each library are
// covered.
struct LayoutCase {
  const char* name;
  samplegen::MakerLayout layout;
  samplegen::Codec codec;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class OpenLibraryLayouts : public OpenLibrariesCli, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(OpenLibraryLayouts, ConvertWithTheLibraryNextToTheProgram) {
  const std::string source = dir.File("rec/cam.bin");
  fs::create_directories(dir.File("rec"));
  const samplegen::MakerRecording recording = Maker(source, GetParam().layout, GetParam().codec);
  // No stand-in and no maker's library on the path: ours, beside trelvix, serves.
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.width, 176);
  EXPECT_EQ(avi.height, 144);
  // The picture count must equal the frames generated, even though the recording also holds sound.
  EXPECT_EQ(avi.frames, recording.frames);
  ExpectPicturesMatch(source + ".avi", recording.sources, 176, 144);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OpenLibraryLayouts,
    ::testing::Values(LayoutCase{"ImkhH264", samplegen::MakerLayout::ImkhProgramStream, samplegen::Codec::H264},
                      LayoutCase{"ImkhMpeg4", samplegen::MakerLayout::ImkhProgramStream, samplegen::Codec::MPEG4},
                      LayoutCase{"DhavH264", samplegen::MakerLayout::DhavPackets, samplegen::Codec::H264},
                      LayoutCase{"DhavMpeg4", samplegen::MakerLayout::DhavPackets, samplegen::Codec::MPEG4}),
    [](const auto& info) { return std::string(info.param.name); });

class FfmpegProgramStreams : public OpenLibrariesCli, public ::testing::WithParamInterface<const char*> {};

TEST_P(FfmpegProgramStreams, ConvertBehindTheImkhHeader) {
  // A program stream nobody here wrote, with the video encoder GetParam() and sound.
  const std::string stream = dir.File("ffmpeg.ps");
  // ffmpeg writes 40 frames of a 320x240 test pattern with a 440 Hz tone as a VOB program stream.
  // -shortest ends the output with the shorter input, so the tone does not prolong it. A failure
  // to run ffmpeg stops the test at the assert below.
  const CommandResult made = testsupport::RunShell(
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
      "sine=frequency=440:sample_rate=16000 -frames:v 40 -c:v " + std::string(GetParam()) +
      " -pix_fmt yuv420p -q:v 3 -x265-params log-level=error -c:a mp2 -shortest -f vob " + ShellQuote(stream));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The generated header is put in front of ffmpeg's unchanged bytes, and the result is written as
  // rec/hik.mp4. trelvix therefore has to reach the stream through that header.
  const std::vector<uint8_t> header = samplegen::ImkhHeader(320, 240, true);
  std::ifstream in(stream, std::ios::binary);
  // The whole stream is read into memory in binary form, so no bytes are altered on the way.
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string source = dir.Write("rec/hik.mp4", std::string(header.begin(), header.end()) + body);

  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const testsupport::VideoFacts avi = testsupport::ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 40);
  // Against ffmpeg's own decoding of the stream.
  std::string err;
  // The expected pictures come from decoding the untouched .ps stream. The comparison therefore
  // measures trelvix against that decode, not against the test pattern.
  const auto expected =
      testsupport::SplitPictures(testsupport::DecodeVideo(stream, err, testsupport::Timing::kAsStored), 320, 240);
  ASSERT_EQ(expected.size(), 40u) << err;
  std::vector<samplegen::Picture> sources;
  // Each decoded picture is wrapped as a 320x240 Picture, so ExpectPicturesMatch can be reused
  // with ffmpeg's output as the sources.
  for (const auto& p : expected) sources.push_back({320, 240, p});
  ExpectPicturesMatch(source + ".avi", sources, 320, 240);
}

INSTANTIATE_TEST_SUITE_P(Encoders, FfmpegProgramStreams, ::testing::Values("libx264", "libx265", "mpeg4"),
                         [](const auto& info) { return std::string(info.param); });

struct LibraryProblem {
  const char* name;
  const char* folder;  // on TRELVIX_LIBRARY_PATH; null: a copy of trelvix with nothing beside it
  const char* line;    // what the line says after "SOURCE: "
};

void PrintTo(const LibraryProblem& c, std::ostream* os) { *os << c.name; }

class OpenLibraryProblems : public OpenLibrariesCli, public ::testing::WithParamInterface<LibraryProblem> {};

TEST_P(OpenLibraryProblems, FailTheJobWithOneLineNamingTheLibrary) {
  const std::string source = dir.File("rec/cam.bin");
  fs::create_directories(dir.File("rec"));
  Maker(source, samplegen::MakerLayout::ImkhProgramStream);
  // By default the built trelvix runs. Only the missing-library case swaps in a copy.
  std::string program = TRELVIX_BIN_DIR "/trelvix", environment;
  // With a folder, TRELVIX_LIBRARY_PATH points only at it. With no folder, trelvix is copied alone
  // into lonely/ and env -u removes the variable, so no library is beside the program or on the
  // path.
  if (GetParam().folder) {
    environment = "TRELVIX_LIBRARY_PATH=" + ShellQuote(GetParam().folder);
  } else {
    fs::create_directories(dir.File("lonely"));
    fs::copy_file(program, dir.File("lonely/trelvix"));
    program = dir.File("lonely/trelvix");
    environment = "-u TRELVIX_LIBRARY_PATH";
  }
  // The command line is built by hand rather than with the Trelvix helper, so the program and the
  // environment can be chosen. It still runs from the test folder with HOME and XDG_CONFIG_HOME
  // set to the fixture's folders.
  const CommandResult r = testsupport::RunShell("cd " + ShellQuote(dir.Path()) + " && env " + environment + " HOME=" +
                                                ShellQuote(Home()) + " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) +
                                                " " + ShellQuote(program) + " " + ShellQuote(source));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  // The expected line is "trelvix: ", the source path, ": " and the case's text.
  EXPECT_TRUE(Contains(lines[0], "trelvix: " + source + ": " + GetParam().line)) << lines[0];
  ExpectNothingWritten(source);
}

// The three cases are a library not found, one found without PlayM4_OpenFile, and one whose open
// reports error 7. The folder macros are pasted into the expected text at compile time, so each
// message names the exact file path.
INSTANTIATE_TEST_SUITE_P(
    Problems, OpenLibraryProblems,
    ::testing::Values(
        LibraryProblem{"Missing", nullptr, "cannot open the recording: cannot load PlayCtrl.dll: libPlayCtrl.so cannot be loaded"},
        LibraryProblem{"WithoutEntries", NO_ENTRIES_PLAYCTRL_DIR,
                       "cannot open the recording: libPlayCtrl.so at " NO_ENTRIES_PLAYCTRL_DIR
                       "/libPlayCtrl.so cannot be used: it has no entry PlayM4_OpenFile"},
        LibraryProblem{"OpenFails", OPEN_FAILS_PLAYCTRL_DIR,
                       "the playback library libPlayCtrl.so at " OPEN_FAILS_PLAYCTRL_DIR
                       "/libPlayCtrl.so cannot open the recording (error 7)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
