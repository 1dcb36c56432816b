#include <gtest/gtest.h>

#include "converter/config/BatchFile.h"
#include "testing/support/TempDir.h"

using testsupport::TempDir;
using namespace trelvix;

namespace {

class BatchFileTest : public ::testing::Test {
 protected:
  // A batch file whose "Source Path" selects *.dav in an existing folder,
  // followed by `lines`.
  std::string Batch(const std::string& lines) {
    return dir.Write("list.ini", "[Batch Convert Setting]\nSource Path=" + rec + "/*.dav\n" + lines);
  }
  TempDir dir;
  std::string rec = dir.Folder("rec");
  std::string out = dir.Folder("out");
};

}  // namespace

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
  EXPECT_EQ(s.sameAsSourceFolder, 0);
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
    t.convertSpeed = 2;
    t.convertAudio = 0;
    t.onDestinationExist = 2;
    t.deleteSource = 1;
    ASSERT_TRUE(LoadBatchFile(Batch(std::string(c.line) + "\n"), t)) << c.line;
    EXPECT_EQ(t.*c.field, c.expected) << c.line;
  }
}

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
  EXPECT_TRUE(s.showTrayIcon);
  EXPECT_FALSE(s.exitOnComplete);
}

TEST_F(BatchFileTest, AValueOfAnotherCaseLeavesTheSettingUnchanged) {
  Settings s;
  s.convertSpeed = kSpeedMiddle;
  s.convertAudio = 0;
  s.onDestinationExist = kSkipExisting;
  ASSERT_TRUE(LoadBatchFile(Batch("Convert Speed=high\nConvert Audio=YES\nOn DestFile Exist=overwrite\n"
                                  "Show Main Window=\n"),
                            s));
  EXPECT_EQ(s.convertSpeed, kSpeedMiddle);
  EXPECT_EQ(s.convertAudio, 0);
  EXPECT_EQ(s.onDestinationExist, kSkipExisting);
  EXPECT_FALSE(s.showMainWindow);
}

TEST_F(BatchFileTest, StayingOpenShowsTheTrayIcon) {
  Settings s;
  ASSERT_TRUE(LoadBatchFile(Batch("Show Tray Icon=No\nExit On Complete=No\n"), s));
  EXPECT_TRUE(s.showTrayIcon);
  EXPECT_FALSE(s.exitOnComplete);
  Settings t;
  ASSERT_TRUE(LoadBatchFile(Batch("Show Tray Icon=No\nExit On Complete=no\n"), t));
  EXPECT_FALSE(t.showTrayIcon);  // "no" is not "No": nothing applied
}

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
    EXPECT_EQ(s.convertSpeed, kSpeedHigh);
    EXPECT_TRUE(s.batchSourcePattern.empty());
  }
}

TEST_F(BatchFileTest, FolderPartEndsAtTheLastSeparator) {
  EXPECT_EQ(BatchFolderPart("/out/"), "/out");
  EXPECT_EQ(BatchFolderPart("/data/out"), "/data");  // no trailing separator: the parent
  EXPECT_EQ(BatchFolderPart("\\srv\\rec\\*.*"), "/srv/rec");
  EXPECT_EQ(BatchFolderPart("/rec/sub\\*.dav"), "/rec/sub");
  EXPECT_EQ(BatchFolderPart("/*.dav"), "/");
  EXPECT_EQ(BatchFolderPart("*.dav"), "");

  Settings s;
  ASSERT_TRUE(LoadBatchFile(Batch("Destination Path=" + out + "\n"), s));
  EXPECT_EQ(s.defaultFolder, dir.Path());
}

TEST_F(BatchFileTest, SourceSearch) {
  dir.Write("rec/a.dav", "x");
  dir.Write("rec/b.dav", "x");
  dir.Write("rec/c.hik", "x");
  EXPECT_EQ(*ExpandBatchSources(rec + "/*.dav"), (std::vector<std::string>{rec + "/a.dav", rec + "/b.dav"}));
  EXPECT_EQ(ExpandBatchSources(rec + "\\*.*")->size(), 3u);
  EXPECT_TRUE(ExpandBatchSources(rec)->empty());  // a folder without a pattern selects no recording
  EXPECT_FALSE(ExpandBatchSources(dir / "missing/*.*"));
  EXPECT_FALSE(ExpandBatchSources(""));
}
