// Destinations of a list made distinct before it starts: no two rows write one file, no row
// writes a source of the list (by path or by inode), ended rows keep and hold their files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "converter/engine/DistinctDestinations.h"
#include "testing/support/TempDir.h"

using namespace trelvix;

namespace {

// Paths are relative to the temporary folder. The status defaults to pending, so only rows that
// set kJobDone count as ended.
struct Row {
  const char* source;
  const char* destination;
  int32_t status = kJobPending;
};

struct ListCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<const char*> expected;  // destinations after the check
};

class DistinctDestinationsTest : public ::testing::TestWithParam<ListCase> {};

// The test builds the jobs under a fresh temporary folder. It expects GiveDistinctDestinations to
// return exactly the indexes of rows whose expected destination differs from the given one, and
// every destination to end as expected.
TEST_P(DistinctDestinationsTest, EveryRowWritesAFileOfItsOwn) {
  testsupport::TempDir dir{"trelvix-distinct"};
  std::vector<ConversionJob> jobs;
  for (const Row& row : GetParam().rows) {
    ConversionJob job;
    job.sourcePath = dir / row.source;
    job.destPath = dir / row.destination;
    job.status = row.status;
    jobs.push_back(job);
  }
  std::vector<size_t> expectChanged;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (std::string(GetParam().expected[i]) != GetParam().rows[i].destination) expectChanged.push_back(i);

  EXPECT_EQ(GiveDistinctDestinations(jobs), expectChanged);
  for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].destPath, dir / GetParam().expected[i]) << i;
}

// Per these cases, numbering starts at 2 and passes over any name that is a source or already
// taken. An ended row keeps its name and pushes pending rows off it. A path spelt with ./ and ..
// still matches its source, while the numbered result keeps the given spelling.
INSTANTIATE_TEST_SUITE_P(
    Lists, DistinctDestinationsTest,
    ::testing::Values(
        ListCase{"TwoRecordingsWithOneTitle",
                 {{"cam1.264", "cam1.avi"}, {"cam1.mp4", "cam1.avi"}},
                 {"cam1.avi", "cam1 (2).avi"}},
        ListCase{"ThreeWithOneTitleIntoAnotherFolder",
                 {{"a/cam1.264", "out/cam1.avi"}, {"b/cam1.264", "out/cam1.avi"}, {"c/cam1.dav", "out/cam1.avi"}},
                 {"out/cam1.avi", "out/cam1 (2).avi", "out/cam1 (3).avi"}},
        ListCase{"ARecordingNamedLikeAnotherOutput",
                 {{"cam1.264", "cam1.avi"}, {"cam1.avi", "cam1.avi.avi"}},
                 {"cam1 (2).avi", "cam1.avi.avi"}},
        ListCase{"ANumberedNameThatIsASourceIsPassedOver",
                 {{"cam1.264", "cam1.avi"}, {"cam1.mp4", "cam1.avi"}, {"cam1 (2).avi", "cam1 (2).avi.avi"}},
                 {"cam1.avi", "cam1 (3).avi", "cam1 (2).avi.avi"}},
        ListCase{"ThePathSpeltDifferently", {{"x.264", "./sub/../x.264"}}, {"./sub/../x (2).264"}},
        ListCase{"AnEndedRowKeepsItsFile",
                 {{"a.264", "a.avi"}, {"a.dav", "a.avi", kJobDone}},
                 {"a (2).avi", "a.avi"}},
        ListCase{"DistinctNamesStayAsTheyAre",
                 {{"a.264", "a.avi"}, {"b.264", "b.avi"}, {"c", "c.avi"}},
                 {"a.avi", "b.avi", "c.avi"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The hard link makes rec.avi the same file as rec.264, so only an inode comparison reveals the
// clash. The destination then gets the number 2.
TEST(DistinctDestinations, ADestinationThatIsASourceByInodeIsNeverWritten) {
  testsupport::TempDir dir{"trelvix-distinct"};
  const std::string source = dir.Write("rec.264", "a recording");
  ASSERT_EQ(::link(source.c_str(), (dir / "rec.avi").c_str()), 0);  // the same file under a second name
  std::vector<ConversionJob> jobs(1);
  jobs[0].sourcePath = source;
  jobs[0].destPath = dir / "rec.avi";
  EXPECT_EQ(GiveDistinctDestinations(jobs), std::vector<size_t>{0});
  EXPECT_EQ(jobs[0].destPath, dir / "rec (2).avi");
}

// The number goes before the last extension of the file name only. x.avi.avi keeps x.avi as its
// stem, and a dot in a folder name is not taken for an extension.
TEST(DistinctDestinations, NumberedNames) {
  EXPECT_EQ(NumberedDestination("/d/cam1.avi", 2), "/d/cam1 (2).avi");
  EXPECT_EQ(NumberedDestination("/d/x.avi.avi", 3), "/d/x.avi (3).avi");
  EXPECT_EQ(NumberedDestination("/d.e/noext", 2), "/d.e/noext (2)");
}

}  // namespace
