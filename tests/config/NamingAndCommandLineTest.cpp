// Path splitting, destination naming of list jobs and of the command line, and the command line's rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "converter/config/CommandLine.h"
#include "converter/config/Destination.h"
#include "testing/support/TempDir.h"

using testsupport::TempDir;
using namespace trelvix;

TEST(SplitPath, FolderNameAndTitle) {
  struct Case {
    const char *path, *folder, *name, *title;
  };
  // The title drops only the last extension ("a.b.c" gives "a.b"). A name that starts with a dot
  // is kept whole, and a dot in the folder is not an extension.
  for (Case c : {Case{"/rec/cam1.dav", "/rec/", "cam1.dav", "cam1"}, Case{"/rec/a.b.c", "/rec/", "a.b.c", "a.b"},
                 Case{"/rec/noext", "/rec/", "noext", "noext"}, Case{"x.avi", "", "x.avi", "x"},
                 Case{"/rec/.hidden", "/rec/", ".hidden", ".hidden"}, Case{"/x.d/file", "/x.d/", "file", "file"}}) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.fileName, c.name) << c.path;
    EXPECT_EQ(p.title, c.title) << c.path;
  }
}

TEST(Destination, BesideTheSourceOrInTheDestinationFolder) {
  // With true the outputs go beside the source and the folder argument is not used.
  EXPECT_EQ(DestinationFor("/rec/cam1.dav", true, "/ignored"), "/rec/cam1.avi");
  EXPECT_EQ(DestinationFor("/rec/cam1.dav", false, "/out"), "/out/cam1.avi");
  // A trailing separator on the folder is not doubled in the result.
  EXPECT_EQ(DestinationFor("/rec/cam1.dav", false, "/out/"), "/out/cam1.avi");
  EXPECT_EQ(DestinationFor("/rec/cam1", true, ""), "/rec/cam1.avi");
  Settings s;
  s.sameAsSourceFolder = 0;
  s.defaultFolder = "/out";
  // This overload reads sameAsSourceFolder and defaultFolder from the settings; the title "a.b"
  // comes from dropping ".264".
  EXPECT_EQ(DestinationFor("/rec/a.b.264", s), "/out/a.b.avi");
}

TEST(Destination, NeverTheSourceItself) {
  // When the output would overwrite its own source, ".avi" is added after the full file name
  // instead of replacing the extension.
  EXPECT_EQ(DestinationFor("/rec/x.avi", true, ""), "/rec/x.avi.avi");
  EXPECT_EQ(DestinationFor("/rec/x.AVI", true, ""), "/rec/x.avi.avi");  // compared without regard to case
  EXPECT_EQ(DestinationFor("/rec/x.avi", false, "/rec"), "/rec/x.avi.avi");
  EXPECT_EQ(DestinationFor("/rec/x.avi", false, "/rec//"), "/rec//x.avi.avi");  // the same path spelt otherwise
  EXPECT_EQ(DestinationFor("/rec/x.avi", false, "/other"), "/other/x.avi");

  TempDir dir;  // the same file reached through a link
  const std::string source = dir.Write("rec/x.avi", "x");
  std::filesystem::create_directory_symlink(dir / "rec", dir / "link");
  // Through the link the destination folder is a different string from the source folder but the
  // same folder on disk, so the files are compared as files.
  EXPECT_EQ(DestinationFor(source, false, dir / "link"), dir / "link/x.avi.avi");
}

TEST(Destination, CommandLineMode) {
  // With no output given, ".avi" is added after the whole source name, unlike list jobs, which
  // replace the extension.
  EXPECT_EQ(CommandLineDestination("/rec/a.dav", ""), "/rec/a.dav.avi");
  // An output ending in .avi, in any case (see the .Avi case below), is kept exactly as given; any
  // other ending gets ".avi" added.
  EXPECT_EQ(CommandLineDestination("/rec/a.dav", "/out/b.AVI"), "/out/b.AVI");
  EXPECT_EQ(CommandLineDestination("/rec/a.dav", "/out/b.mp4"), "/out/b.mp4.avi");
  EXPECT_EQ(CommandLineDestination("/rec/a.avi", "/rec/a.avi"), "/rec/a.avi.avi");
  EXPECT_EQ(CommandLineDestination("/rec/a.avi", ""), "/rec/a.avi.avi");
  // Names that differ only in case are two files here: the output is kept.
  EXPECT_EQ(CommandLineDestination("/rec/UPPER.AVI", "/rec/upper.avi"), "/rec/upper.avi");
  EXPECT_EQ(CommandLineDestination("/rec/a.dav", "/out/b.Avi"), "/out/b.Avi");

  TempDir dir;
  // An existing folder as the output puts title plus ".avi" inside it.
  EXPECT_EQ(CommandLineDestination("/rec/a.dav", dir.Path()), dir / "a.avi");
}

// An empty string means the output is usable. Otherwise the message is checked by substring. The
// destination column shows the names derived as in CommandLineMode, for example "/dev/null.avi".
TEST(Destination, TheCommandLineWritesOnlyRegularFilesOrNewFilesInAFolder) {
  TempDir dir;
  const std::string existing = dir.Write("old.avi", "x");
  const std::string pipe = dir / "pipe.avi";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string output, destination, problem;
  };
  const Case cases[] = {
      {existing, existing, ""},
      {"", dir / "new.avi", ""},
      {dir.Path(), dir / "rec.avi", ""},
      {"/dev/null", "/dev/null.avi", "/dev/null is not a regular file or a folder"},
      {pipe, pipe, pipe + " is not a regular file"},
      {dir / "none/x.avi", dir / "none/x.avi", "its folder " + dir / "none/ does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string problem = CommandLineOutputProblem(c.output, c.destination);
    if (c.problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// recording and batch are declared after dir so the folder exists before they are written; the
// uppercase ".INI" checks that the extension is matched in any case.
class CommandLineTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string recording = dir.Write("cam.dav", "x");
  std::string batch =
      dir.Write("list.INI", "[Batch Convert Setting]\nSource Path=" + dir.Path() + "/*.dav\nExit On Complete=Yes\n");
};

TEST_F(CommandLineTest, Classification) {
  EXPECT_EQ(ParseCommandLine({}).mode, StartMode::Interactive);

  CommandLine c = ParseCommandLine({batch});
  EXPECT_EQ(c.mode, StartMode::Batch);  // "ini" in any case
  EXPECT_EQ(c.batchFile, batch);

  // The second argument has no .avi ending, so the destination gets one added while output stays
  // as typed.
  c = ParseCommandLine({recording, dir / "x"});
  EXPECT_EQ(c.mode, StartMode::SingleFile);
  EXPECT_EQ(c.source, recording);
  EXPECT_EQ(c.output, dir / "x");
  EXPECT_EQ(c.destination, dir / "x.avi");

  c = ParseCommandLine({"--probe", "--json", dir.Path(), dir / "missing"});
  EXPECT_EQ(c.mode, StartMode::Probe);
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.paths, (std::vector<std::string>{dir.Path(), dir / "missing"})) << "looked at, not refused";

  // --jobs with a count and a batch file runs the batch in parallel; the count may also be joined
  // with "=", as below.
  c = ParseCommandLine({"--jobs", "4", batch});
  EXPECT_EQ(c.mode, StartMode::Parallel);
  EXPECT_EQ(c.jobs, 4);
  EXPECT_EQ(c.batchFile, batch);

  const std::string second = dir.Write("two.dav", "x");
  c = ParseCommandLine({"--jobs=2", recording, second});
  EXPECT_EQ(c.mode, StartMode::Parallel);
  EXPECT_EQ(c.jobs, 2);
  EXPECT_TRUE(c.batchFile.empty());
  EXPECT_EQ(c.paths, (std::vector<std::string>{recording, second}));
}

// Each refusal sets the mode to Exit and is matched as a substring. The cases cover unknown
// options (including a bare "--"), option order, a count outside 1 to 64 or missing, and a batch
// file that must stand alone.
TEST_F(CommandLineTest, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const Case cases[] = {
      {{dir / "missing.dav"}, dir / "missing.dav: no such file"},
      {{dir / "missing.ini"}, dir / "missing.ini: no such file"},
      {{dir.Path()}, dir.Path() + " is a folder"},
      {{"/dev/null"}, "/dev/null is not a regular file"},
      {{""}, ": no such file"},
      {{recording, dir / "x.avi", "extra"}, "unexpected argument extra"},
      {{batch, "extra"}, "unexpected argument extra after the batch file"},
      {{"--", recording}, "unknown option --"},
      {{recording, "-o"}, "unknown option -o"},
      {{recording, "/dev/null"}, "/dev/null is not a regular file or a folder"},
      {{recording, dir / "none/x.avi"}, "does not exist"},
      {{"--jobs", "0", batch}, "--jobs needs a count from 1 to 64"},
      {{"--jobs", "65", batch}, "--jobs needs a count from 1 to 64"},
      {{"--jobs", batch}, "--jobs needs a count from 1 to 64"},
      {{"--jobs=x", batch}, "--jobs needs a count from 1 to 64"},
      {{"--jobs"}, "--jobs needs a count"},
      {{"--jobs", "2"}, "--jobs needs a batch file or recordings"},
      {{"--jobs", "2", batch, recording}, "unexpected argument " + recording + " after the batch file"},
      {{"--jobs", "2", recording, batch}, "goes alone after --jobs N"},
      {{"--jobs", "2", recording, dir / "missing.dav"}, dir / "missing.dav: no such file"},
      {{"--jobs", "2", recording, "-x"}, "unknown option -x"},
      {{"--json", recording}, "--json goes with --probe"},
      {{"--probe"}, "--probe needs at least one file or folder"},
      {{"--probe", "--jobs", "2", recording}, "--probe converts nothing"},
      {{"--probe", recording, "--json"}, "--json goes before the files"},
      {{recording, "--jobs", "2"}, "--jobs goes before the files"},
      {{"--batch-job", batch, recording}, "--batch-job needs a batch file, a recording and an output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, StartMode::Exit);
    EXPECT_NE(line.refusal.find(c.refusal), std::string::npos) << line.refusal;
  }
}

// ApplyCommandLine returns whether the program goes on. Interactive mode also clears a stale
// single-file output, a batch file is loaded into the settings, and a rejected batch file or a
// missing recording returns false.
TEST_F(CommandLineTest, ApplyingDecidesWhetherTheProgramGoesOn) {
  Settings s;
  s.singleFileOutput = "stale";
  EXPECT_TRUE(ApplyCommandLine(ParseCommandLine({}), s));
  EXPECT_TRUE(s.singleFileOutput.empty());
  EXPECT_FALSE(s.batchMode || s.singleFileMode);

  Settings b;
  EXPECT_TRUE(ApplyCommandLine(ParseCommandLine({batch}), b));
  EXPECT_TRUE(b.batchMode);
  EXPECT_TRUE(b.exitOnComplete);
  EXPECT_EQ(b.batchSourcePattern, dir.Path() + "/*.dav");

  Settings one;
  EXPECT_TRUE(ApplyCommandLine(ParseCommandLine({recording, dir / "x"}), one));
  EXPECT_TRUE(one.singleFileMode);
  EXPECT_EQ(one.singleFileSource, recording);
  EXPECT_EQ(one.singleFileOutput, dir / "x");

  const std::string rejected = dir.Write("bad.ini", "[Batch Convert Setting]\nSource Path=/no/such/folder/*.*\n");
  Settings r;
  BatchFileReport report;
  EXPECT_FALSE(ApplyCommandLine(ParseCommandLine({rejected}), r, &report));
  EXPECT_FALSE(r.batchMode);
  // The refusal comes from the batch file load and is passed on through the report.
  EXPECT_EQ(report.refusal, "the folder of \"Source Path\", /no/such/folder, does not exist");
  Settings m;
  EXPECT_FALSE(ApplyCommandLine(ParseCommandLine({dir / "missing.dav"}), m));
}
