// The names of unfinished outputs (being written, kept from an interrupted
// run) and the batch search that never takes them for recordings.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converter/config/BatchFile.h"
#include "converter/config/OutputNames.h"
#include "converter/config/Settings.h"

using namespace trelvix;

// The working name is "." + file name + ".trelvix-" + six characters. Twenty calls that give more
// than 15 distinct paths show a new suffix each time while tolerating a few repeats.
TEST(OutputNames, TheWorkingFileIsHiddenBesideTheDestinationAndNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string path = TemporaryOutputPath("/out/cam1.avi");
    ASSERT_EQ(path.size(), std::string("/out/.cam1.avi.trelvix-XXXXXX").size()) << path;
    EXPECT_EQ(path.rfind("/out/.cam1.avi.trelvix-", 0), 0u) << path;
    EXPECT_TRUE(IsUnfinishedOutput(path)) << path;
    seen.insert(path);
  }
  EXPECT_GT(seen.size(), 15u);
  // With no folder part the working file is the bare hidden name.
  EXPECT_EQ(TemporaryOutputPath("cam1.avi").rfind(".cam1.avi.trelvix-", 0), 0u);
}

TEST(OutputNames, PartialFiles) {
  struct Case {
    const char *destination, *partial;
  };
  // ".partial" goes before the last extension and keeps its case. A name with no extension,
  // "clipavi", gets ".partial.avi" added.
  for (Case c : {Case{"/out/cam1.avi", "/out/cam1.partial.avi"}, Case{"/out/CAM1.AVI", "/out/CAM1.partial.AVI"},
                 Case{"/out/rec.264.avi", "/out/rec.264.partial.avi"},
                 Case{"/out/clipavi", "/out/clipavi.partial.avi"}}) {
    EXPECT_EQ(PartialOutputPath(c.destination), c.partial);
    EXPECT_TRUE(IsUnfinishedOutput(c.partial)) << c.partial;
  }
}

TEST(OutputNames, RecordingsAndFinishedOutputsAreNotUnfinished) {
  // Each path is only close to an unfinished name: trelvix as a prefix, "partial" as the whole
  // title, another extension after ".avi", or the marker in a folder name.
  for (const char* path : {"/rec/cam1.avi", "/rec/cam1.264", "/rec/.hidden.264", "/rec/trelvix-cam1.avi",
                           "/rec/partial.avi", "/rec/cam1.partial.avi.avi", "/rec.trelvix-x/cam1.avi"})
    EXPECT_FALSE(IsUnfinishedOutput(path)) << path;
}

TEST(OutputNames, ABatchSearchLeavesUnfinishedOutputsOut) {
  const Settings beside;
  std::vector<std::string> files = {"/rec/a.264", "/rec/a.partial.avi", "/rec/.b.avi.trelvix-x1Y2z3", "/rec/b.264",
                                    "/rec/c.PARTIAL.AVI"};
  // Unfinished outputs are left out even when no source matches them, as with c.PARTIAL.AVI; the
  // case of ".partial.avi" does not matter.
  EXPECT_EQ(LeaveOutOwnOutputs(files, beside),
            (std::vector<std::string>{"/rec/a.partial.avi", "/rec/.b.avi.trelvix-x1Y2z3", "/rec/c.PARTIAL.AVI"}));
  EXPECT_EQ(files, (std::vector<std::string>{"/rec/a.264", "/rec/b.264"}));
}
