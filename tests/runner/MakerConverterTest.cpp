// The runner's path for the maker's AVI converter (kind TK, variant T7) over its stand-in: progress as per cent, the end, a stop mid-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/engine/ConversionRunner.h"
#include "platform/MessageLoop.h"
#include "testing/support/MediaProbe.h"
#include "testing/support/ScopedEnv.h"
#include "testing/support/TempDir.h"
#include "tools/samplegen/MakerRecordings.h"

namespace trelvix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps, in arrival order, everything the runner reports during a conversion, so the tests can
// check the sequence afterwards rather than only the last value.
class ProgressNotifier : public Notifier {
 public:
  // Only the text id is kept, and every box is answered Ok.
  MessageAnswer ShowTextMessage(int text, int, MessageStyle, const std::string&) override {
    texts.push_back(text);
    return MessageAnswer::Ok;
  }
  void JobStatusChanged(size_t, int32_t status) override { statuses.push_back(status); }
  // The tests read the last two entries as the end's 200 and the reset to 0, and read the earlier
  // ones as the library's doubled progress.
  void ProgressChanged(int position) override { positions.push_back(position); }

  std::vector<int> texts;
  std::vector<int32_t> statuses;
  std::vector<int> positions;
};

class MakerConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every dispatched message is passed to the runner, so the library's posted messages reach it
    // only while a test pumps the loop with RunUntil.
    loop.SetHandler([this](const platform::Message& m) -> intptr_t {
      runner.HandleMessage(m);
      return 0;
    });
    // The same headless window is given for both windows the runner takes.
    runner.SetWindows(loop.Window(), loop.Window());
  }

  // The recording is written as cam.trk, and its recognition is checked before the job is made.
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  ConversionJob Job(int frames) {
    samplegen::MakerRecordingOptions o;
    o.layout = samplegen::MakerLayout::TkT7;
    o.frames = frames;
    o.width = 176;
    o.height = 144;
    const std::string source = folder.File("cam.trk");
    EXPECT_TRUE(samplegen::WriteMakerRecording(o, source).ok());
    SourceInfo info;
    EXPECT_EQ(RecogniseSource(source, info), kRecognised);
    EXPECT_EQ(BackendCodeText(info.kind) + ":" + BackendCodeText(info.variant), "TK:T7");
    return MakeConversionJob(source, source + ".avi", info, true, outputsize::kOriginal, 0, 0);
  }

  // Only names are collected, and directory_iterator gives no fixed order, so the tests compare a
  // count or a single-name list.
  std::vector<std::string> FolderFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.Path())) names.push_back(e.path().filename().string());
    return names;
  }

  // This member is declared first so the variable is set before the other members are built, and
  // it is destroyed last, after them.
  testsupport::ScopedEnv path{"TRELVIX_LIBRARY_PATH", std::string(STANDIN_LIBRARY_DIR)};
  testsupport::TempDir folder{"trelvix-maker-converter"};
  platform::MessageLoop loop;
  PlayerBackend backend;
  ProgressNotifier notifier;
  // The runner is declared after the backend and notifier it is given, so both are built before it
  // and outlive it.
  ConversionRunner runner{backend, notifier};
};

TEST_F(MakerConversion, ProgressReachesTheRunnerAsPerCentAndTheEndMakesTheJobDone) {
  // 40 pictures at this setting are meant to give the progress check below at least two positions
  // strictly between 0 and 100.
  testsupport::ScopedEnv rest("STANDIN_TKL_PICTURE_MS", std::string("10"));
  ConversionJob job = Job(40);
  // The job is passed by reference, so the runner updates job.status in place, and on failure
  // job.failure carries the reason.
  ASSERT_TRUE(runner.StartJob(job, 0)) << job.failure;
  EXPECT_EQ(notifier.texts, std::vector<int>{texts::kConverterNotice});
  // The predicate is polled for at most 60 s, and the status changes only while the handler is
  // dispatching messages.
  ASSERT_TRUE(loop.RunUntil([&] { return job.status != kJobConverting; }, 60s));
  EXPECT_EQ(job.status, kJobDone) << job.failure;

  // Doubled into the runner's 0..200: what the library gives up to its end
  // (50, so position 100), then the end's 200 and the reset to 0.
  const std::vector<int>& p = notifier.positions;
  // The minimum of four is at least two progress positions, then the end's 200, then the reset to
  // 0.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[p.size() - 2], 200);
  EXPECT_EQ(p.back(), 0);
  int between = 0;
  // The last two entries are left out. Each earlier position must be even, because it is doubled
  // (a library 25 per cent gives 50), must be at most 100, and must not fall below the one before.
  for (size_t i = 0; i + 2 < p.size(); ++i) {
    EXPECT_EQ(p[i] % 2, 0) << p[i];
    EXPECT_LE(p[i], 100);
    if (i > 0) {
      EXPECT_GE(p[i], p[i - 1]);
    }
    // Only positions strictly inside 0..100 count as progress on the way.
    if (p[i] > 0 && p[i] < 100) ++between;
  }
  EXPECT_GE(between, 2) << "no progress on the way";

  const testsupport::VideoFacts avi = testsupport::ProbeVideo(job.destPath);
  ASSERT_TRUE(avi.ok) << avi.errors;
  EXPECT_EQ(avi.frames, 40);
  // Two files means no working file is left beside the recording and its AVI.
  EXPECT_EQ(FolderFiles().size(), 2u) << "the recording and its AVI file only";
}

TEST_F(MakerConversion, StopMidWayLeavesNoFileReportedAsDone) {
  // At 40 ms for each of 60 pictures, there is time to stop the job after its first progress and
  // before its end.
  testsupport::ScopedEnv rest("STANDIN_TKL_PICTURE_MS", std::string("40"));
  ConversionJob job = Job(60);
  ASSERT_TRUE(runner.StartJob(job, 0)) << job.failure;
  // The wait is for the first position above 0, so the stop lands after the conversion has
  // actually moved.
  ASSERT_TRUE(loop.RunUntil([&] { return !notifier.positions.empty() && notifier.positions.back() > 0; }, 60s));
  // The checks right after StopCurrent run without pumping the loop, so the stop must take effect
  // within the call itself.
  runner.StopCurrent();
  EXPECT_FALSE(runner.Converting());
  EXPECT_EQ(job.status, kJobStopped);
  // Whatever the library still posts ends nothing.
  loop.RunUntil([] { return false; }, 300ms);
  EXPECT_EQ(job.status, kJobStopped);
  for (int32_t s : notifier.statuses) EXPECT_NE(s, kJobDone);
  EXPECT_EQ(FolderFiles(), std::vector<std::string>{"cam.trk"});

  // Started again, it converts to the end.
  testsupport::ScopedEnv quick("STANDIN_TKL_PICTURE_MS", std::string("0"));
  // The same job object, now Stopped, is started a second time.
  ASSERT_TRUE(runner.StartJob(job, 0)) << job.failure;
  ASSERT_TRUE(loop.RunUntil([&] { return job.status != kJobConverting; }, 60s));
  EXPECT_EQ(job.status, kJobDone) << job.failure;
  EXPECT_TRUE(testsupport::ProbeVideo(job.destPath).ok);
}

}  // namespace
}  // namespace trelvix
