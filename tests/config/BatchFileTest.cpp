// Batch files: every key and word, refusals naming the key, the destination folder note, the source search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "converter/config/BatchFile.h"
#include "testing/support/TempDir.h"

using testsupport::TempDir;
using namespace trelvix;

namespace {

// Each test gets its own temporary folder, holding an existing source folder "rec" and a
// destination folder "out".
class BatchFileTest : public ::testing::Test {
 protected:
  // A batch file whose "Source Path" selects *.dav in an existing folder,
  // followed by `lines`.
  std::string Batch(const std::string& lines) {
    // The section header and the Source Path line come first, so the lines passed in only add keys
    // to a file that already names an existing source folder.
    return dir.Write("list.ini", "[Batch Convert Setting]\nSource Path=" + rec + "/*.dav\n" + lines);
  }
  TempDir dir;
  // Members are initialised in declaration order, so dir exists before rec and out are made inside
  // it; moving these above dir would break that.
  std::string rec = dir.Folder("rec");
  std::string out = dir.Folder("out");
};

}  // namespace

// Sets every key to a value other than its default in one file, then checks the remaining words
// one key at a time.
TEST_F(BatchFileTest, EveryKeyWithEveryValue) {
  Settings s;
  ASSERT_TRUE(LoadBatchFile(Batch("Destination Path=" + out + "/\n"
                                  "Convert Speed=Low\n"
                                  "Convert Audio=No\n"
                                  "On DestFile Exist=Rename\n"
                                  "Delete Source File=Yes\n"
                                  "Show Main Window=Yes\n"
                                  "Show Tray Icon=No\n"
                                  "Exit On Complete=Yes\n"),
                            s));
  EXPECT_TRUE(s.batchMode);
  EXPECT_EQ(s.batchSourcePattern, rec + "/*.dav");
  // A Destination Path is given, so the outputs go there and not next to the sources.
  EXPECT_EQ(s.sameAsSourceFolder, 0);
  // The trailing "/" is dropped from the stored folder; FolderPartEndsAtTheLastSeparator shows why
  // it matters.
  EXPECT_EQ(s.defaultFolder, out);
  EXPECT_EQ(s.convertSpeed, kSpeedLow);
  EXPECT_EQ(s.convertAudio, 0);
  EXPECT_EQ(s.onDestinationExist, kRenameExisting);
  EXPECT_EQ(s.deleteSource, 1);
  EXPECT_TRUE(s.showMainWindow);
  EXPECT_FALSE(s.showTrayIcon);
  EXPECT_TRUE(s.exitOnComplete);

  struct Case {
    const char* line;
    // A pointer to member lets one loop check a different int field of Settings for each case.
    int Settings::*field;
    int expected;
  };
  const Case cases[] = {
      {"Convert Speed=High", &Settings::convertSpeed, 0},   {"Convert Speed=Middle", &Settings::convertSpeed, 1},
      {"Convert Audio=Yes", &Settings::convertAudio, 1},    {"On DestFile Exist=Skip", &Settings::onDestinationExist, 0},
      {"On DestFile Exist=Overwrite", &Settings::onDestinationExist, 1},
      {"Delete Source File=No", &Settings::deleteSource, 0},
  };
  for (const Case& c : cases) {
    Settings t;
    // The preset values differ from every expected value in the table (speed 2 against High 0 and
    // Middle 1, exist 2 against Skip 0 and Overwrite 1), so each case proves the key was written,
    // not left alone.
    t.convertSpeed = 2;
    t.convertAudio = 0;
    t.onDestinationExist = 2;
    t.deleteSource = 1;
    ASSERT_TRUE(LoadBatchFile(Batch(std::string(c.line) + "\n"), t)) << c.line;
    EXPECT_EQ(t.*c.field, c.expected) << c.line;
  }
}

// Every field is preset to a non-default value, so the test shows that absent keys reset fields
// rather than keep what the caller had.
TEST_F(BatchFileTest, MissingKeysTakeTheirDefaults) {
  Settings s;
  s.sameAsSourceFolder = 0;
  s.convertSpeed = kSpeedLow;
  s.convertAudio = 0;
  s.onDestinationExist = kSkipExisting;
  s.deleteSource = 1;
  s.showMainWindow = true;
  s.exitOnComplete = true;
  ASSERT_TRUE(LoadBatchFile(Batch(""), s));
  EXPECT_EQ(s.sameAsSourceFolder, 1);  // no destination: next to the sources
  EXPECT_EQ(s.convertSpeed, kSpeedHigh);
  EXPECT_EQ(s.convertAudio, 1);
  EXPECT_EQ(s.onDestinationExist, kOverwriteExisting);
  EXPECT_EQ(s.deleteSource, 0);
  EXPECT_FALSE(s.showMainWindow);
  // The tray icon defaults to shown because Exit On Complete defaults to No;
  // StayingOpenShowsTheTrayIcon ties the two together.
  EXPECT_TRUE(s.showTrayIcon);
  EXPECT_FALSE(s.exitOnComplete);
}

TEST_F(BatchFileTest, WordsMatchInAnyCaseAndEmptyValuesTakeTheDefault) {
  Settings s;
  s.convertSpeed = kSpeedMiddle;
  s.convertAudio = 0;
  s.onDestinationExist = kSkipExisting;
  s.deleteSource = 1;
  s.showMainWindow = true;
  // Lower, upper and mixed case words are all accepted. The empty "Show Main Window=" gives false
  // even though the field was preset to true.
  ASSERT_TRUE(LoadBatchFile(Batch("Convert Speed=low\nConvert Audio=YES\nOn DestFile Exist=overwrite\n"
                                  "Delete Source File=no\nShow Main Window=\nExit On Complete=yEs\n"),
                            s));
  EXPECT_EQ(s.convertSpeed, kSpeedLow);
  EXPECT_EQ(s.convertAudio, 1);
  EXPECT_EQ(s.onDestinationExist, kOverwriteExisting);
  EXPECT_EQ(s.deleteSource, 0);
  EXPECT_FALSE(s.showMainWindow);
  EXPECT_TRUE(s.exitOnComplete);
}

// A refusal starts with the key in quotes and the word as written, including embedded spaces such
// as "Yes please".
TEST_F(BatchFileTest, AnUnknownWordRefusesTheFileNamingKeyAndWord) {
  struct Case {
    const char* line;
    const char* refusal;
  };
  const Case cases[] = {
      {"Delete Source File=nope", "\"Delete Source File\" has the unknown word \"nope\" (known: \"Yes\", \"No\")"},
      {"Convert Speed=Fast", "\"Convert Speed\" has the unknown word \"Fast\" (known: \"High\", \"Middle\", \"Low\")"},
      {"On DestFile Exist=Replace", "\"On DestFile Exist\" has the unknown word \"Replace\""},
      {"Convert Audio=1", "\"Convert Audio\" has the unknown word \"1\""},
      {"Exit On Complete=Yes please", "\"Exit On Complete\" has the unknown word \"Yes please\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Settings s;
    s.deleteSource = 1;
    BatchFileReport report;
    // The valid Show Main Window line comes before the bad one, so the checks below show that keys
    // parsed earlier are discarded and not half applied.
    EXPECT_FALSE(LoadBatchFile(Batch("Show Main Window=Yes\n" + std::string(c.line) + "\n"), s, &report));
    // Comparing the position with 0 requires the refusal to begin with the expected text. For the
    // shorter cases the list of known words is not checked.
    EXPECT_EQ(report.refusal.find(c.refusal), 0u) << report.refusal;
    EXPECT_FALSE(s.batchMode);
    EXPECT_FALSE(s.showMainWindow);  // nothing applied
    EXPECT_EQ(s.deleteSource, 1);
  }
}

// When the program stays open after the run (Exit On Complete=No), the tray icon is shown even
// though the file says No; otherwise the file's No holds.
TEST_F(BatchFileTest, StayingOpenShowsTheTrayIcon) {
  Settings s;
  ASSERT_TRUE(LoadBatchFile(Batch("Show Tray Icon=No\nExit On Complete=No\n"), s));
  EXPECT_TRUE(s.showTrayIcon);
  EXPECT_FALSE(s.exitOnComplete);
  Settings t;
  ASSERT_TRUE(LoadBatchFile(Batch("Show Tray Icon=No\nExit On Complete=yes\n"), t));
  EXPECT_FALSE(t.showTrayIcon);
  EXPECT_TRUE(t.exitOnComplete);
}

// Opening a FIFO for reading blocks until a writer appears, so the file type has to be checked
// before the file is opened or this test would hang.
TEST_F(BatchFileTest, ANamedPipeIsRefusedWithoutWaiting) {
  const std::string pipe = dir / "pipe.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Settings s;
  BatchFileReport report;
  EXPECT_FALSE(LoadBatchFile(pipe, s, &report));
  EXPECT_EQ(report.refusal, "it is not a regular file");
}

// Each file fails for a different reason: a missing source folder, an empty Source Path, no Source
// Path, a missing destination folder, a pattern with no folder part, and a batch file that does
// not exist.
TEST_F(BatchFileTest, MissingFoldersRejectTheFileAndChangeNothing) {
  Settings before;
  before.defaultFolder = "/kept";
  before.sameAsSourceFolder = 1;
  const std::string files[] = {
      dir.Write("a.ini", "[Batch Convert Setting]\nSource Path=" + dir.Path() + "/missing/*.dav\n"),
      dir.Write("b.ini", "[Batch Convert Setting]\nSource Path=\n"),
      dir.Write("c.ini", "[Batch Convert Setting]\nDestination Path=" + out + "/\n"),
      dir.Write("d.ini", "[Batch Convert Setting]\nSource Path=" + rec + "/*.dav\nDestination Path=" + dir.Path() +
                             "/missing/\nConvert Speed=Low\n"),
      dir.Write("e.ini", "[Batch Convert Setting]\nSource Path=*.dav\n"),  // no folder part at all
      dir / "no-such.ini",
  };
  for (const auto& file : files) {
    Settings s = before;
    EXPECT_FALSE(LoadBatchFile(file, s)) << file;
    EXPECT_FALSE(s.batchMode);
    EXPECT_EQ(s.defaultFolder, "/kept");
    EXPECT_EQ(s.sameAsSourceFolder, 1);
    // kSpeedHigh is the value of a default-constructed Settings, which before kept.
    EXPECT_EQ(s.convertSpeed, kSpeedHigh);
    EXPECT_TRUE(s.batchSourcePattern.empty());
  }
}

TEST_F(BatchFileTest, FolderPartEndsAtTheLastSeparator) {
  EXPECT_EQ(BatchFolderPart("/out/"), "/out");
  EXPECT_EQ(BatchFolderPart("/data/out"), "/data");  // no trailing separator: the parent
  // Backslashes count as separators and come back as "/", so a Windows-style pattern maps to a
  // Unix folder.
  EXPECT_EQ(BatchFolderPart("\\srv\\rec\\*.*"), "/srv/rec");
  EXPECT_EQ(BatchFolderPart("/rec/sub\\*.dav"), "/rec/sub");
  // A pattern directly under the root keeps "/" rather than yielding an empty folder.
  EXPECT_EQ(BatchFolderPart("/*.dav"), "/");
  EXPECT_EQ(BatchFolderPart("*.dav"), "");

  // The rule holds, and the folder it gives is named before the run.
  Settings s;
  BatchFileReport report;
  ASSERT_TRUE(LoadBatchFile(Batch("Destination Path=" + out + "\n"), s, &report));
  // Without a trailing separator the last component is treated as a file name, so the outputs land
  // in out's parent, dir.
  EXPECT_EQ(s.defaultFolder, dir.Path());
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(report.notes[0], "\"Destination Path\" " + out + " does not end in a separator: the outputs go into " +
                                 dir.Path() + " (end the value with / to write into " + out + ")");
  // s and report are reused from the load above. The empty notes show that each load clears the
  // notes of the earlier one.
  for (const std::string& value : {out + "/", out + "\\"}) {
    ASSERT_TRUE(LoadBatchFile(Batch("Destination Path=" + value + "\n"), s, &report));
    EXPECT_EQ(s.defaultFolder, out);
    EXPECT_TRUE(report.notes.empty()) << value;
  }
}

TEST_F(BatchFileTest, SourceSearch) {
  dir.Write("rec/a.dav", "x");
  dir.Write("rec/b.dav", "x");
  dir.Write("rec/c.hik", "x");
  // Only the names that match the extension are returned, in this order; c.hik is not.
  EXPECT_EQ(*ExpandBatchSources(rec + "/*.dav"), (std::vector<std::string>{rec + "/a.dav", rec + "/b.dav"}));
  // A backslash before the pattern works as a separator, and *.* matches all three files.
  EXPECT_EQ(ExpandBatchSources(rec + "\\*.*")->size(), 3u);
  EXPECT_TRUE(ExpandBatchSources(rec)->empty());  // a folder without a pattern selects no recording
  // A missing folder gives no result at all, unlike the empty list above for a folder that exists,
  // so callers can tell the two apart.
  EXPECT_FALSE(ExpandBatchSources(dir / "missing/*.*"));
  EXPECT_FALSE(ExpandBatchSources(""));
}

// Returns the files that look like outputs of sources in the same list, and removes them from the
// list.
TEST_F(BatchFileTest, TheOutputsOfAnEarlierRunAreLeftOut) {
  // Outputs are AVI files; a file named like one that is no AVI file is a recording.
  const std::string avi = std::string("RIFF\0\0\0\0AVI LIST", 16);
  for (const char* name : {"a.avi", "a (2).avi", "b.avi", "lone.avi", "lone.avi.avi", "c.AVI", "d (2).avi"})
    dir.Write(std::string("rec/") + name, avi);
  // cam1.avi has a name that cam1.264 would convert to, but its content is not AVI, so it must
  // stay a recording.
  dir.Write("rec/cam1.avi", "a recorder's own file");
  Settings beside;
  const std::string r = rec + "/";
  std::vector<std::string> files = {r + "a.264",    r + "a.avi",        r + "a.dav", r + "a (2).avi", r + "b.dav",
                                    r + "b.avi",    r + "lone.avi",     r + "lone.avi.avi",
                                    r + "c.AVI",    r + "d (2).avi",    r + "cam1.264", r + "cam1.avi"};
  // a.avi and b.avi match the titles of a.264, a.dav and b.dav; a (2).avi is a renamed output of
  // a; lone.avi.avi is what lone.avi converts to. c.AVI and d (2).avi have no matching source and
  // stay.
  EXPECT_EQ(LeaveOutOwnOutputs(files, beside),
            (std::vector<std::string>{r + "a.avi", r + "a (2).avi", r + "b.avi", r + "lone.avi.avi"}));
  // An AVI nobody here is converted to stays a source: x.avi -> x.avi.avi.
  EXPECT_EQ(files, (std::vector<std::string>{r + "a.264", r + "a.dav", r + "b.dav", r + "lone.avi", r + "c.AVI",
                                             r + "d (2).avi", r + "cam1.264", r + "cam1.avi"}));

  // With a destination folder, only what lies there can be an output.
  Settings elsewhere;
  elsewhere.sameAsSourceFolder = 0;
  // The doubled separator shows that the destination folder is matched as a folder and not as a
  // plain string prefix.
  elsewhere.defaultFolder = out + "//";
  dir.Write("out/b.avi", avi);
  files = {r + "a.264", r + "a.avi", out + "/b.avi", out + "/b.264"};
  // The AVI in the destination folder is left out. r + "a.avi" stays because outputs no longer go
  // to the source folder.
  EXPECT_EQ(LeaveOutOwnOutputs(files, elsewhere), (std::vector<std::string>{out + "/b.avi"}));
}
