// The runner over the real libQuorbel.so, the real engine and a headless
// message loop standing in for its window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/engine/ConversionRunner.h"
#include "platform/MessageLoop.h"
#include "testing/support/Files.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/RecordingWriter.h"

using namespace trelvix;
using namespace std::chrono_literals;
using testsupport::Exists;
using testsupport::ProbeVideo;

namespace {

struct Box {
  int text;
  int caption;
  MessageStyle style;
  std::string detail;
};

// Everything the runner shows, in order.
class RecordingNotifier : public Notifier {
 public:
  MessageAnswer ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) override {
    boxes.push_back({text, caption, style, detail});
    return style == MessageStyle::Question ? answer : MessageAnswer::Ok;
  }
  void JobFailed(size_t index, const ConversionJob& job) override { failures.emplace_back(index, job.failure); }
  void JobStatusChanged(size_t index, int32_t status) override { statuses.emplace_back(index, status); }

  std::vector<int32_t> StatusesOf(size_t index) const {
    std::vector<int32_t> list;
    for (const auto& [i, s] : statuses)
      if (i == index) list.push_back(s);
    return list;
  }
  bool Showed(int text) const {
    for (const Box& b : boxes)
      if (b.text == text) return true;
    return false;
  }

  MessageAnswer answer = MessageAnswer::No;
  std::vector<Box> boxes;
  std::vector<std::pair<size_t, std::string>> failures;
  std::vector<std::pair<size_t, int32_t>> statuses;
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.SetHandler([this](const platform::Message& m) -> intptr_t {
      if (m.id == WM_CLOSE)
        ++closes;
      else
        runner.HandleMessage(m);
      return 0;
    });
    runner.SetWindows(loop.Window(), loop.Window());
    runner.Options().framePause = 0;
  }

  // A FormatId 1 recording of `frames` small pictures.
  std::string Recording(const std::string& name, int frames = 12) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    const std::string path = folder.File(name);
    const samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    return path;
  }

  // A recording whose frames hold only zero bytes: it opens and plays, but
  // no picture decodes.
  std::string BlankRecording(const std::string& name) {
    samplegen::RecordingOptions o;
    o.formatId = 1;
    o.frames = 6;
    o.width = 176;
    o.height = 144;
    const std::string path = folder.File(name);
    const samplegen::WrittenRecording r = samplegen::WriteRecording(o, path);
    EXPECT_TRUE(r.ok()) << r.error;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    for (const samplegen::WrittenFrame& frame : r.index) {
      std::vector<char> zeros(frame.size, 0);
      std::fseek(f, long(frame.offset), SEEK_SET);
      std::fwrite(zeros.data(), 1, zeros.size(), f);
    }
    std::fclose(f);
    return path;
  }

  ConversionJob Job(const std::string& source, const std::string& destination = "") {
    SourceInfo info;
    EXPECT_EQ(RecogniseSource(source, info), kRecognised) << source;
    return MakeConversionJob(source, destination.empty() ? source + ".avi" : destination, info, 1, 0, 0, 0);
  }

  // A job of the in-house kind for a file that is no recording at all.
  ConversionJob UnreadableJob() {
    const std::string path = folder.Write("junk.264", std::string(4096, 'x'));
    ConversionJob job;
    job.sourcePath = path;
    job.destPath = path + ".avi";
    job.kind = kKindQZ;
    return job;
  }

  // Dispatches until the list has run out (text 54) or the window was asked to close.
  bool RunToEnd() {
    return loop.RunUntil([&] { return notifier.Showed(texts::kAllProcessed) || closes > 0; }, 120s);
  }

  testsupport::TempDir folder{"trelvix-runner"};
  platform::MessageLoop loop;
  PlayerBackend backend;
  RecordingNotifier notifier;
  int closes = 0;
  ConversionRunner runner{backend, notifier};
};

const std::vector<int32_t> kConvertedDone{kJobConverting, kJobDone};

}  // namespace

// A list with a job that converts, one whose destination exists, one that
// cannot be opened and another that converts; per "On Destination Exist".
class DestinationPolicyTest : public RunnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(DestinationPolicyTest, ListRunsEveryRowInTurn) {
  const int policy = GetParam();
  runner.Options().onDestinationExist = policy;
  const std::string existing = folder.Write("exists.avi", "an earlier file");
  runner.Jobs() = {Job(Recording("a.264")), Job(Recording("b.264"), existing), UnreadableJob(),
                   Job(Recording("c.264", 20))};

  runner.StartAll();
  ASSERT_TRUE(RunToEnd());

  const auto& jobs = runner.Jobs();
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

TEST_F(RunnerTest, StartWithNothingToRunShowsItsBoxAtOnce) {
  runner.StartAll();
  ASSERT_EQ(notifier.boxes.size(), 1u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kListEmpty);

  notifier.boxes.clear();
  runner.Jobs() = {Job(Recording("a.264")), Job(Recording("b.264")), Job(Recording("c.264"))};
  runner.Jobs()[0].status = kJobDone;
  runner.Jobs()[1].status = kJobFailed;
  runner.Jobs()[2].status = kJobSkipped;
  runner.StartAll();
  ASSERT_EQ(notifier.boxes.size(), 1u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kAllProcessed);
  EXPECT_TRUE(notifier.statuses.empty());
  EXPECT_FALSE(runner.Converting());
}

TEST_F(RunnerTest, DeleteSourceDeletesOnlyAfterDone) {
  runner.Options().deleteSource = 1;
  const std::string good = Recording("good.264");
  const std::string blank = BlankRecording("blank.264");
  const std::string full = Recording("full.264");
  // A destination on a device that takes nothing: the file cannot be completed.
  const std::string fullDevice = folder.File("full.avi");
  std::filesystem::create_symlink("/dev/full", fullDevice);
  runner.Jobs() = {Job(good), Job(blank), Job(full, fullDevice)};

  runner.StartAll();
  ASSERT_TRUE(RunToEnd());

  const auto& jobs = runner.Jobs();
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
  EXPECT_TRUE(Exists(fullDevice));  // a link to a device is never removed

  ASSERT_EQ(notifier.failures.size(), 2u);
  EXPECT_EQ(notifier.failures[0].first, 1u);
  EXPECT_EQ(notifier.failures[1].first, 2u);
}

TEST_F(RunnerTest, StopAsksThenStopsAndTheNextStartResumes) {
  runner.Options().deleteSource = 1;
  runner.Options().framePause = 5;  // long enough to stop in the middle
  const std::string source = Recording("long.264", 150);
  runner.Jobs() = {Job(source)};

  runner.StartAll();
  ASSERT_TRUE(runner.Converting());
  ASSERT_TRUE(loop.RunUntil([] { return ProcessEngine().framesWritten.load() >= 5; }, 60s));

  runner.ConfirmAndStop();  // answered No
  EXPECT_TRUE(runner.Converting());
  notifier.answer = MessageAnswer::Yes;
  runner.ConfirmAndStop();
  ASSERT_EQ(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[1].text, texts::kConfirmStop);
  EXPECT_EQ(notifier.boxes[1].caption, texts::kCaptionQuestion);
  EXPECT_EQ(notifier.boxes[1].style, MessageStyle::Question);
  EXPECT_FALSE(runner.Converting());
  EXPECT_EQ(runner.Jobs()[0].status, kJobStopped);
  EXPECT_TRUE(Exists(source));
  const testsupport::VideoFacts stopped = ProbeVideo(runner.Jobs()[0].destPath);
  EXPECT_TRUE(stopped.ok) << stopped.errors;
  EXPECT_GE(stopped.frames, 5);
  EXPECT_LT(stopped.frames, 150);
  // Nothing else starts by itself.
  loop.RunUntil([] { return false; }, 200ms);
  EXPECT_FALSE(runner.Converting());

  runner.Options().framePause = 0;
  runner.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobStopped, kJobConverting, kJobDone}));
  EXPECT_FALSE(Exists(source));
  const testsupport::VideoFacts done = ProbeVideo(runner.Jobs()[0].destPath);
  EXPECT_TRUE(done.ok) << done.errors;
  EXPECT_EQ(done.frames, 150);
}

TEST_F(RunnerTest, ModifyDestinationFileTimeCopiesTheSourceTime) {
  runner.Options().modifyDestinationFileTime = 1;
  const std::string source = Recording("old.264");
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(source, then);
  runner.Jobs() = {Job(source)};

  runner.StartAll();
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(runner.Jobs()[0].status, kJobDone);
  EXPECT_EQ(std::filesystem::last_write_time(runner.Jobs()[0].destPath), then);
  EXPECT_TRUE(ProbeVideo(runner.Jobs()[0].destPath).ok);

  // Without the setting the output keeps the time it was written at.
  runner.Options().modifyDestinationFileTime = 0;
  runner.Jobs() = {Job(source, folder.File("new.avi"))};
  notifier.boxes.clear();
  runner.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_GT(std::filesystem::last_write_time(folder.File("new.avi")), then + std::chrono::hours(24 * 399));
  EXPECT_TRUE(ProbeVideo(folder.File("new.avi")).ok);
}

TEST_F(RunnerTest, DuplicateEndMessagesAlreadyQueuedAreDiscarded) {
  // The second job takes longer than its start's waits, so that an end
  // message handled while it converts would cut it short.
  runner.Jobs() = {Job(Recording("first.264")), Job(Recording("second.264", 100))};
  runner.Options().framePause = 4;
  runner.StartAll();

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
  const testsupport::VideoFacts second = ProbeVideo(runner.Jobs()[1].destPath);
  EXPECT_TRUE(second.ok) << second.errors;
  EXPECT_EQ(second.frames, 100);  // not ended early by a stale end message
}

TEST_F(RunnerTest, IntakeFailureFailsTheJobAndTheNextOneRuns) {
  runner.Options().framePause = 3;
  runner.Jobs() = {Job(Recording("first.264", 60)), Job(Recording("second.264"))};
  runner.StartAll();
  ASSERT_TRUE(runner.Converting());
  // As the intake reports a compressor that refused the first picture.
  platform::PostMessage(loop.Window(), WM_CONVERT_STATUS, 0, CONVERT_VIDEO_FAILED);

  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_NE(runner.Jobs()[0].failure.find("compressor"), std::string::npos) << runner.Jobs()[0].failure;
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  ASSERT_GE(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kVideoFailed);
  EXPECT_EQ(notifier.boxes[0].caption, texts::kCaptionError);
  EXPECT_TRUE(ProbeVideo(runner.Jobs()[1].destPath).ok);
  if (Exists(runner.Jobs()[0].destPath)) {
    EXPECT_TRUE(ProbeVideo(runner.Jobs()[0].destPath).ok);
  }
}

TEST_F(RunnerTest, KindsWithoutALibraryFailLikeAFailedOpen) {
  ConversionJob job = Job(Recording("maker.264"));
  job.kind = kKindHK;
  runner.Jobs() = {job};
  runner.StartAll();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(runner.Jobs()[0].status, kJobFailed);
  EXPECT_NE(runner.Jobs()[0].failure.find("HK"), std::string::npos) << runner.Jobs()[0].failure;
  ASSERT_EQ(notifier.boxes.size(), 2u);
  EXPECT_EQ(notifier.boxes[0].text, texts::kCannotOpenSource);
}

TEST_F(RunnerTest, SingleFileModeConvertsAndClosesWithoutBoxes) {
  const std::string source = Recording("one.264");
  runner.Options().deleteSource = 1;  // not applied in this mode
  runner.RunCommandLineJob(Job(source, folder.File("one.avi")));
  ASSERT_TRUE(loop.RunUntil([&] { return closes > 0; }, 60s));
  EXPECT_EQ(runner.Jobs()[0].status, kJobDone);
  EXPECT_TRUE(Exists(source));
  EXPECT_TRUE(ProbeVideo(folder.File("one.avi")).ok);

  runner.RunCommandLineJob(UnreadableJob());
  ASSERT_TRUE(loop.RunUntil([&] { return closes > 1; }, 60s));
  EXPECT_EQ(runner.Jobs()[0].status, kJobFailed);
  EXPECT_TRUE(notifier.boxes.empty());
  EXPECT_EQ(notifier.failures.size(), 1u);
}

// When no compressor takes the first picture, the job fails for that reason
// whichever thread the intake runs on, even when the library's end message
// comes before the intake has seen the picture.
class IntakeModeTest : public RunnerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override { ProcessEngine().config = EngineConfig{}; }
};

TEST_P(IntakeModeTest, NoCompressorFailsTheJobAndTheNextOneRuns) {
  runner.Options().intakeThread = GetParam();
  runner.Jobs() = {Job(Recording("first.264", 3)), Job(Recording("second.264"))};
  ProcessEngine().config.compressorOrder = {bytes::FourCC("NONE")};
  runner.StartAll();
  ASSERT_TRUE(loop.RunUntil([&] { return runner.Jobs()[0].status == kJobFailed; }, 60s));
  EXPECT_NE(runner.Jobs()[0].failure.find("compressor"), std::string::npos) << runner.Jobs()[0].failure;
  EXPECT_EQ(notifier.boxes.at(0).text, texts::kVideoFailed);
  EXPECT_FALSE(Exists(runner.Jobs()[0].destPath));

  ProcessEngine().config = EngineConfig{};
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(notifier.StatusesOf(0), (std::vector<int32_t>{kJobConverting, kJobFailed}));
  EXPECT_EQ(notifier.StatusesOf(1), kConvertedDone);
  const testsupport::VideoFacts avi = ProbeVideo(runner.Jobs()[1].destPath);
  EXPECT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 12);
}

INSTANTIATE_TEST_SUITE_P(IntakeThread, IntakeModeTest, ::testing::Bool());
