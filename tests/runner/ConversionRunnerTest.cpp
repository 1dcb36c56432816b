// One job at a time through the runner: stop and resume, file times, repeated
// end messages, intake failures, kinds without a library, single-file mode.
#include <gtest/gtest.h>

#include <chrono>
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

TEST_F(RunnerTest, StopAsksThenStopsAndTheNextStartResumes) {
  list.Options().deleteSource = true;
  runner.Options().framePause = 5;  // long enough to stop in the middle
  const std::string source = Recording("long.264", 150);
  list.Jobs() = {Job(source)};

  list.StartAll();
  ASSERT_TRUE(runner.Converting());
  ASSERT_TRUE(loop.RunUntil([] { return ProcessEngine().FramesWritten() >= 5; }, 60s));

  runner.ConfirmAndStop();  // answered No
  EXPECT_TRUE(runner.Converting());
  notifier.answer = MessageAnswer::Yes;
  runner.ConfirmAndStop();
  ASSERT_EQ(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[1].text, texts::kConfirmStop);
  EXPECT_EQ(notifier.boxes[1].caption, texts::kCaptionQuestion);
  EXPECT_EQ(notifier.boxes[1].style, MessageStyle::Question);
  EXPECT_FALSE(runner.Converting());
  EXPECT_EQ(list.Jobs()[0].status, kJobStopped);
  EXPECT_TRUE(Exists(source));
  // What was written is kept, complete, under the partial name only.
  const std::string partial = source + ".partial.avi";
  EXPECT_EQ(runner.KeptPartialPath(), partial);
  EXPECT_FALSE(Exists(list.Jobs()[0].destPath));
  const testsupport::VideoFacts stopped = ProbeVideo(partial);
  EXPECT_TRUE(stopped.ok) << stopped.errors;
  EXPECT_GE(stopped.frames, 5);
  EXPECT_LT(stopped.frames, 150);
  // Nothing else starts by itself.
  loop.RunUntil([] { return false; }, 200ms);
  EXPECT_FALSE(runner.Converting());

  runner.Options().framePause = 0;
  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobStopped, kJobConverting, kJobDone}));
  EXPECT_FALSE(Exists(source));
  EXPECT_FALSE(Exists(partial));  // replaced by the complete output
  const testsupport::VideoFacts done = ProbeVideo(list.Jobs()[0].destPath);
  EXPECT_TRUE(done.ok) << done.errors;
  EXPECT_EQ(done.frames, 150);
}

TEST_F(RunnerTest, ModifyDestinationFileTimeCopiesTheSourceTime) {
  runner.Options().modifyDestinationFileTime = true;
  const std::string source = Recording("old.264");
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(source, then);
  list.Jobs() = {Job(source)};

  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(list.Jobs()[0].status, kJobDone);
  EXPECT_EQ(std::filesystem::last_write_time(list.Jobs()[0].destPath), then);
  EXPECT_TRUE(ProbeVideo(list.Jobs()[0].destPath).ok);

  // Without the setting the output keeps the time it was written at.
  runner.Options().modifyDestinationFileTime = false;
  list.Jobs() = {Job(source, folder.File("new.avi"))};
  notifier.boxes.clear();
  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_GT(std::filesystem::last_write_time(folder.File("new.avi")), then + std::chrono::hours(24 * 399));
  EXPECT_TRUE(ProbeVideo(folder.File("new.avi")).ok);
}

TEST_F(RunnerTest, DuplicateEndMessagesAlreadyQueuedAreDiscarded) {
  // The second job takes longer than its start's waits, so that an end
  // message handled while it converts would cut it short.
  list.Jobs() = {Job(Recording("first.264")), Job(Recording("second.264", 100))};
  runner.Options().framePause = 4;
  list.StartAll();

  // Dispatch until the library's end of the first recording arrives; hold it
  // and queue it twice more, as libraries that repeat it do.
  std::optional<platform::Message> end;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!end && std::chrono::steady_clock::now() < deadline) {
    if (auto m = loop.GetMessage(100ms)) {
      if (m->id == WM_FILE_END)
        end = m;
      else
        runner.HandleMessage(*m);
    }
  }
  ASSERT_TRUE(end.has_value());
  platform::PostMessage(loop.Window(), WM_FILE_END, end->wParam, end->lParam);
  platform::PostMessage(loop.Window(), WM_FILE_END, end->wParam, end->lParam);
  runner.HandleMessage(*end);

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), kConvertedDone);
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  const testsupport::VideoFacts second = ProbeVideo(list.Jobs()[1].destPath);
  EXPECT_TRUE(second.ok) << second.errors;
  EXPECT_EQ(second.frames, 100);  // not ended early by a stale end message
}

struct IntakeFailure {
  const char* name;
  uint16_t code;
  const char* says;  // in the job's failure
  int text;          // of the error box
};

void PrintTo(const IntakeFailure& c, std::ostream* os) { *os << c.name; }

class IntakeFailures : public RunnerTest, public ::testing::WithParamInterface<IntakeFailure> {};

TEST_P(IntakeFailures, FailTheJobSayingWhyAndTheNextOneRuns) {
  runner.Options().framePause = 3;
  list.Jobs() = {Job(Recording("first.264", 60)), Job(Recording("second.264"))};
  list.StartAll();
  ASSERT_TRUE(runner.Converting());
  // As the intake reports a picture or a sound that could not be written.
  platform::PostMessage(loop.Window(), WM_CONVERT_STATUS, 0, GetParam().code);

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_NE(list.Jobs()[0].failure.find(GetParam().says), std::string::npos) << list.Jobs()[0].failure;
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  ASSERT_GE(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[0].text, GetParam().text);
  EXPECT_EQ(notifier.boxes[0].caption, texts::kCaptionError);
  EXPECT_TRUE(ProbeVideo(list.Jobs()[1].destPath).ok);
  EXPECT_FALSE(Exists(list.Jobs()[0].destPath));  // a failed job's file is removed
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IntakeFailures,
    ::testing::Values(IntakeFailure{"Video", CONVERT_VIDEO_FAILED, "compressor", texts::kVideoFailed},
                      IntakeFailure{"Audio", CONVERT_AUDIO_FAILED, "sound stream", texts::kAudioFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunnerTest, KindsWithoutALibraryFailLikeAFailedOpen) {
  ConversionJob job = Job(Recording("maker.264"));
  job.kind = TwoLetterCode("ZZ");  // no column has it
  list.Jobs() = {job};
  list.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(list.Jobs()[0].status, kJobFailed);
  EXPECT_NE(list.Jobs()[0].failure.find("ZZ"), std::string::npos) << list.Jobs()[0].failure;
  ASSERT_EQ(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kCannotOpenSource);
}

TEST_F(RunnerTest, SingleFileModeConvertsAndClosesWithoutBoxes) {
  const std::string source = Recording("one.264");
  list.Options().deleteSource = true;  // not applied in this mode
  ConversionJob one = Job(source, folder.File("one.avi"));
  runner.RunCommandLineJob(one);
  ASSERT_TRUE(loop.RunUntil([&] { return closes > 0; }, 60s));
  EXPECT_EQ(one.status, kJobDone);
  EXPECT_TRUE(Exists(source));
  EXPECT_TRUE(ProbeVideo(folder.File("one.avi")).ok);

  ConversionJob unreadable = UnreadableJob();
  runner.RunCommandLineJob(unreadable);
  ASSERT_TRUE(loop.RunUntil([&] { return closes > 1; }, 60s));
  EXPECT_EQ(unreadable.status, kJobFailed);
  EXPECT_TRUE(notifier.boxes.empty());
  EXPECT_EQ(notifier.failures.size(), 1u);
}

// When no compressor takes the first picture, the job fails for that reason
// whichever thread the intake runs on, even when the library's end message
// comes before the intake has seen the picture.
class IntakeModeTest : public RunnerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override { ProcessEngine().Config() = EngineConfig{}; }
};

TEST_P(IntakeModeTest, NoCompressorFailsTheJobAndTheNextOneRuns) {
  runner.Options().intakeThread = GetParam();
  list.Jobs() = {Job(Recording("first.264", 3)), Job(Recording("second.264"))};
  ProcessEngine().Config().compressorOrder = {bytes::FourCC("NONE")};
  list.StartAll();
  ASSERT_TRUE(loop.RunUntil([&] { return list.Jobs()[0].status == kJobFailed; }, 60s));
  EXPECT_NE(list.Jobs()[0].failure.find("compressor"), std::string::npos) << list.Jobs()[0].failure;
  EXPECT_EQ(notifier.boxes.at(0).text, texts::kVideoFailed);
  EXPECT_FALSE(Exists(list.Jobs()[0].destPath));

  ProcessEngine().Config() = EngineConfig{};
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  const testsupport::VideoFacts avi = ProbeVideo(list.Jobs()[1].destPath);
  EXPECT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 12);
}

INSTANTIATE_TEST_SUITE_P(IntakeThread, IntakeModeTest, ::testing::Bool());
