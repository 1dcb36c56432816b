// The built trelvix program run as a process: single-file conversions of
// every format the in-house library reads, failures with their exit status
// and message, batch files and the command-line rules. Each test has its own
// HOME and XDG_CONFIG_HOME, so no real settings are read or written.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "converter/engine/PictureScaler.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"
#include "tools/samplegen/VideoEncoder.h"

using testsupport::CommandResult;
using testsupport::Exists;
using testsupport::ProbeVideo;
using testsupport::ReadText;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

using clitest::Contains;
using clitest::Lines;

// Cli adds recording and batch-file helpers to TrelvixCli, whose `dir`, Trelvix, WriteSettings,
// SettingsFile, Home and ConfigHome the tests below use.
class Cli : public clitest::TrelvixCli {
 protected:
  // Defaults give an 8-frame 176 x 144 recording of format 1 without kept sources; several tests
  // rely on that count of 8 in their frame checks.
  samplegen::WrittenRecording Recording(const std::string& path, int formatId = 1, int width = 176,
                                        int height = 144, int frames = 8, bool keepSources = false) {
    samplegen::RecordingOptions o = SmallRecording(frames);
    o.formatId = formatId;
    o.width = width;
    o.height = height;
    o.keepSources = keepSources;
    return WriteRecording(o, path);
  }

  // A recording that opens and plays but holds no decodable picture.
  std::string BlankRecording(const std::string& path) {
    // Four frames keep the overwrite small; the index tells where each frame's bytes lie.
    const samplegen::WrittenRecording r = Recording(path, 1, 176, 144, 4);
    // Opened for both reading and writing without trunc, so the file keeps its length and header
    // and only the frame payloads change.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    for (const samplegen::WrittenFrame& frame : r.index) {
      f.seekp(std::streamoff(frame.offset));
      // Each frame's bytes become zeros of the same size; header and index stay intact, so the
      // file is still recognised but yields no picture.
      f.write(std::string(frame.size, '\0').data(), frame.size);
    }
    return path;
  }

  std::string BatchFile(const std::string& name, const std::string& keys) {
    // Every batch file starts with this section header; `keys` are newline-ended "Key=Value"
    // lines, and writing the same name again replaces the earlier file.
    return dir.Write(name, "[Batch Convert Setting]\n" + keys);
  }
};

// --- Single-file mode ---------------------------------------------------------

struct FormatCase {
  int formatId;
  int width;
  int height;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << "FormatId " << c.formatId << ", " << c.width << " x " << c.height;
}

class CliFormats : public Cli, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CliFormats, ConvertsToAnAviFfprobeReads) {
  const FormatCase c = GetParam();
  const std::string source = dir.File("rec.bin");
  // keepSources is on so that picture 5 can be compared with its source below.
  const samplegen::WrittenRecording recording = Recording(source, c.formatId, c.width, c.height, 8, true);
  ASSERT_TRUE(recording.ok());

  const CommandResult r = Trelvix(ShellQuote(source));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // nothing extra when not on a terminal
  const testsupport::VideoFacts avi = ProbeVideo(source + ".avi");
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.codec, "msmpeg4v2");
  // One output picture per stored frame of the recording.
  EXPECT_EQ(avi.frames, long(recording.index.size()));
  // The command line converts with the output size Auto: pictures about
  // twice as wide as high get twice the height.
  const double ratio = double(c.width) / c.height;
  EXPECT_EQ(avi.width, c.width);
  EXPECT_EQ(avi.height, ratio > 1.8 && ratio < 2.94 ? 2 * c.height : c.height);

  // One picture against its source, brought to the output size by the
  // engine's own resampler (whose geometry its tests check): what is left
  // is the loss of decoding and compression.
  const int frame = 5;
  // Decoded at the output size, not the source size.
  const std::vector<uint8_t> picture = testsupport::DecodePicture(source + ".avi", frame, avi.width, avi.height);
  ASSERT_FALSE(picture.empty());
  // The source picture is found through the frame's sourceIndex rather than by the frame's own
  // position.
  const samplegen::Picture& original = recording.sources[size_t(recording.index[frame].sourceIndex)];
  trelvix::PictureScaler scaler;
  // The scaler maps source size to output size; for 176 x 144 both sizes are the same.
  ASSERT_TRUE(scaler.Setup(c.width, c.height, avi.width, avi.height));
  const uint8_t* expected = scaler.Scale(original.yuv.data());
  // Luma PSNR must be above 28 dB against the scaled source.
  EXPECT_GT(samplegen::PsnrY(picture.data(), expected, avi.width, avi.height), 28.0);
}

// Thirteen format ids; the name generator gives "FormatId" plus the id, so each id may appear only
// once in this list.
INSTANTIATE_TEST_SUITE_P(FormatIds, CliFormats,
                         ::testing::Values(FormatCase{1, 704, 288}, FormatCase{3, 176, 144}, FormatCase{4, 352, 144},
                                           FormatCase{5, 176, 144}, FormatCase{6, 352, 144}, FormatCase{7, 176, 144},
                                           FormatCase{11, 352, 144}, FormatCase{13, 176, 144},
                                           FormatCase{14, 352, 144}, FormatCase{15, 176, 144},
                                           FormatCase{16, 352, 144}, FormatCase{18, 176, 144},
                                           FormatCase{19, 704, 288}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return "FormatId" + std::to_string(info.param.formatId);
                         });

TEST_F(Cli, DestinationNamingOfTheCommandLine) {
  const std::string source = dir.File("rec.264");
  Recording(source);
  fs::create_directories(dir.File("outdir"));
  struct Case {
    std::string arguments;
    std::string expected;
  };
  // No output name gives the source name plus .avi; a bare name gets .avi; a name ending in .AVI
  // in any case is kept; another extension gets .avi added; an existing folder gets the source's
  // base name with .avi.
  const std::vector<Case> cases = {
      {"rec.264", "rec.264.avi"},
      {"rec.264 named", "named.avi"},
      {"rec.264 UPPER.AVI", "UPPER.AVI"},
      {"rec.264 other.mkv", "other.mkv.avi"},
      {"rec.264 outdir", "outdir/rec.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = Trelvix(c.arguments);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const testsupport::VideoFacts avi = ProbeVideo(dir.File(c.expected));
    EXPECT_TRUE(avi.ok) << avi.errors;
    // 8 is the default frame count of Recording.
    EXPECT_EQ(avi.frames, 8);
  }
}

// Each failure: one line on standard error, its exit status, nothing left behind.
struct FailureCase {
  std::string arguments;
  int exitCode;
  std::string message;
  // Empty means no output is checked for this case.
  std::string leftOver;  // an output that must not exist afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << "trelvix " << c.arguments; }

class CliFailures : public Cli, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliFailures, GiveOneLineAndAnExitStatus) {
  const FailureCase& c = GetParam();
  // Every file a case may name is made before each run, so each case sees the same folder.
  Recording(dir.File("rec.264"));
  BlankRecording(dir.File("blank.264"));
  // Recognised by its header, but cut inside its first frame.
  const samplegen::WrittenRecording cut = Recording(dir.File("cut.264"));
  // The cut must fall past byte 512 so the header survives and the file is still recognised as a
  // recording.
  ASSERT_GT(cut.index[0].offset + cut.index[0].size - 1, 512u);
  // Cut one byte short of the first frame's end: a frame at offset 600 of size 100 leaves a file
  // of 699 bytes and no complete frame.
  fs::resize_file(dir.File("cut.264"), cut.index[0].offset + cut.index[0].size - 1);
  // 4096 bytes of 'j' with no recording header.
  dir.Write("junk.264", std::string(4096, 'j'));
  fs::create_directories(dir.File("folder"));
  // full.avi links to /dev/full, which is not a regular file; the "rec.264 full.avi" case must
  // refuse it and leave the link in place.
  fs::create_symlink("/dev/full", dir.File("full.avi"));

  const CommandResult r = Trelvix(c.arguments);
  EXPECT_EQ(r.exitCode, c.exitCode);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  // rfind at position 0 checks that the line starts with the program's prefix.
  EXPECT_EQ(lines[0].rfind("trelvix: ", 0), 0u) << lines[0];
  EXPECT_TRUE(Contains(lines[0], c.message)) << lines[0];
  if (!c.leftOver.empty()) {
    EXPECT_FALSE(Exists(dir.File(c.leftOver)));
  }
  // No failure may remove the link or the good recording.
  EXPECT_TRUE(Exists(dir.File("full.avi")));
  EXPECT_TRUE(Exists(dir.File("rec.264")));
}

// Missing paths, folders and bad outputs exit 2; files that open but fail to convert exit 1 and
// must not leave their output behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailures,
    ::testing::Values(FailureCase{"missing.264", 2, "missing.264: no such file", ""},
                      FailureCase{"folder", 2, "is a folder", ""},
                      FailureCase{"junk.264", 1, "junk.264: not a recording", "junk.264.avi"},
                      FailureCase{"rec.264 nowhere/out.avi", 2, "its folder nowhere/ does not exist", ""},
                      FailureCase{"rec.264 full.avi", 2, "full.avi is not a regular file", ""},
                      FailureCase{"blank.264", 1, "blank.264: no picture could be decoded", "blank.264.avi"},
                      FailureCase{"cut.264", 1, "cut.264: the recording holds no complete frame", "cut.264.avi"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      // gtest test names may hold only letters, digits and underscores, so every other character
      // becomes '_'.
      std::string name = info.param.arguments;  // "rec.264 full.avi" gives rec_264_full_avi
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST_F(Cli, AMissingPlaybackLibraryIsNamed) {
  Recording(dir.File("rec.264"));
  // A copy of the program with no libQuorbel.so beside it or on the path.
  fs::create_directories(dir.File("lonely"));
  // Each test has its own folder, so this copy is always new; unlike the stream tests' helper, no
  // check for an existing copy is needed.
  fs::copy_file(TRELVIX_BIN_DIR "/trelvix", dir.File("lonely/trelvix"));
  // Runs the copy directly rather than through Trelvix(), with TRELVIX_LIBRARY_PATH removed and
  // the fixture's own home and settings folders.
  const CommandResult r = testsupport::RunShell(
      "cd " + ShellQuote(dir.Path()) + " && env -u TRELVIX_LIBRARY_PATH HOME=" + ShellQuote(Home()) +
      " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) + " " + ShellQuote(dir.File("lonely/trelvix")) + " rec.264");
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "rec.264: not recognised: the playback library libQuorbel.so cannot be loaded"))
      << lines[0];
  // The failed job leaves no output beside the source.
  EXPECT_FALSE(Exists(dir.File("rec.264.avi")));
}

TEST_F(Cli, WithoutArgumentsAndWithoutADisplayItExplains) {
  // No argument at all: exit 2, and the message mentions the display and both ways of calling the
  // program.
  const CommandResult r = Trelvix("");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "display")) << r.err;
  EXPECT_TRUE(Contains(r.err, "trelvix RECORDING")) << r.err;
  EXPECT_TRUE(Contains(r.err, "trelvix BATCH.ini")) << r.err;
}

TEST_F(Cli, HelpAndVersion) {
  const CommandResult help = Trelvix("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(Contains(help.out, "usage: trelvix RECORDING [OUTPUT]")) << help.out;
  EXPECT_EQ(help.err, "");
  const CommandResult version = Trelvix("--version");
  EXPECT_EQ(version.exitCode, 0);
  // Only the start of the version line is checked: the program name and a space.
  EXPECT_EQ(version.out.rfind("trelvix ", 0), 0u) << version.out;
}

TEST_F(Cli, ProgressIsShownOnATerminal) {
  Recording(dir.File("rec.264"), 1, 176, 144, 30);
  // script(1) gives the program a terminal; its output is the terminal's.
  const CommandResult r =
      testsupport::RunShell("cd " + ShellQuote(dir.Path()) + " && HOME=" + ShellQuote(Home()) +
                            " XDG_CONFIG_HOME=" + ShellQuote(ConfigHome()) + " script -qec " +
                            ShellQuote(ShellQuote(TRELVIX_BIN_DIR "/trelvix") + " rec.264") + " /dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A carriage return shows the progress line being rewritten in place.
  EXPECT_TRUE(Contains(r.out, "\r")) << r.out;
  EXPECT_TRUE(Contains(r.out, "100%")) << r.out;
  EXPECT_TRUE(Contains(r.out, "pictures/s")) << r.out;
  // The closing summary names source and output and the 30 pictures written.
  EXPECT_TRUE(Contains(r.out, "rec.264 -> rec.264.avi (30 pictures")) << r.out;
  EXPECT_TRUE(ProbeVideo(dir.File("rec.264.avi")).ok);
}

// --- Batch files ----------------------------------------------------------------

TEST_F(Cli, BatchConvertsAFolderWithTheSettingsFile) {
  WriteSettings("Output Resolution=7\n");  // 352 x 288
  Recording(dir.File("rec/a.264"));
  Recording(dir.File("rec/b.dav"));
  // 1000 bytes of 'n' matched by *.* but not a recording; the run must still exit 0 with nothing
  // on standard error, so such files are passed over silently.
  dir.Write("rec/notes.txt", std::string(1000, 'n'));  // not a recording: left out
  fs::create_directories(dir.File("out"));
  // Saved to prove afterwards that the batch run left the settings file as it was.
  const std::string settingsBefore = ReadText(SettingsFile());
  // With a Destination Path ending in a slash, each output takes the source's base name with .avi:
  // a.264 becomes out/a.avi and b.dav becomes out/b.avi.
  const std::string batch = BatchFile("run.ini", "Source Path=" + dir.File("rec/*.*") +
                                                     "\nDestination Path=" + dir.File("out/") +
                                                     "\nConvert Speed=Middle\nConvert Audio=No\n"
                                                     "On DestFile Exist=Overwrite\nDelete Source File=No\n"
                                                     "Show Main Window=Yes\nShow Tray Icon=No\nExit On Complete=Yes\n");
  const CommandResult r = Trelvix(ShellQuote(batch));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"out/a.avi", "out/b.avi"}) {
    SCOPED_TRACE(name);
    const testsupport::VideoFacts avi = ProbeVideo(dir.File(name));
    EXPECT_TRUE(avi.ok) << avi.errors;
    EXPECT_EQ(avi.width, 352);
    EXPECT_EQ(avi.height, 288);
    EXPECT_EQ(avi.frames, 8);
  }
  EXPECT_FALSE(Exists(dir.File("out/notes.avi")));
  // Delete Source File=No keeps the source.
  EXPECT_TRUE(Exists(dir.File("rec/a.264")));
  // A batch file changes the settings for its run only.
  EXPECT_EQ(ReadText(SettingsFile()), settingsBefore);
}

TEST_F(Cli, BatchOtherKeysTakeEachOfTheirValues) {
  Recording(dir.File("rec/a.264"));
  // Each run sets every key, in any case.
  const std::vector<std::vector<std::string>> runs = {
      {"High", "Yes", "Yes", "Yes", "Yes"},
      {"Middle", "No", "No", "No", "No"},
      {"Low", "YES", "no", "no", "NO"},
      {"high", "no", "yes", "yes", "yes"},
  };
  // The earlier output is removed first so each run's check sees a file that this run wrote; with
  // no Destination Path the output lands beside the source as rec/a.avi.
  for (const auto& v : runs) {
    SCOPED_TRACE(v[0] + " " + v[1] + " " + v[2] + " " + v[3] + " " + v[4]);
    fs::remove(dir.File("rec/a.avi"));
    const std::string batch = BatchFile("keys.ini", "Source Path=" + dir.File("rec/*.264") + "\nConvert Speed=" + v[0] +
                                                        "\nConvert Audio=" + v[1] + "\nShow Main Window=" + v[2] +
                                                        "\nShow Tray Icon=" + v[3] + "\nExit On Complete=" + v[4] + "\n");
    const CommandResult r = Trelvix(ShellQuote(batch));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ProbeVideo(dir.File("rec/a.avi")).ok);
  }
}

TEST_F(Cli, BatchOnDestFileExistValues) {
  struct Case {
    std::string value;
    std::string settings;  // "On Destination Exist" of the settings file
    bool overwritten;
  };
  // Rename is expected to act as Skip: the earlier file stays and the job is reported as skipped.
  const std::vector<Case> cases = {
      {"Skip", "1", false},      {"Overwrite", "0", true}, {"Rename", "1", false},
      {"overwrite", "0", true},  // words match in any case
      {"skip", "1", false},
  };
  Recording(dir.File("rec/a.264"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteSettings("On Destination Exist=" + c.settings + "\n");
    // Rewritten before each case, so an output written by a previous case does not count.
    dir.Write("rec/a.avi", "an earlier file");
    const std::string batch =
        BatchFile("dest.ini", "Source Path=" + dir.File("rec/*.264") + "\nOn DestFile Exist=" + c.value + "\n");
    const CommandResult r = Trelvix(ShellQuote(batch));
    // A skipped job still exits 0; the skip is only reported on standard error.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.overwritten) {
      EXPECT_TRUE(ProbeVideo(dir.File("rec/a.avi")).ok);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(ReadText(dir.File("rec/a.avi")), "an earlier file");
      EXPECT_TRUE(Contains(r.err, "a.264: skipped, " + dir.File("rec/a.avi") + " exists")) << r.err;
    }
  }
}

TEST_F(Cli, BatchDeleteSourceFileValues) {
  struct Case {
    std::string value;
    std::string settings;  // "Delete Source" of the settings file
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"Yes", "0", true}, {"No", "1", false}, {"yes", "0", true}, {"no", "1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteSettings("Delete Source=" + c.settings + "\n");
    // The recording is rewritten before each case because the Yes cases delete it.
    Recording(dir.File("rec/a.264"));
    fs::remove(dir.File("rec/a.avi"));
    const std::string batch =
        BatchFile("del.ini", "Source Path=" + dir.File("rec/*.264") + "\nDelete Source File=" + c.value + "\n");
    const CommandResult r = Trelvix(ShellQuote(batch));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ProbeVideo(dir.File("rec/a.avi")).ok);
    EXPECT_EQ(Exists(dir.File("rec/a.264")), !c.deleted);
  }
}

TEST_F(Cli, BatchFilesNamingMissingFoldersAreRefused) {
  Recording(dir.File("rec/a.264"));
  struct Case {
    std::string keys;
    std::string message;
  };
  // Four refusals: key absent, key empty, source folder missing, destination folder missing; the
  // message names the folder without its wildcard or trailing slash.
  const std::vector<Case> cases = {
      {"Convert Audio=Yes\n", "\"Source Path\" is missing or empty"},
      {"Source Path=\n", "\"Source Path\" is missing or empty"},
      {"Source Path=" + dir.File("nowhere/*.264") + "\n",
       "\"Source Path\", " + dir.File("nowhere") + ", does not exist"},
      {"Source Path=" + dir.File("rec/*.264") + "\nDestination Path=" + dir.File("nowhere/") + "\n",
       "\"Destination Path\", " + dir.File("nowhere") + ", does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const CommandResult r = Trelvix(ShellQuote(BatchFile("bad.ini", c.keys)));
    // A refused batch file exits 2 and converts nothing, even though rec/a.264 is a valid source.
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(Contains(lines[0], "bad.ini refused")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], c.message)) << lines[0];
    EXPECT_FALSE(Exists(dir.File("rec/a.avi")));
  }
}

TEST_F(Cli, BatchSourceNamedAviGetsASecondExtension) {
  // A source already named .avi gets .avi appended instead of having its extension replaced, so
  // the source is never overwritten; its bytes are compared afterwards.
  const samplegen::WrittenRecording r0 = Recording(dir.File("rec/x.avi"));
  const std::string before = ReadText(dir.File("rec/x.avi"));
  const CommandResult r = Trelvix(ShellQuote(BatchFile("avi.ini", "Source Path=" + dir.File("rec/*.avi") + "\n")));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadText(dir.File("rec/x.avi")), before);
  const testsupport::VideoFacts avi = ProbeVideo(dir.File("rec/x.avi.avi"));
  EXPECT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, long(r0.index.size()));
}

TEST_F(Cli, BatchWithAFailedJobExitsNonZero) {
  Recording(dir.File("rec/good.264"));
  BlankRecording(dir.File("rec/blank.264"));
  // The batch carries on past the blank file: good.avi is written, the single failure is the only
  // stderr line, and the exit status is 1.
  const CommandResult r = Trelvix(ShellQuote(BatchFile("mixed.ini", "Source Path=" + dir.File("rec/*.264") + "\n")));
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "blank.264: no picture could be decoded")) << lines[0];
  EXPECT_TRUE(ProbeVideo(dir.File("rec/good.avi")).ok);
  EXPECT_FALSE(Exists(dir.File("rec/blank.avi")));
}

TEST_F(Cli, CommandLineRules) {
  Recording(dir.File("rec/a.264"));
  // Any case of "ini" makes a batch file.
  const std::string upper = BatchFile("list.INI", "Source Path=" + dir.File("rec/*.264") + "\n");
  CommandResult r = Trelvix(ShellQuote(upper));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ProbeVideo(dir.File("rec/a.avi")).ok);

  // A file that does not exist, and a folder, end the program at once.
  r = Trelvix("list.ini");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "list.ini: no such file")) << r.err;
  r = Trelvix("rec");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "rec is a folder")) << r.err;
  // Refusing the folder writes no rec.avi.
  EXPECT_FALSE(Exists(dir.File("rec.avi")));
}

}  // namespace
