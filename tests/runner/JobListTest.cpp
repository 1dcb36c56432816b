// The job list: rows taken in order, the destination policy, Start with nothing
// left to run, and deleting a source only after its job ended Done.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "tests/runner/RunnerFixture.h"

using namespace trelvix;
using namespace runnertest;
using namespace std::chrono_literals;
using testsupport::Exists;
using testsupport::ProbeVideo;

using JobListTest = RunnerTest;

namespace {

// Writes beyond `bytes` fail with EFBIG (SIGXFSZ ignored) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace

// A list with a job that converts, one whose destination exists, one that
// cannot be opened and another that converts; per "On Destination Exist".
class DestinationPolicyTest : public RunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(DestinationPolicyTest, ListRunsEveryRowInTurn) {
  const int policy = GetParam();
  list.Options().onDestinationExist = policy;
  const std::string existing = folder.Write("exists.avi", "an earlier file");
  list.Jobs() = {Job(Recording("a.264")), Job(Recording("b.264"), existing), UnreadableJob(),
                   Job(Recording("c.264", 20))};

  list.StartAll();
  ASSERT_TRUE(RunToEnd());

  const auto& jobs = list.Jobs();
  EXPECT_EQ(notifier.StatusesOf(0), kConvertedDone);
  if (policy == 1) {
    EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
    EXPECT_TRUE(ProbeVideo(existing).ok);
  } else {  // 0, and 2 written by a batch file's "Rename", skip
    EXPECT_EQ(notifier.StatusesOf(1), std::vector<int32_t>{kJobSkipped});
    EXPECT_EQ(testsupport::ReadText(existing), "an earlier file");
  }
  EXPECT_EQ(notifier.StatusesOf(2), std::vector<int32_t>{kJobFailed});
  EXPECT_EQ(jobs[2].status, kJobFailed);
  ASSERT_EQ(notifier.failures.size(), 1u);
  EXPECT_EQ(notifier.failures[0].first, 2u);
  EXPECT_NE(notifier.failures[0].second.find("cannot open"), std::string::npos) << notifier.failures[0].second;
  EXPECT_FALSE(Exists(jobs[2].destPath));
  EXPECT_EQ(notifier.StatusesOf(3), kConvertedDone);

  // Boxes: the failed open (text 49, error caption), then the end of the list.
  ASSERT_EQ(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kCannotOpenSource);
  EXPECT_EQ(notifier.boxes[0].caption, texts::kCaptionError);
  EXPECT_EQ(notifier.boxes[1].text, texts::kAllProcessed);
  EXPECT_EQ(notifier.boxes[1].caption, texts::kCaptionInformation);
  EXPECT_FALSE(runner.Converting());

  for (size_t i : {size_t(0), size_t(3)}) {
    const testsupport::VideoFacts avi = ProbeVideo(jobs[i].destPath);
    EXPECT_TRUE(avi.ok) << avi.errors;
    EXPECT_EQ(avi.codec, "msmpeg4v2");
    EXPECT_EQ(avi.width, 176);
    EXPECT_EQ(avi.height, 144);
    EXPECT_EQ(avi.frames, i == 0 ? 12 : 20);
  }
}

INSTANTIATE_TEST_SUITE_P(OnDestinationExist, DestinationPolicyTest, ::testing::Values(0, 1, 2));

TEST_F(JobListTest, StartWithNothingToRunShowsItsBoxAtOnce) {
  list.StartAll();
  ASSERT_EQ(notifier.boxes.size(), 1u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kListEmpty);

  notifier.boxes.clear();
  list.Jobs() = {Job(Recording("a.264")), Job(Recording("b.264")), Job(Recording("c.264"))};
  list.Jobs()[0].status = kJobDone;
  list.Jobs()[1].status = kJobFailed;
  list.Jobs()[2].status = kJobSkipped;
  list.StartAll();
  ASSERT_EQ(notifier.boxes.size(), 1u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kAllProcessed);
  EXPECT_TRUE(notifier.statuses.empty());
  EXPECT_FALSE(runner.Converting());
}

TEST_F(JobListTest, DeleteSourceDeletesOnlyAfterDone) {
  list.Options().deleteSource = true;
  const std::string good = Recording("good.264");
  const std::string blank = BlankRecording("blank.264");
  const std::string full = Recording("full.264", 400);
  // A destination that is a device is never written nor replaced.
  const std::string device = Recording("device.264");
  const std::string fullDevice = folder.File("full.avi");
  std::filesystem::create_symlink("/dev/full", fullDevice);
  list.Jobs() = {Job(good), Job(blank), Job(full), Job(device, fullDevice)};

  {
    // As on a full disk: writes beyond 128 KiB fail, which only the long
    // recording's output reaches.
    const FileSizeLimit limit(128 * 1024);
    list.StartAll();
    ASSERT_TRUE(RunToEnd());
  }

  const auto& jobs = list.Jobs();
  EXPECT_EQ(jobs[0].status, kJobDone);
  EXPECT_FALSE(Exists(good));
  const testsupport::VideoFacts avi = ProbeVideo(jobs[0].destPath);
  EXPECT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 12);

  // Played through without a picture: not Done, nothing left behind.
  EXPECT_EQ(notifier.StatusesOf(1), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_NE(jobs[1].failure.find("no picture"), std::string::npos) << jobs[1].failure;
  EXPECT_TRUE(Exists(blank));
  EXPECT_FALSE(Exists(jobs[1].destPath));

  // Every picture written, but the file could not be completed.
  EXPECT_EQ(notifier.StatusesOf(2), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_NE(jobs[2].failure.find("could not be completed"), std::string::npos) << jobs[2].failure;
  EXPECT_TRUE(Exists(full));
  EXPECT_FALSE(Exists(jobs[2].destPath));

  EXPECT_EQ(notifier.StatusesOf(3), (std::vector<int32_t>{kJobFailed}));
  EXPECT_NE(jobs[3].failure.find("not a regular file"), std::string::npos) << jobs[3].failure;
  EXPECT_TRUE(Exists(device));
  EXPECT_TRUE(std::filesystem::is_symlink(fullDevice));  // a link to a device is never removed

  ASSERT_EQ(notifier.failures.size(), 3u);
  EXPECT_EQ(notifier.failures[0].first, 1u);
  EXPECT_EQ(notifier.failures[1].first, 2u);
  EXPECT_EQ(notifier.failures[2].first, 3u);
}

