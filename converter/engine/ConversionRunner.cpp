#include "converter/engine/ConversionRunner.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "converter/config/OutputNames.h"
#include "platform/Module.h"
#include "platform/Paths.h"

namespace trelvix {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The job start an index-complete callback belongs to: each start registers
// the callback with a new number as its user value, so that a callback of an
// earlier recording is never taken for the current one.
std::atomic<int32_t> gIndexArrivedFor{0};
std::atomic<int32_t> gIndexGenerations{0};

void Wait(milliseconds duration) { std::this_thread::sleep_for(duration); }

// Tries this many temporary names before a job start gives up.
constexpr int kWorkingNameAttempts = 100;

// Removes an output file of ours. Only a regular file is removed: the name
// may have been given to a device or a link meanwhile.
void DiscardOutput(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) std::remove(path.c_str());
}

std::string IntakeFailureText(uint16_t code) {
  switch (code) {
    case CONVERT_VIDEO_FAILED:
      return "no video compressor accepted the pictures";
    case CONVERT_AUDIO_FAILED:
      return "the sound stream could not be written";
    default:
      return "the conversion failed (code " + std::to_string(code) + ")";
  }
}

// Why a recording gave no picture. A library that the playback library
// looked for and did not find (a maker's decoder) is the likely cause and is
// named.
std::string NoPictureReason(const std::vector<std::string>& missingLibraries) {
  if (missingLibraries.empty()) return "no picture could be decoded from the recording; nothing was written";
  std::string names = missingLibraries[0];
  for (size_t i = 1; i < missingLibraries.size(); ++i) names += ", " + missingLibraries[i];
  return "needs " + names + ", which " + (missingLibraries.size() == 1 ? "was" : "were") +
         " not found in TRELVIX_LIBRARY_PATH, next to trelvix or on the system library path; nothing was written";
}

}  // namespace

ConversionRunner::ConversionRunner(PlayerBackend& backend, Notifier& notifier)
    : backend_(backend), notifier_(notifier), engine_(ProcessEngine()) {}

ConversionRunner::~ConversionRunner() {
  if (Converting()) FinishJob();
  DiscardWorkingFile();
  intake_.reset();
}

void ConversionRunner::DrainIntake() {
  if (intake_) intake_->Drain();
}

void ConversionRunner::SetWindows(platform::WindowHandle messageWindow, platform::WindowHandle videoWindow) {
  messageWindow_ = messageWindow;
  videoWindow_ = videoWindow;
}

void ConversionRunner::SetJobEndedHandler(std::function<void(size_t, NextStart)> handler) {
  jobEnded_ = std::move(handler);
}

bool ConversionRunner::Converting() const { return engine_.Converting(); }

bool ConversionRunner::HandleMessage(const platform::Message& message) {
  switch (message.id) {
    case WM_CONVERT_STATUS:
      OnConvertStatus(message.lParam);
      return true;
    case WM_FILE_END:
      OnFileEnd(message.wParam, message.lParam);
      return true;
    default:
      return false;
  }
}

void ConversionRunner::ShowBox(int text, int caption, MessageStyle style, const std::string& detail) {
  if (singleFile_) return;  // the command line shows no boxes
  notifier_.ShowTextMessage(text, caption, style, detail);
}

void ConversionRunner::SetJobStatus(ConversionJob& job, size_t index, int32_t status) {
  job.status = status;
  if (status != kJobFailed) job.failure.clear();
  notifier_.JobStatusChanged(index, status);
}

void ConversionRunner::FailStart(ConversionJob& job, int text, const std::string& reason) {
  job.status = kJobFailed;
  job.failure = reason;
  if (text != 0) ShowBox(text, texts::kCaptionError, MessageStyle::Error, job.sourcePath + ": " + reason);
}

// --- Starting a job ----------------------------------------------------------

bool ConversionRunner::StartJob(ConversionJob& job, size_t index) {
  if (Converting()) return false;  // one job at a time
  job.failure.clear();
  job.losses = {};
  platform::TakeMissingModules();  // what earlier jobs missed is no concern of this one
  sourceAtStart_ = TakeSourceSnapshot(job.sourcePath);
  job_ = &job;
  index_ = index;
  policy_ = PolicyFor(DefaultBackendTable(), job.kind, job.variant);

  // A library released only at the next start goes now.
  if (previousPolicy_.releaseAtNextStart) {
    Wait(milliseconds(100));
    backend_.Detach();
    previousPolicy_ = {};
  }
  // The maker's own AVI converter does the whole job for its kind; that
  // converter is not available on this platform.
  if (policy_.makerConverter) {
    FailStart(job, 0, "this recorder's files need the maker's own AVI converter, which is not available");
    return false;
  }

  Bind(job);
  if (!Open(job)) return false;
  AwaitIndex();
  if (!OpenOutput(job)) return false;
  StartIntake();
  return Play(job);
}

void ConversionRunner::Bind(const ConversionJob& job) {
  // A failed attach shows up as a failed open.
  backend_.Attach(job.kind, job.variant, 0, videoWindow_);
  backend_.SetFileEndMsg(messageWindow_, WM_FILE_END);
  indexReady_ = false;
  indexGeneration_ = ++gIndexGenerations;
  if (policy_.indexCallback) backend_.SetFileRefCallBack(&IndexCompleteCallback, indexGeneration_);
}

bool ConversionRunner::Open(ConversionJob& job) {
  // A library without an entry the conversion calls is named before anything is opened.
  for (Operation needed : {Operation::OpenFile, Operation::Play, Operation::SetDecCallBack}) {
    if (const std::string problem = backend_.EntryProblem(needed); !problem.empty()) {
      FailStart(job, texts::kCannotOpenSource, "cannot open the recording: " + problem);
      return false;
    }
  }
  if (!backend_.OpenFile(job.sourcePath)) {
    std::string reason;
    if (!backend_.IsAttached())
      reason = "cannot open the recording: " + backend_.LastAttachError();
    else if (const std::string problem = backend_.OpenProblem(); !problem.empty())
      reason = "cannot open the recording: " + problem;
    else
      reason = "the playback library " + backend_.LibraryText() + " cannot open the recording (error " +
               std::to_string(backend_.GetLastError()) + ")";
    FailStart(job, texts::kCannotOpenSource, reason);
    backend_.CloseFile();
    return false;
  }
  if (policy_.renewNoticesAfterOpen) {
    backend_.SetFileEndMsg(messageWindow_, WM_FILE_END);
    backend_.SetFileRefCallBack(&IndexCompleteCallback, indexGeneration_);
  }
  previousPolicy_ = policy_;
  return true;
}

void ConversionRunner::AwaitIndex() {
  if (!policy_.waitForIndex || indexReady_) return;
  const auto deadline = Clock::now() + options_.indexWait;
  while (!IndexArrived() && Clock::now() < deadline) Wait(milliseconds(1));
  if (IndexArrived()) OnIndexReady();
}

bool ConversionRunner::OpenOutput(ConversionJob& job) {
  IntakeSetup setup;
  setup.policy = policy_;
  setup.outputSize = singleFile_ ? outputsize::kAuto : job.outputSize;
  setup.customWidth = singleFile_ ? 0 : job.customWidth;
  setup.customHeight = singleFile_ ? 0 : job.customHeight;
  setup.convertAudio = job.convertAudio;
  setup.pauseAfterPictureMs = options_.PauseAfterPicture();
  setup.messageWindow = messageWindow_;
  engine_.BeginJob(setup);
  engine_.SetFrameTotal(indexReady_ ? indexFrameTotal_ : backend_.GetFileTotalFrames());
  engine_.SetIndexFrameRate(indexReady_ ? indexFrameRate_ : 0);
  if (indexReady_) engine_.SetIndexTiming(indexFrameTotal_, indexDurationMs_);

  // The finished file replaces the destination; a device or a pipe (or a
  // link to one) is never replaced.
  if (platform::PathExists(job.destPath) && !platform::RegularFileExists(job.destPath)) {
    FailStart(job, texts::kCannotCreateAvi, job.destPath + " is not a regular file; it is not replaced");
    backend_.CloseFile();
    return false;
  }
  if (!CreateWorkingFile(job.destPath)) {
    const int error = errno;
    FailStart(job, texts::kCannotCreateAvi,
              "cannot create the AVI file " + job.destPath + (error ? std::string(": ") + std::strerror(error) : ""));
    backend_.CloseFile();
    return false;
  }
  return true;
}

void ConversionRunner::StartIntake() {
  if (options_.intakeThread && !intake_) {
    ConversionEngine& e = engine_;
    intake_ = std::make_unique<IntakeThread>(
        [&e](uint8_t* buffer, int32_t size, FrameInfo* info) { e.OnDecodedFrame(buffer, size, info); });
  }
  backend_.SetDecCallBack(options_.intakeThread ? &IntakeThread::OnDecodedFrame : &OnDecodedFrame);
  // Side sound readers of the kinds whose policy has one start here once
  // they exist; until then those kinds convert without sound.
}

// Sound switches that make a library deliver (or keep back) its sound. The
// command line makes no PlaySound switch.
void ConversionRunner::SwitchSound(SoundSwitch sound) {
  if (sound == SoundSwitch::PlaySound && !singleFile_) backend_.PlaySound();
  if (sound == SoundSwitch::StopSound) backend_.StopSound();
}

bool ConversionRunner::Play(ConversionJob& job) {
  SwitchSound(policy_.soundBeforePlay);
  const float positionBefore = backend_.GetPlayPos();
  bool playing = backend_.Play(videoWindow_) != 0;
  if (!playing) playing = ConfirmPlaying(positionBefore);
  engine_.SetConverting(playing);
  SwitchSound(policy_.soundAfterPlay);
  if (policy_.fastAfterPlay) backend_.Fast();

  if (!playing) {
    UndoStart(job);
    return false;
  }
  job.status = kJobConverting;
  // Libraries that count their frames while they start give the true total now.
  Wait(milliseconds(100));
  engine_.SetFrameTotal(backend_.GetFileTotalFrames());
  if (!indexReady_ && IndexArrived()) OnIndexReady();
  return true;
}

// The library did not play: undo the start so that no thread writes into a
// file that is no longer a job's.
void ConversionRunner::UndoStart(ConversionJob& job) {
  engine_.RequestStop();
  const bool noFrame = backend_.GetFileTotalFrames() == 0;
  backend_.Stop();
  backend_.CloseFile();
  DrainIntake();
  engine_.CloseOutput();
  DiscardWorkingFile();
  FailStart(job, texts::kCannotOpenSource,
            noFrame ? "the recording holds no complete frame (truncated or damaged)"
                    : "the playback library did not start playing the recording");
}

bool ConversionRunner::ConfirmPlaying(float positionBefore) {
  // Delivered pictures, or a position that moved (a recording that played
  // through without a picture still ends with its end message).
  auto playing = [&] { return engine_.FramesWritten() > 0 || backend_.GetPlayPos() != positionBefore; };
  const auto deadline = Clock::now() + options_.playConfirmWait;
  while (Clock::now() < deadline) {
    if (playing()) return true;
    Wait(milliseconds(5));
  }
  return playing();
}

void ConversionRunner::IndexCompleteCallback(int32_t, int32_t user) { gIndexArrivedFor.store(user); }

bool ConversionRunner::IndexArrived() const { return gIndexArrivedFor.load() == indexGeneration_; }

void ConversionRunner::OnIndexReady() {
  const int32_t total = backend_.GetFileTotalFrames();
  const int32_t durationMs = backend_.GetFileTimeMs();
  indexFrameTotal_ = total;
  indexDurationMs_ = durationMs;
  if (total < 1 || durationMs < 1)
    indexFrameRate_ = 25;
  else
    indexFrameRate_ = int32_t(float(total) / (float(durationMs) * 0.001f));
  indexReady_ = true;
  engine_.SetFrameTotal(indexFrameTotal_);
  engine_.SetIndexFrameRate(indexFrameRate_);
  engine_.SetIndexTiming(indexFrameTotal_, indexDurationMs_);
}

// --- Ending a job --------------------------------------------------------------

bool ConversionRunner::FinishJob() {
  finishFailure_.clear();
  output_ = {};

  // Stop the player before the file its callback writes is closed.
  if (engine_.Converting()) {
    if (policy_.stopIntakeBeforeStop) engine_.RequestStop();
    backend_.Stop();
    if (policy_.releaseAtNextStart)
      engine_.RequestStop();  // the file stays open until the next start
    else
      backend_.CloseFile();
    // Pictures the library delivered before it stopped are written first.
    DrainIntake();
    Wait(milliseconds(10));
    engine_.SetConverting(false);
  }

  // Close the AVI file. A file without a picture, or one whose last writes
  // failed, is no conversion.
  output_ = engine_.CloseOutput();

  if (!output_.wasOpen) return true;
  if (!output_.completed)
    finishFailure_ = "the AVI file could not be completed (a write failed; is the disk full?)";
  else if (!output_.hasPictures)
    finishFailure_ = NoPictureReason(platform::TakeMissingModules());
  return finishFailure_.empty();
}

// --- Where the AVI file goes ---------------------------------------------------

bool ConversionRunner::CreateWorkingFile(const std::string& destination) {
  for (int attempt = 0; attempt < kWorkingNameAttempts; ++attempt) {
    const std::string path = TemporaryOutputPath(destination);
    if (engine_.OpenOutput(path, true)) {
      workingPath_ = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ConversionRunner::CommitOutput() {
  if (workingPath_.empty() || job_ == nullptr) return true;
  if (std::rename(workingPath_.c_str(), job_->destPath.c_str()) != 0) {
    finishFailure_ = "cannot give the AVI file its name " + job_->destPath + ": " + std::strerror(errno);
    return false;
  }
  workingPath_.clear();
  CopyFileTimesTo(job_->destPath);
  // What an earlier, interrupted run kept of this job is replaced now.
  DiscardOutput(PartialOutputPath(job_->destPath));
  return true;
}

void ConversionRunner::KeepPartialOutput() {
  keptPartialPath_.clear();
  if (workingPath_.empty() || job_ == nullptr || !output_.hasPictures || !output_.completed) {
    DiscardWorkingFile();
    return;
  }
  const std::string partial = PartialOutputPath(job_->destPath);
  if (std::rename(workingPath_.c_str(), partial.c_str()) != 0) {
    DiscardWorkingFile();
    return;
  }
  workingPath_.clear();
  keptPartialPath_ = partial;
  CopyFileTimesTo(partial);
}

void ConversionRunner::DiscardWorkingFile() {
  if (workingPath_.empty()) return;
  DiscardOutput(workingPath_);
  workingPath_.clear();
}

void ConversionRunner::CopyFileTimesTo(const std::string& path) {
  if (options_.modifyDestinationFileTime && job_ != nullptr) platform::CopyFileTimes(job_->sourcePath, path);
}

void ConversionRunner::MarkFailed(const std::string& reason) {
  if (job_ == nullptr) return;
  job_->failure = reason;
  SetJobStatus(*job_, index_, kJobFailed);
  notifier_.JobFailed(index_, *job_);
}

void ConversionRunner::ConfirmAndStop() {
  if (!Converting()) return;
  if (notifier_.ShowTextMessage(texts::kConfirmStop, texts::kCaptionQuestion, MessageStyle::Question, "") ==
      MessageAnswer::Yes)
    StopCurrent();
}

void ConversionRunner::StopCurrent() {
  if (!Converting()) return;
  if (policy_.releaseAtNextStart) backend_.CloseFile();
  FinishJob();
  KeepPartialOutput();
  if (!output_.completed)
    MarkFailed(finishFailure_);
  else if (job_ != nullptr)
    SetJobStatus(*job_, index_, kJobStopped);
  notifier_.ProgressChanged(0);
  notifier_.CurrentFileChanged("");
  notifier_.ButtonsChanged();
}

void ConversionRunner::OnConvertStatus(intptr_t lParam) {
  const auto code = uint16_t(uintptr_t(lParam) & 0xFFFF);
  if (code == CONVERT_PROGRESS) {
    // Progress still queued when its job ended shows nothing: the display
    // has been reset for the next job or the end of the list.
    if (!Converting()) return;
    // An index that completed after the start's wait gives the true total.
    if (!indexReady_ && IndexArrived()) OnIndexReady();
    notifier_.ProgressChanged(int((uintptr_t(lParam) >> 16) & 0xFFFF));
    return;
  }
  // A failure of a job that has ended already (its end came first) is no
  // concern of the next one.
  if (!Converting()) return;
  if (code == CONVERT_VIDEO_FAILED)
    ShowBox(texts::kVideoFailed, texts::kCaptionError, MessageStyle::Error, "");
  else if (code == CONVERT_AUDIO_FAILED)
    ShowBox(texts::kAudioFailed, texts::kCaptionError, MessageStyle::Error, "");

  EndWithFailure(IntakeFailureText(code));
}

void ConversionRunner::AbandonCurrent(const std::string& reason) {
  if (Converting()) EndWithFailure(reason);
}

void ConversionRunner::EndWithFailure(std::string reason) {
  FinishJob();
  if (!finishFailure_.empty() && !output_.completed) reason += "; " + finishFailure_;
  DiscardWorkingFile();
  MarkFailed(reason);
  JobEnded(NextStart::Posted);
}

void ConversionRunner::JobEnded(NextStart next) {
  if (singleFile_) {
    if (next != NextStart::None) platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
    return;
  }
  if (jobEnded_) jobEnded_(index_, next);
  notifier_.ButtonsChanged();
}

void ConversionRunner::OnFileEnd(uintptr_t wParam, intptr_t lParam) {
  // Notices of particular libraries that are not the end.
  if (previousPolicy_.ignoreEndWithoutPort && wParam == 0) return;
  if (previousPolicy_.indexNoticeInEndMessage && ((wParam >> 16) & 0xFFFF) == 2) {
    OnIndexReady();
    return;
  }
  // Libraries may post the end more than once.
  platform::RemoveQueuedMessages(messageWindow_, WM_FILE_END);
  // An end that arrives after the job was failed or stopped ends nothing.
  if (!Converting()) return;
  // The intake may still hold the last pictures; once they are written, a
  // failure among them is reported by its own message, already queued.
  DrainIntake();
  if (engine_.StopRequested()) return;

  // Finish the job: Done when the AVI file holds its pictures.
  notifier_.ProgressChanged(200);
  const bool finished = FinishJob();
  // A source truncated or replaced meanwhile was not converted whole: what
  // was read is kept as the partial file, never under the final name.
  const std::string changed =
      finished && job_ != nullptr ? SourceChangeSince(sourceAtStart_, job_->sourcePath) : "";
  if (!changed.empty()) {
    KeepPartialOutput();
    MarkFailed(keptPartialPath_.empty() ? changed : changed + "; what was read is kept as " + keptPartialPath_);
  } else if (finished && CommitOutput()) {
    if (job_ != nullptr) {
      if (policy_.endMessageReportsDamage) job_->losses = LossesFromEndMessage(lParam);
      SetJobStatus(*job_, index_, kJobDone);
    }
  } else {
    DiscardWorkingFile();
    MarkFailed(finishFailure_);
  }

  // A library released at the next start may end twice: go on only once
  // within 200 ms.
  NextStart next = NextStart::Now;
  if (policy_.releaseAtNextStart) {
    const auto now = Clock::now();
    next = now - lastNextStart_ > milliseconds(200) ? NextStart::Posted : NextStart::None;
    if (next == NextStart::Posted) lastNextStart_ = now;
  }
  JobEnded(next);
  notifier_.ProgressChanged(0);
}

// --- Single-file mode --------------------------------------------------------

void ConversionRunner::RunCommandLineJob(ConversionJob& job) {
  singleFile_ = true;
  job.outputSize = outputsize::kAuto;
  job.customWidth = job.customHeight = 0;
  job.status = kJobPending;
  if (StartJob(job, 0)) {
    notifier_.CurrentFileChanged(job.sourcePath);
    SetJobStatus(job, 0, kJobConverting);
    return;
  }
  SetJobStatus(job, 0, kJobFailed);
  notifier_.JobFailed(0, job);
  platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
}

}  // namespace trelvix
