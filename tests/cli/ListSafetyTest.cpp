// The built trelvix keeping footage: recordings with one title, a recording named like another's
// output, re-runs over a folder of outputs, and a playback library that cannot be used, named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/cli/CliFixture.h"

using testsupport::CommandResult;
using testsupport::Exists;
using testsupport::ProbeVideo;
using testsupport::ReadText;
using testsupport::ShellQuote;

namespace {

namespace fs = std::filesystem;

using clitest::Contains;

class ListSafety : public clitest::TrelvixCli {
 protected:
  ListSafety() : TrelvixCli("trelvix-list-safety") {}

  // The write result is not checked here, so a failed write shows up later as a missing AVI or a
  // wrong frame count.
  std::string Recording(const std::string& name, int frames) {
    const std::string path = rec + "/" + name;
    WriteRecording(SmallRecording(frames), path);
    return path;
  }

  // keys are appended as further lines of the same section and must end in a newline; the returned
  // path is already shell-quoted for Trelvix.
  std::string BatchFile(const std::string& keys) {
    return ShellQuote(dir.Write("run.ini", "[Batch Convert Setting]\nSource Path=" + rec + "/*\n" + keys));
  }

  void ExpectAvi(const std::string& path, int frames) {
    const testsupport::VideoFacts avi = ProbeVideo(path);
    EXPECT_TRUE(avi.ok) << path << ": " << avi.errors;
    EXPECT_EQ(avi.frames, frames) << path;
  }

  // Sorted so that the result does not depend on directory order; "cam1 (2).avi" comes before
  // "cam1.avi" because a space (0x20) sorts before a dot (0x2E).
  std::vector<std::string> AviNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(rec))
      if (entry.path().extension() == ".avi") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Initialised after the base class, so dir already exists when the folder is asked for.
  const std::string rec = dir.Folder("rec");
};

// Both titles are cam1, so the second one goes to "cam1 (2).avi" with a note on stderr and exit 0;
// the frame counts 8 and 12 show which source went to which AVI before the deletions are checked.
TEST_F(ListSafety, TwoRecordingsWithOneTitleBothConvertBeforeTheirSourcesGo) {
  const std::string first = Recording("cam1.264", 8);
  const std::string second = Recording("cam1.mp4", 12);
  const CommandResult r = Trelvix(BatchFile("Delete Source File=Yes\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "trelvix: " + second + ": writes " + rec + "/cam1 (2).avi (" + rec +
                       "/cam1.avi is another job's output or a recording of the list)\n");
  ExpectAvi(rec + "/cam1.avi", 8);
  ExpectAvi(rec + "/cam1 (2).avi", 12);
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
}

// The second run must reuse the same two names, not add cam1 (3).avi or treat the first run's AVIs
// as recordings, so exactly two AVI names remain after each run.
TEST_F(ListSafety, ARerunWritesTheSameFilesAgain) {
  Recording("cam1.264", 8);
  Recording("cam1.mp4", 12);
  const std::string batch = BatchFile("");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const CommandResult r = Trelvix(batch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(AviNames(), (std::vector<std::string>{"cam1 (2).avi", "cam1.avi"}));
    ExpectAvi(rec + "/cam1.avi", 8);
    ExpectAvi(rec + "/cam1 (2).avi", 12);
  }
}

// Here cam1.avi is a recording, so its bytes must stay the same; cam1.264 goes to "cam1 (2).avi"
// and the recording itself goes to cam1.avi.avi.
TEST_F(ListSafety, ARecordingNamedLikeAnotherOutputIsNeverWritten) {
  Recording("cam1.264", 8);
  const std::string named = Recording("cam1.avi", 12);
  const std::string original = ReadText(named);
  const CommandResult r = Trelvix(BatchFile(""));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadText(named), original);
  ExpectAvi(rec + "/cam1 (2).avi", 8);
  ExpectAvi(named + ".avi", 12);
}

TEST_F(ListSafety, ASourceTruncatedWhileItConvertsFailsAndStays) {
  // A pause after each picture keeps the conversion going for seconds.
  WriteSettings("Frame Pause=40\n");
  const std::string source = Recording("rec.264", 250);
  const std::string partial = source + ".partial.avi";
  // Truncated by "a copy tool" as soon as the hidden working file exists: the
  // job has started.
  const CommandResult r = testsupport::RunShell(
      TrelvixCommand(ShellQuote(source)) + " & for i in $(seq 1200); do ls -a " +
      ShellQuote(fs::path(source).parent_path().string()) +
      " | grep -q '^\\.rec\\.264\\.avi\\.trelvix-' && break; sleep 0.05; done; truncate -s 4096 " +
      ShellQuote(source) + "; wait $!");
  // The loop polls up to 1200 times, 0.05 s apart (about 60 s), and truncates even if the file
  // never appears; wait $! makes trelvix's status the shell's status, which must be 1.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "trelvix: " + source + ": the recording changed during the conversion (it shrank from "))
      << r.err;
  // The shrunken source is kept at its truncated size and is neither deleted nor rewritten.
  EXPECT_EQ(fs::file_size(source), 4096u);
  EXPECT_TRUE(Contains(r.err, "what was read is kept as " + partial)) << r.err;
  EXPECT_FALSE(Exists(source + ".avi"));
  const testsupport::VideoFacts avi = ProbeVideo(partial);
  EXPECT_TRUE(avi.ok) << avi.errors;
  // The partial AVI holds only what was read before the truncation, so it has fewer than the 250
  // pictures written.
  EXPECT_LT(avi.frames, 250);
}

// A libQuorbel.so that is found first but cannot serve: the line names the file and what is wrong.
struct LibraryCase {
  const char* name;
  bool empty;  // an empty file; else a shared library without the entries
  // The text expected right after the library's path in the error line.
  const char* problem;
};

void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

class UnusableLibrary : public ListSafety, public ::testing::WithParamInterface<LibraryCase> {};

// Both rows point TRELVIX_LIBRARY_PATH at a folder whose libQuorbel.so is found but cannot serve;
// the line must name folder/libQuorbel.so, must not contain "No such file", and no AVI may appear.
TEST_P(UnusableLibrary, IsNamedWithWhatIsWrong) {
  std::string folder = NO_ENTRIES_LIBRARY_DIR;
  if (GetParam().empty) {
    folder = dir.Folder("lib");
    // A zero-byte file exists, so the lookup finds it, but it cannot be loaded.
    dir.Write("lib/libQuorbel.so", "");
  }
  const std::string source = Recording("rec.264", 8);
  const CommandResult r = Trelvix(ShellQuote(source), "TRELVIX_LIBRARY_PATH=" + ShellQuote(folder));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "trelvix: " + source + ": ")) << r.err;
  EXPECT_TRUE(Contains(r.err, "libQuorbel.so at " + folder + "/libQuorbel.so " + GetParam().problem)) << r.err;
  EXPECT_FALSE(Contains(r.err, "No such file")) << r.err;
  EXPECT_FALSE(Exists(source + ".avi"));
}

// The Empty row checks only up to "cannot be loaded: " because the loader's own reason follows it
// and is left unchecked.
INSTANTIATE_TEST_SUITE_P(Libraries, UnusableLibrary,
                         ::testing::Values(LibraryCase{"Empty", true, "cannot be loaded: "},
                                           LibraryCase{"WithoutEntries", false,
                                                       "cannot be used: it has no entry Quorbel_Probe"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
