#include "converter/app/HeadlessRun.h"

#include <chrono>
#include <vector>

#include "converter/app/ConsoleNotifier.h"
#include "converter/app/InterruptWatch.h"
#include "converter/backends/InHouseProbe.h"
#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/BatchFile.h"
#include "converter/config/Destination.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/JobList.h"
#include "converter/engine/OptionsFromSettings.h"
#include "platform/MessageLoop.h"
#include "platform/vfw/Vfw.h"

namespace trelvix {
namespace {

using namespace std::chrono_literals;

// A job whose library delivers nothing for this long is given up.
constexpr auto kStallLimit = 60s;

// Wakes the loop when SIGINT or SIGTERM arrived (wParam the signal).
constexpr uint32_t WM_INTERRUPTED = 1460;

std::string RecognitionFailure(int result) {
  switch (result) {
    case kUnreadable:
      return "cannot read it as a recording (missing, unreadable, or 512 bytes or shorter)";
    case kUnsupportedLayout:
      return "this recorder layout (DBDK/IBDK) is not supported";
    default: {
      const std::string problem = InHouseLibraryProblem();
      return problem.empty() ? "not a recording this program recognises"
                             : "not recognised: the playback library " + problem;
    }
  }
}

// The hidden frame window: messages dispatched to the job list and the
// runner until one asks for WM_CLOSE.
class HeadlessFrame {
 public:
  HeadlessFrame()
      : runner_(backend_, notifier_), list_(runner_, notifier_), interrupts_(loop_.Window(), WM_INTERRUPTED) {
    vfw::AVIFileInit();
    runner_.SetWindows(loop_.Window(), loop_.Window());
    notifier_.SetJobs(&list_.Jobs());
  }
  ~HeadlessFrame() { vfw::AVIFileExit(); }

  ConversionRunner& Runner() { return runner_; }
  JobList& List() { return list_; }
  ConsoleNotifier& Console() { return notifier_; }
  // The signal that ended the run; 0 when it ran to its end.
  int InterruptedBy() const { return interruptedBy_; }

  void RunUntilClosed() {
    int32_t lastFrames = -1;
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
      if (const int signal = InterruptWatch::Signal()) {
        StopForInterrupt(signal);
        return;
      }
      if (auto m = loop_.GetMessage(500ms)) {
        if (m->id == WM_CLOSE) return;
        list_.HandleMessage(*m);
      }
      const auto now = std::chrono::steady_clock::now();
      const int32_t frames = ProcessEngine().FramesWritten();
      if (!runner_.Converting() || frames != lastFrames) {
        lastFrames = frames;
        lastChange = now;
      } else if (now - lastChange > kStallLimit) {
        runner_.AbandonCurrent("the playback library delivered nothing for 60 seconds");
        lastChange = now;
      }
    }
  }

 private:
  // Stops the job in progress, keeping what it wrote, and says so; no
  // further job starts.
  void StopForInterrupt(int signal) {
    interruptedBy_ = signal;
    if (!runner_.Converting()) {
      std::fprintf(stderr, "trelvix: interrupted; no conversion was in progress\n");
      return;
    }
    const ConversionJob& job = list_.Jobs()[list_.CurrentIndex()];
    runner_.StopCurrent();
    const int32_t pictures = ProcessEngine().FramesWritten();
    const int32_t total = ProcessEngine().FrameTotal();
    if (runner_.KeptPartialPath().empty()) {
      std::fprintf(stderr, "trelvix: interrupted: %s not converted, nothing kept\n", job.sourcePath.c_str());
      return;
    }
    std::string count = std::to_string(pictures);
    if (total > 0) count += " of " + std::to_string(total);
    std::fprintf(stderr, "trelvix: interrupted: %s kept as %s (%s pictures)\n", job.sourcePath.c_str(),
                 runner_.KeptPartialPath().c_str(), count.c_str());
  }

  platform::MessageLoop loop_;
  PlayerBackend backend_;
  ConsoleNotifier notifier_;
  ConversionRunner runner_;
  JobList list_;
  InterruptWatch interrupts_;
  int interruptedBy_ = 0;
};

}  // namespace

int RunSingleFile(const Settings& settings) {
  const std::string& source = settings.singleFileSource;
  SourceInfo info;
  const int recognised = RecogniseSource(source, info);
  if (recognised != kRecognised) {
    std::fprintf(stderr, "trelvix: %s: %s\n", source.c_str(), RecognitionFailure(recognised).c_str());
    return kExitJobFailed;
  }
  const std::string destination = CommandLineDestination(source, settings.singleFileOutput);
  HeadlessFrame frame;
  frame.Runner().Options() = RunnerOptionsFor(settings);
  // The one row of this run, so that the console names it.
  std::vector<ConversionJob>& jobs = frame.List().Jobs();
  jobs.assign(1, MakeConversionJob(source, destination, info, settings.convertAudio, outputsize::kAuto, 0, 0));
  frame.Runner().RunCommandLineJob(jobs.front());
  frame.RunUntilClosed();
  if (frame.InterruptedBy() != 0) return kExitSignalBase + frame.InterruptedBy();
  const ConversionJob& job = jobs.front();
  if (job.status != kJobDone) return kExitJobFailed;
  return job.losses.Any() ? kExitConvertedWithLosses : kExitOk;
}

int RunBatch(const Settings& settings) {
  auto files = ExpandBatchSources(settings.batchSourcePattern);
  if (!files) {
    std::fprintf(stderr, "trelvix: the folder of \"Source Path\" %s does not exist\n",
                 settings.batchSourcePattern.c_str());
    return kExitRejected;
  }

  HeadlessFrame frame;
  frame.Runner().Options() = RunnerOptionsFor(settings);
  JobList& list = frame.List();
  list.Options() = ListOptionsFor(settings);
  // Nobody can see a finished headless run: it always ends by itself.
  list.Options().closeWhenDone = true;
  const JobOutputOptions output = OutputOptionsFor(settings);
  for (const std::string& file : LeaveOutOwnOutputs(*files, settings))
    frame.Console().Note(file + ": left out, the output of a recording of this run");
  for (const std::string& file : *files) {
    SourceInfo info;
    const int recognised = RecogniseSource(file, info);
    if (recognised != kRecognised) {
      frame.Console().Note(file + ": left out, " + RecognitionFailure(recognised));
      continue;
    }
    list.Jobs().push_back(MakeConversionJob(file, DestinationFor(file, settings), info, output.convertAudio,
                                            output.outputSize, output.customWidth, output.customHeight));
  }
  if (list.Jobs().empty()) {
    std::fprintf(stderr, "trelvix: no recording found for %s\n", settings.batchSourcePattern.c_str());
    return kExitOk;
  }

  frame.Console().SetJobTotal(list.Jobs().size());
  list.StartAll();
  frame.RunUntilClosed();
  if (frame.InterruptedBy() != 0) return kExitSignalBase + frame.InterruptedBy();

  size_t done = 0, skipped = 0, failed = 0, withLosses = 0;
  for (const ConversionJob& job : list.Jobs()) {
    if (job.status == kJobDone) ++done;
    if (job.status == kJobDone && job.losses.Any()) ++withLosses;
    if (job.status == kJobSkipped) ++skipped;
    if (job.status == kJobFailed) ++failed;
  }
  frame.Console().Note(std::to_string(done) + " converted (" + std::to_string(withLosses) + " with losses), " +
                       std::to_string(skipped) + " skipped, " + std::to_string(failed) + " failed");
  if (failed > 0) return kExitJobFailed;
  return withLosses > 0 ? kExitConvertedWithLosses : kExitOk;
}

}  // namespace trelvix
