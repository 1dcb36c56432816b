// The job list: rows taken in order, the destination policy, Start with nothing left to run,
// distinct destinations, and deleting a source only after its own output was completed without
// losses; damage reports and sources that change during their conversion.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "converter/config/OutputNames.h"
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


TEST_F(JobListTest, TwoRecordingsWithOneTitleKeepBothOutputsAndGoOnlyAfterTheirOwn) {
  list.Options().deleteSource = true;
  const std::string first = Recording("cam1.264", 12);
  const std::string second = Recording("cam1.mp4", 20);
  const std::string shared = folder.File("cam1.avi");
  list.Jobs() = {Job(first, shared), Job(second, shared)};

  list.StartAll();
  ASSERT_TRUE(RunToEnd());

  ASSERT_EQ(notifier.destinationChanges.size(), 1u);
  EXPECT_EQ(notifier.destinationChanges[0],
            std::make_pair(size_t(1), shared + " -> " + folder.File("cam1 (2).avi")));
  const auto& jobs = list.Jobs();
  EXPECT_EQ(jobs[0].destPath, shared);
  EXPECT_EQ(jobs[1].destPath, folder.File("cam1 (2).avi"));
  const int frames[] = {12, 20};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(jobs[i].status, kJobDone) << i;
    EXPECT_FALSE(Exists(jobs[i].sourcePath)) << i;
    const testsupport::VideoFacts avi = ProbeVideo(jobs[i].destPath);
    EXPECT_TRUE(avi.ok) << avi.errors;
    EXPECT_EQ(avi.frames, frames[i]) << i;
  }
}

TEST_F(JobListTest, ARecordingNamedLikeAnotherOutputIsConvertedNotOverwritten) {
  const std::string named = Recording("cam1.avi", 20);  // a recording, whatever its name says
  const std::string original = testsupport::ReadText(named);
  list.Jobs() = {Job(Recording("cam1.264", 12), folder.File("cam1.avi")), Job(named, named + ".avi")};

  list.StartAll();
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(testsupport::ReadText(named), original);
  EXPECT_EQ(list.Jobs()[0].destPath, folder.File("cam1 (2).avi"));
  const testsupport::VideoFacts first = ProbeVideo(folder.File("cam1 (2).avi"));
  EXPECT_TRUE(first.ok) << first.errors;
  EXPECT_EQ(first.frames, 12);
  const testsupport::VideoFacts second = ProbeVideo(named + ".avi");
  EXPECT_TRUE(second.ok) << second.errors;
  EXPECT_EQ(second.frames, 20);
}

TEST_F(JobListTest, ADamageReportIsKeptOnTheJobAndKeepsItsSource) {
  list.Options().deleteSource = true;
  const std::string damaged = Recording("damaged.264", 12);
  const std::string clean = Recording("clean.264", 12);
  list.Jobs() = {Job(damaged), Job(clean)};
  damageReports[0] = intptr_t((uint64_t(3) << 32) | 20);  // 20 KB skipped from 3 KB on

  list.StartAll();
  ASSERT_TRUE(RunToEnd());

  const auto& jobs = list.Jobs();
  EXPECT_EQ(notifier.StatusesOf(0), kConvertedDone);
  EXPECT_EQ(jobs[0].losses.skippedKB, 20u);
  EXPECT_EQ(jobs[0].losses.firstSkippedOffset, 3u * 1024);
  EXPECT_TRUE(Exists(damaged));
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  EXPECT_FALSE(jobs[1].losses.Any());
  EXPECT_FALSE(Exists(clean));
  for (const ConversionJob& job : jobs) {
    const testsupport::VideoFacts avi = ProbeVideo(job.destPath);
    EXPECT_TRUE(avi.ok) << avi.errors;
    EXPECT_EQ(avi.frames, 12);
  }
}

// A recorder's copy tool truncates or replaces the source while it converts.
enum class SourceChange { Truncated, Replaced };

class SourceChangeTest : public RunnerTest, public ::testing::WithParamInterface<SourceChange> {};

TEST_P(SourceChangeTest, FailsTheJobAndKeepsTheSource) {
  list.Options().deleteSource = true;
  runner.Options().framePause = 5;  // long enough to change the file in the middle
  const std::string source = Recording("growing.264", 150);
  list.Jobs() = {Job(source)};

  list.StartAll();
  ASSERT_TRUE(runner.Converting());
  ASSERT_TRUE(loop.RunUntil([] { return ProcessEngine().FramesWritten() >= 5; }, 60s));
  if (GetParam() == SourceChange::Truncated) {
    std::filesystem::resize_file(source, std::filesystem::file_size(source) / 3);
  } else {
    const std::string copy = Recording("copy.264", 150);
    std::filesystem::rename(copy, source);
  }
  ASSERT_TRUE(RunToEnd());

  const ConversionJob& job = list.Jobs()[0];
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_NE(job.failure.find("changed during the conversion"), std::string::npos) << job.failure;
  EXPECT_NE(job.failure.find(GetParam() == SourceChange::Truncated ? "shrank" : "replaced"), std::string::npos)
      << job.failure;
  EXPECT_TRUE(Exists(source));
  // What was read before stays a playable file, never under the final name.
  EXPECT_FALSE(Exists(job.destPath));
  const testsupport::VideoFacts avi = ProbeVideo(PartialOutputPath(job.destPath));
  EXPECT_TRUE(avi.ok) << avi.errors;
  EXPECT_GE(avi.frames, 5);
}

INSTANTIATE_TEST_SUITE_P(Changes, SourceChangeTest, ::testing::Values(SourceChange::Truncated, SourceChange::Replaced));
