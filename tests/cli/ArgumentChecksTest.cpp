// The built trelvix refusing what it must not run (odd arguments, devices, pipes, unknown batch
// words) with one line and status 2, and the rules a careless user meets: output names in any
// case, the command line overwriting, the destination folder note, re-running a batch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Counts newline characters only: "a\n" and "a\nb" both give 1, and a message without a final
// newline counts one line fewer.
size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class CliChecks : public clitest::TrelvixCli {
 protected:
  CliChecks() : TrelvixCli("trelvix-cli-checks") {}

  // Writes the eight-picture 176 x 144 recording to dir/name, creating its folders first.
  void Recording(const std::string& name) { WriteRecording(SmallRecording(), dir / name); }

  // A batch file over rec/*, quoted for the shell.
  std::string BatchFile(const std::string& keys, const std::string& name = "run.ini") {
    return ShellQuote(dir.Write(name, "[Batch Convert Setting]\nSource Path=" + dir / "rec/*" + "\n" + keys));
  }

  // Walks the whole test folder recursively. The iteration order is unspecified, so comparing more
  // than one found path would depend on it.
  std::vector<std::string> AviFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
      if (entry.path().extension() == ".avi") found.push_back(entry.path().string());
    return found;
  }
};

TEST_F(CliChecks, RefusedArgumentsGiveOneLineStatusTwoAndNoOutput) {
  Recording("rec.264");
  Recording("rec/a.264");
  // Pipes must be refused as not regular files, so opening them never blocks the run.
  ASSERT_EQ(mkfifo((dir / "pipe.264").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
  // A symlink to a device: it is the only .avi expected to exist, and the program must refuse to
  // write through it.
  fs::create_symlink("/dev/full", dir / "full.avi");
  const std::string batch = BatchFile("");
  struct Case {
    std::string arguments, message;
  };
  // Every case must fail with status 2 before anything is written; the last two check that batch
  // words are refused by value.
  const std::vector<Case> cases = {
      {"rec.264 out.avi extra", "unexpected argument extra"},
      {batch + " extra", "unexpected argument extra after the batch file"},
      {"-- rec.264", "unknown option --"},
      {"rec.264 --", "unknown option --"},
      {"rec.264 -o", "unknown option -o"},
      {"rec.264 /dev/null", "/dev/null is not a regular file or a folder"},
      {"rec.264 full.avi", "full.avi is not a regular file"},
      {"rec.264 nowhere/out.avi", "its folder nowhere/ does not exist"},
      {"pipe.264", "pipe.264 is not a regular file"},
      {"pipe.ini", "pipe.ini is not a regular file"},
      {BatchFile("Convert Audio=Maybe\n", "audio.ini"), "refused: \"Convert Audio\" has the unknown word \"Maybe\""},
      {BatchFile("Delete Source File=Yes please\n", "delete.ini"),
       "refused: \"Delete Source File\" has the unknown word \"Yes please\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = Trelvix(c.arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    // rfind with position 0 can only match at the start, so this checks the message begins with
    // "trelvix: ".
    EXPECT_EQ(r.err.rfind("trelvix: ", 0), 0u) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // After every case the symlink is still the only .avi, so no refused run left an output
    // behind.
    EXPECT_EQ(AviFiles(), std::vector<std::string>{dir / "full.avi"});
  }
  // A refused batch run must not delete its sources.
  EXPECT_TRUE(Exists(dir / "rec/a.264"));
}

TEST_F(CliChecks, AnOutputDifferingFromTheSourceOnlyInCaseIsWritten) {
  Recording("UPPER.AVI");
  const std::string source = ReadText(dir / "UPPER.AVI");
  // The two names differ only in case. The output is expected under exactly the given name, with
  // no ".avi" appended, and the source bytes unchanged.
  const CommandResult r = Trelvix("UPPER.AVI upper.avi");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ProbeVideo(dir / "upper.avi").ok);
  EXPECT_FALSE(Exists(dir / "upper.avi.avi"));
  EXPECT_EQ(ReadText(dir / "UPPER.AVI"), source);
}

TEST_F(CliChecks, TheCommandLineOverwritesEvenWhenTheSettingsSaySkip) {
  // 0 asks to skip an existing destination, and the settings also ask to delete sources; an
  // explicit output on the command line overrides the first, and the second applies only to batch
  // runs.
  WriteSettings("On Destination Exist=0\nDelete Source=1\n");
  Recording("rec.264");
  dir.Write("out.avi", "an earlier file");
  const CommandResult r = Trelvix("rec.264 out.avi");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const testsupport::VideoFacts avi = ProbeVideo(dir / "out.avi");
  EXPECT_TRUE(avi.ok) << avi.errors;
  // Eight pictures, the SmallRecording default, so the earlier text was replaced completely.
  EXPECT_EQ(avi.frames, 8);
  EXPECT_TRUE(Exists(dir / "rec.264"));  // "Delete Source" is for batch runs
}

TEST_F(CliChecks, ASettingsFileThatIsAPipeGivesTheDefaultsAndOneLine) {
  fs::create_directories(ConfigHome() + "/trelvix");
  // The settings file is a FIFO. The run must not block reading it; it warns once, uses the
  // defaults and leaves the FIFO in place.
  ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0600), 0);
  Recording("rec.264");
  const CommandResult r = Trelvix("rec.264");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "trelvix: the settings file " + SettingsFile() +
                       " is not a regular file; the default settings are used\n");
  EXPECT_TRUE(ProbeVideo(dir / "rec.264.avi").ok);
  EXPECT_TRUE(fs::is_fifo(SettingsFile()));
}

TEST_F(CliChecks, BatchWordsMatchInAnyCase) {
  WriteSettings("Delete Source=1\n");
  Recording("rec/a.264");
  // The batch file's "no" and its upper-case key override the settings' Delete Source=1, so
  // rec/a.264 survives next to rec/a.avi.
  const CommandResult r = Trelvix(BatchFile("Delete Source File=no\nCONVERT AUDIO=yes\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ProbeVideo(dir / "rec/a.avi").ok);
  EXPECT_TRUE(Exists(dir / "rec/a.264"));
}

TEST_F(CliChecks, ADestinationWithoutATrailingSeparatorNamesItsFolder) {
  Recording("rec/a.264");
  dir.Folder("out");
  // Without a trailing separator, "out" is taken as a name inside dir, so the output lands in dir
  // itself and the warning explains how to write into out.
  const CommandResult r = Trelvix(BatchFile("Destination Path=" + dir / "out" + "\n"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "trelvix: \"Destination Path\" " + dir / "out" +
                       " does not end in a separator: the outputs go into " + dir.Path() +
                       " (end the value with / to write into " + dir / "out" + ")\n");
  EXPECT_TRUE(ProbeVideo(dir / "a.avi").ok);
  EXPECT_FALSE(Exists(dir / "out/a.avi"));
}

TEST_F(CliChecks, ABatchRerunOverItsOwnOutputsSucceeds) {
  Recording("rec/a.264");
  Recording("rec/b.264");
  const std::string batch = BatchFile("");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const CommandResult r = Trelvix(batch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ProbeVideo(dir / "rec/a.avi").ok);
    EXPECT_TRUE(ProbeVideo(dir / "rec/b.avi").ok);
    EXPECT_FALSE(Exists(dir / "rec/a.avi.avi"));
  }
}

}  // namespace
