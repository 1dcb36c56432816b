// Where a job writes: a hidden file beside its destination that takes the
// destination's name only when the job is Done, so that an existing output
// stays as it was while the job runs and when it fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/runner/RunnerFixture.h"

using namespace trelvix;
using namespace runnertest;
using namespace std::chrono_literals;
using testsupport::Exists;
using testsupport::ProbeVideo;
using testsupport::ReadText;

namespace {

class WorkingFileTest : public RunnerTest {
 protected:
  // The files in the test folder whose names start with `prefix`.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
    return found;
  }
};

TEST_F(WorkingFileTest, TheOutputTakesItsNameOnlyWhenDone) {
  runner.Options().framePause = 5;
  const std::string destination = folder.Write("cam1.avi", "an earlier output");
  list.Jobs() = {Job(Recording("cam1.264", 60), destination)};

  list.StartAll();
  ASSERT_TRUE(runner.Converting());
  ASSERT_TRUE(loop.RunUntil([] { return ProcessEngine().FramesWritten() >= 3; }, 60s));
  EXPECT_EQ(ReadText(destination), "an earlier output");
  EXPECT_EQ(FilesStartingWith(".cam1.avi.trelvix-").size(), 1u);

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), kConvertedDone);
  const testsupport::VideoFacts avi = ProbeVideo(destination);
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 60);
  EXPECT_TRUE(FilesStartingWith(".").empty());
}

TEST_F(WorkingFileTest, AFailedJobLeavesTheExistingOutputAsItWas) {
  const std::string destination = folder.Write("blank.avi", "an earlier output");
  list.Jobs() = {Job(BlankRecording("blank.264"), destination)};

  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(list.Jobs()[0].status, kJobFailed);
  EXPECT_EQ(ReadText(destination), "an earlier output");
  EXPECT_TRUE(FilesStartingWith(".").empty());
  EXPECT_FALSE(Exists(folder.File("blank.partial.avi")));
}

TEST_F(WorkingFileTest, ADestinationFolderThatCannotBeWrittenFailsTheStart) {
  list.Jobs() = {Job(Recording("cam1.264"), folder.File("missing/cam1.avi"))};
  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(list.Jobs()[0].status, kJobFailed);
  EXPECT_TRUE(notifier.Showed(texts::kCannotCreateAvi));
  EXPECT_NE(list.Jobs()[0].failure.find("No such file or directory"), std::string::npos) << list.Jobs()[0].failure;
}

}  // namespace
