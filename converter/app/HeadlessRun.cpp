#include "converter/app/HeadlessRun.h"

#include <dlfcn.h>

#include <chrono>
#include <vector>

#include "converter/app/ConsoleNotifier.h"
#include "converter/backends/PlayerBackend.h"
#include "converter/backends/SourceRecognition.h"
#include "converter/config/BatchFile.h"
#include "converter/config/Destination.h"
#include "converter/engine/ConversionRunner.h"
#include "platform/MessageLoop.h"
#include "platform/Module.h"
#include "platform/vfw/Vfw.h"

namespace trelvix {
namespace {

using namespace std::chrono_literals;

// A job whose library delivers nothing for this long is given up.
constexpr auto kStallLimit = 60s;

RunnerOptions OptionsFrom(const Settings& s) {
  RunnerOptions o;
  o.onDestinationExist = s.onDestinationExist;
  o.deleteSource = s.deleteSource;
  o.modifyDestinationFileTime = s.modifyDestinationFileTime;
  o.convertSpeed = s.convertSpeed;
  o.framePause = s.framePause;
  o.batchMode = s.batchMode;
  // Nobody can see a finished headless run: it always ends by itself.
  o.exitOnComplete = true;
  return o;
}

// Empty when the in-house playback library loads; else why it does not.
std::string InHouseLibraryProblem() {
  dlerror();
  platform::ModuleHandle module = platform::LoadModule("Quorbel.dll");
  if (module != nullptr) {
    platform::FreeModule(module);
    return {};
  }
  const char* reason = dlerror();
  return "the playback library " + platform::ModuleFileName("Quorbel.dll") + " cannot be loaded (" +
         (reason ? reason : "not found next to trelvix nor on TRELVIX_LIBRARY_PATH") + ")";
}

std::string RecognitionFailure(int result) {
  switch (result) {
    case kUnreadable:
      return "cannot read it as a recording (missing, unreadable, or 512 bytes or shorter)";
    case kUnsupportedLayout:
      return "this recorder layout (DBDK/IBDK) is not supported";
    default: {
      const std::string problem = InHouseLibraryProblem();
      return problem.empty() ? "not a recording this program recognises" : "not recognised: " + problem;
    }
  }
}

// The hidden frame window: messages dispatched to the runner until it asks
// for WM_CLOSE.
class HeadlessFrame {
 public:
  HeadlessFrame() : runner_(backend_, notifier_) {
    vfw::AVIFileInit();
    runner_.SetWindows(loop_.Window(), loop_.Window());
    notifier_.SetJobs(&runner_.Jobs());
  }
  ~HeadlessFrame() { vfw::AVIFileExit(); }

  ConversionRunner& Runner() { return runner_; }
  ConsoleNotifier& Console() { return notifier_; }

  void RunUntilClosed() {
    int32_t lastFrames = -1;
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
      if (auto m = loop_.GetMessage(500ms)) {
        if (m->id == WM_CLOSE) return;
        runner_.HandleMessage(*m);
      }
      const auto now = std::chrono::steady_clock::now();
      const int32_t frames = ProcessEngine().framesWritten.load();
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
  platform::MessageLoop loop_;
  PlayerBackend backend_;
  ConsoleNotifier notifier_;
  ConversionRunner runner_;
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
  ConversionJob job = MakeConversionJob(source, destination, info, settings.convertAudio, kOutputAuto, 0, 0);

  HeadlessFrame frame;
  frame.Runner().Options() = OptionsFrom(settings);
  frame.Runner().RunCommandLineJob(std::move(job));
  frame.RunUntilClosed();
  return frame.Runner().Jobs().front().status == kJobDone ? kExitOk : kExitJobFailed;
}

int RunBatch(const Settings& settings) {
  auto files = ExpandBatchSources(settings.batchSourcePattern);
  if (!files) {
    std::fprintf(stderr, "trelvix: the folder of \"Source Path\" %s does not exist\n",
                 settings.batchSourcePattern.c_str());
    return kExitRejected;
  }

  HeadlessFrame frame;
  ConversionRunner& runner = frame.Runner();
  runner.Options() = OptionsFrom(settings);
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
    runner.Jobs().push_back(MakeConversionJob(file, DestinationFor(file, settings), info, output.convertAudio,
                                              output.outputSize, output.customWidth, output.customHeight));
  }
  if (runner.Jobs().empty()) {
    std::fprintf(stderr, "trelvix: no recording found for %s\n", settings.batchSourcePattern.c_str());
    return kExitOk;
  }

  frame.Console().SetJobTotal(runner.Jobs().size());
  runner.StartAll();
  frame.RunUntilClosed();

  size_t done = 0, skipped = 0, failed = 0;
  for (const ConversionJob& job : runner.Jobs()) {
    if (job.status == kJobDone) ++done;
    if (job.status == kJobSkipped) ++skipped;
    if (job.status == kJobFailed) ++failed;
  }
  frame.Console().Note(std::to_string(done) + " converted, " + std::to_string(skipped) + " skipped, " +
                       std::to_string(failed) + " failed");
  return failed > 0 ? kExitJobFailed : kExitOk;
}

}  // namespace trelvix
