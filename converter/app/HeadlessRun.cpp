/*
 * Runs conversions with no display: one recording, a batch in one process, one job of a parallel
 * batch inside a child, and the parallel parent itself. The in-process modes build a
 * HeadlessFrame, which owns a message loop, backend, notifier, runner, job list and interrupt
 * watch. They fill the list with jobs, start them, and pump messages until WM_CLOSE or a signal,
 * then map the final job statuses to an exit code. RunParallel builds no frame: it prepares child
 * jobs with distinct destinations and hands them to RunChildJobs.
 */
#include "converter/app/HeadlessRun.h"

#include <chrono>
#include <optional>
#include <vector>

#include "converter/app/ConsoleNotifier.h"
#include "converter/app/InterruptWatch.h"
#include "converter/app/ParallelRun.h"
#include "converter/app/RecognitionText.h"
#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/BatchFile.h"
#include "converter/config/Destination.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/DistinctDestinations.h"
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

ListOptions HeadlessListOptions(const Settings& s) {
  ListOptions o = ListOptionsFor(s);
  // Nobody can see a finished headless run: it always ends by itself.
  o.closeWhenDone = true;
  return o;
}

// The hidden frame window: messages dispatched to the job list and the
// runner until one asks for WM_CLOSE.
class HeadlessFrame {
 public:
  // Member order below matters: runner_ is built from backend_ and notifier_, list_ from runner_,
  // and interrupts_ from loop_'s window, so each is declared after what it uses.
  HeadlessFrame()
      : runner_(backend_, notifier_), list_(runner_, notifier_), interrupts_(loop_.Window(), WM_INTERRUPTED) {
    // Paired with AVIFileExit in the destructor, so the AVI library stays initialised for the
    // frame's whole life.
    vfw::AVIFileInit();
    // Both windows are the loop's own, so whatever the runner posts comes back to this loop and
    // reaches list_.HandleMessage.
    runner_.SetWindows(loop_.Window(), loop_.Window());
    // The notifier holds a pointer to the list's own vector, so jobs assigned or appended later
    // are visible to it.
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
      // The signal is polled directly on each pass; the WM_INTERRUPTED message only serves to wake
      // the 500 ms wait early.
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
      // The stall timer restarts whenever no job is converting or the frame count moved, so idle
      // time between jobs never counts. If the count stays at 1200 for more than 60 s during a
      // conversion, the job is abandoned.
      if (!runner_.Converting() || frames != lastFrames) {
        lastFrames = frames;
        lastChange = now;
      } else if (now - lastChange > kStallLimit) {
        runner_.AbandonCurrent("the playback library delivered nothing for 60 seconds");
        // Restarting the timer keeps the abandon from being repeated on every pass while it takes
        // effect.
        lastChange = now;
      }
    }
  }

 private:
  // Stops the job in progress, keeping what it wrote, and says so; no
  // further job starts.
  void StopForInterrupt(int signal) {
    // The signal is recorded even when nothing is running, so the caller still exits with 128 plus
    // its number.
    interruptedBy_ = signal;
    if (!runner_.Converting()) {
      std::fprintf(stderr, "trelvix: interrupted; no conversion was in progress\n");
      return;
    }
    const ConversionJob& job = list_.Jobs()[list_.CurrentIndex()];
    runner_.StopCurrent();
    const int32_t pictures = ProcessEngine().FramesWritten();
    const int32_t total = ProcessEngine().FrameTotal();
    // An empty kept path means the stopped job left no partial file.
    if (runner_.KeptPartialPath().empty()) {
      std::fprintf(stderr, "trelvix: interrupted: %s not converted, nothing kept\n", job.sourcePath.c_str());
      return;
    }
    std::string count = std::to_string(pictures);
    // "of total" is added only when the engine knows a total, for example "1200 of 3000".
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
  // An unrecognised source fails with exit 1 before any frame or window is made.
  if (recognised != kRecognised) {
    std::fprintf(stderr, "trelvix: %s: %s\n", source.c_str(), RecognitionFailure(recognised).c_str());
    return kExitJobFailed;
  }
  const std::string destination = CommandLineDestination(source, settings.singleFileOutput);
  HeadlessFrame frame;
  frame.Runner().Options() = RunnerOptionsFor(settings);
  // The one row of this run, so that the console names it.
  std::vector<ConversionJob>& jobs = frame.List().Jobs();
  // The single job always gets automatic output size and no custom size; only audio follows the
  // settings.
  jobs.assign(1, MakeConversionJob(source, destination, info, settings.convertAudio, outputsize::kAuto, 0, 0));
  // The runner starts this job directly rather than through StartAll; the list holds the row only
  // so the console can name it.
  frame.Runner().RunCommandLineJob(jobs.front());
  frame.RunUntilClosed();
  // SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  if (frame.InterruptedBy() != 0) return kExitSignalBase + frame.InterruptedBy();
  const ConversionJob& job = jobs.front();
  // Any status other than done, a skip included, makes this mode exit 1.
  if (job.status != kJobDone) return kExitJobFailed;
  return job.losses.Any() ? kExitConvertedWithLosses : kExitOk;
}

namespace {

// The recordings settings.batchSourcePattern selects, as jobs; null when its
// folder is missing. Says which files are left out and why.
std::optional<std::vector<ConversionJob>> BatchJobs(const Settings& settings, ConsoleNotifier& console) {
  // Null means the pattern's folder is missing. That is reported and returned as nullopt, which
  // callers turn into exit 2.
  auto files = ExpandBatchSources(settings.batchSourcePattern);
  if (!files) {
    std::fprintf(stderr, "trelvix: the folder of \"Source Path\" %s does not exist\n",
                 settings.batchSourcePattern.c_str());
    return std::nullopt;
  }
  const JobOutputOptions output = OutputOptionsFor(settings);
  // Each file this reports is announced as left out, through Note, so only on a terminal.
  for (const std::string& file : LeaveOutOwnOutputs(*files, settings))
    console.Note(file + ": left out, the output of a recording of this run");
  std::vector<ConversionJob> jobs;
  for (const std::string& file : *files) {
    SourceInfo info;
    const int recognised = RecogniseSource(file, info);
    // An unrecognised file is left out with a note rather than counted as a failed job.
    if (recognised != kRecognised) {
      console.Note(file + ": left out, " + RecognitionFailure(recognised));
      continue;
    }
    jobs.push_back(MakeConversionJob(file, DestinationFor(file, settings), info, output.convertAudio,
                                     output.outputSize, output.customWidth, output.customHeight));
  }
  // An empty list is not an error: the message goes out, and callers return exit 0.
  if (jobs.empty()) std::fprintf(stderr, "trelvix: no recording found for %s\n", settings.batchSourcePattern.c_str());
  return jobs;
}

// The summary goes through Note, so it shows only on a terminal. Any failure gives 1, else any
// losses give 3, else 0; skips never change the status.
int ExitStatusAndSummary(const JobCounts& counts, ConsoleNotifier& console) {
  console.Note(std::to_string(counts.done) + " converted (" + std::to_string(counts.withLosses) + " with losses), " +
               std::to_string(counts.skipped) + " skipped, " + std::to_string(counts.failed) + " failed");
  if (counts.failed > 0) return kExitJobFailed;
  return counts.withLosses > 0 ? kExitConvertedWithLosses : kExitOk;
}

}  // namespace

int RunBatch(const Settings& settings) {
  HeadlessFrame frame;
  auto jobs = BatchJobs(settings, frame.Console());
  // A missing folder gives 2, while an empty selection gives 0.
  if (!jobs) return kExitRejected;
  if (jobs->empty()) return kExitOk;
  frame.Runner().Options() = RunnerOptionsFor(settings);
  JobList& list = frame.List();
  list.Options() = HeadlessListOptions(settings);
  list.Jobs() = std::move(*jobs);

  // Enables the "[i/n]" counter on the progress line.
  frame.Console().SetJobTotal(list.Jobs().size());
  list.StartAll();
  frame.RunUntilClosed();
  if (frame.InterruptedBy() != 0) return kExitSignalBase + frame.InterruptedBy();

  JobCounts counts;
  for (const ConversionJob& job : list.Jobs()) {
    if (job.status == kJobDone) ++counts.done;
    if (job.status == kJobDone && job.losses.Any()) ++counts.withLosses;
    if (job.status == kJobSkipped) ++counts.skipped;
    if (job.status == kJobFailed) ++counts.failed;
  }
  return ExitStatusAndSummary(counts, frame.Console());
}

// Unlike RunSingleFile, a skipped job here exits 0. The parent learns of the skip from the
// progress descriptor instead.
int RunBatchJob(const Settings& settings, const std::string& source, const std::string& destination) {
  SourceInfo info;
  const int recognised = RecogniseSource(source, info);
  if (recognised != kRecognised) {
    std::fprintf(stderr, "trelvix: %s: %s\n", source.c_str(), RecognitionFailure(recognised).c_str());
    return kExitJobFailed;
  }
  HeadlessFrame frame;
  frame.Runner().Options() = RunnerOptionsFor(settings);
  JobList& list = frame.List();
  list.Options() = HeadlessListOptions(settings);
  const JobOutputOptions output = OutputOptionsFor(settings);
  list.Jobs().push_back(MakeConversionJob(source, destination, info, output.convertAudio, output.outputSize,
                                          output.customWidth, output.customHeight));
  list.StartAll();
  frame.RunUntilClosed();
  if (frame.InterruptedBy() != 0) return kExitSignalBase + frame.InterruptedBy();
  const ConversionJob& job = list.Jobs().front();
  if (job.status == kJobFailed) return kExitJobFailed;
  return job.status == kJobDone && job.losses.Any() ? kExitConvertedWithLosses : kExitOk;
}

int RunParallel(const Settings& settings, const std::string& batchFile, const std::vector<std::string>& recordings,
                int maxJobs) {
  ConsoleNotifier console;
  std::vector<ChildJob> children;
  if (!batchFile.empty()) {
    auto jobs = BatchJobs(settings, console);
    if (!jobs) return kExitRejected;
    if (jobs->empty()) return kExitOk;
    // The children never see one another: the destinations are made
    // distinct here, once, as a run in one process makes them.
    std::vector<std::string> before;
    // Destinations are saved before renaming, so each report can name the path a job would have
    // written.
    for (const ConversionJob& job : *jobs) before.push_back(job.destPath);
    // Only the indices whose destination changed are returned and reported.
    for (size_t changed : GiveDistinctDestinations(*jobs))
      console.DestinationChanged(changed, (*jobs)[changed], before[changed]);
    for (const ConversionJob& job : *jobs)
      children.push_back({job.sourcePath, job.destPath, {"--batch-job", batchFile, job.sourcePath, job.destPath}});
  } else {
    for (const std::string& recording : recordings)
      children.push_back({recording, CommandLineDestination(recording, ""), {recording}});
  }
  const ParallelSummary summary = RunChildJobs(children, maxJobs);
  if (summary.interruptedBy != 0) {
    const JobCounts& ended = summary.counts;
    std::fprintf(stderr, "trelvix: interrupted: %zu conversions stopped, %zu not started\n", summary.stopped,
                 children.size() - ended.done - ended.skipped - ended.failed - summary.stopped);
    return kExitSignalBase + summary.interruptedBy;
  }
  return ExitStatusAndSummary(summary.counts, console);
}

}  // namespace trelvix
