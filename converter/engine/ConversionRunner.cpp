#include "converter/engine/ConversionRunner.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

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

bool KindIn(BackendKind kind, std::initializer_list<BackendKind> kinds) {
  for (BackendKind k : kinds)
    if (k == kind) return true;
  return false;
}

bool IsMakerConverter(BackendKind kind, BackendVariant variant) {
  return kind == kKindTK && variant == kVariantT7;
}

void Wait(milliseconds duration) { std::this_thread::sleep_for(duration); }

// Removes what is left of an output that holds no usable video. Only a
// regular file is removed: a destination may name a device or a link.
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

}  // namespace

ConversionRunner::ConversionRunner(PlayerBackend& backend, Notifier& notifier)
    : backend_(backend), notifier_(notifier), engine_(ProcessEngine()) {}

ConversionRunner::~ConversionRunner() {
  if (Converting()) FinishJob();
  intake_.reset();
}

void ConversionRunner::DrainIntake() {
  if (intake_) intake_->Drain();
}

void ConversionRunner::SetWindows(platform::WindowHandle messageWindow, platform::WindowHandle videoWindow) {
  messageWindow_ = messageWindow;
  videoWindow_ = videoWindow;
}

bool ConversionRunner::Converting() const { return engine_.converting.load() != 0; }

ConversionJob* ConversionRunner::CurrentJob() {
  return currentIndex_ < jobs_.size() ? &jobs_[currentIndex_] : nullptr;
}

bool ConversionRunner::HandleMessage(const platform::Message& message) {
  switch (message.id) {
    case WM_CONVERT_STATUS:
      OnConvertStatus(message.lParam);
      return true;
    case WM_FILE_END:
      OnFileEnd(message.wParam);
      return true;
    case WM_START_NEXT:
      if (!singleFile_) StartNext();
      return true;
    default:
      return false;
  }
}

void ConversionRunner::ShowBox(int text, int caption, MessageStyle style, const std::string& detail) {
  if (singleFile_) return;  // the command line shows no boxes
  notifier_.ShowTextMessage(text, caption, style, detail);
}

// --- List mode -------------------------------------------------------------

void ConversionRunner::StartAll() {
  if (Converting()) return;
  singleFile_ = false;
  engine_.messageWindow = messageWindow_;
  jobCount_ = jobs_.size();
  if (jobCount_ == 0) {
    ShowBox(texts::kListEmpty, texts::kCaptionInformation, MessageStyle::Information, "");
    return;
  }
  currentIndex_ = 0;
  StartNext();
}

void ConversionRunner::StartNext() {
  if (Converting()) return;  // one job at a time, whoever asks
  while (currentIndex_ < jobCount_ && currentIndex_ < jobs_.size()) {
    const int32_t status = jobs_[currentIndex_].status;
    if (status == kJobFailed || status == kJobDone || status == kJobSkipped) {
      ++currentIndex_;
      continue;
    }
    if (!DestinationAllowed(jobs_[currentIndex_])) {
      ++currentIndex_;
      continue;
    }
    StartJob(jobs_[currentIndex_]);
    ConversionJob& job = jobs_[currentIndex_];
    if (job.status == kJobConverting) {
      notifier_.CurrentFileChanged(job.sourcePath);
      SetJobStatus(currentIndex_, kJobConverting);
      notifier_.ButtonsChanged();
      return;
    }
    if (job.status == kJobFailed) {
      SetJobStatus(currentIndex_, kJobFailed);
      notifier_.JobFailed(currentIndex_, job);
    }
    ++currentIndex_;
  }
  ListExhausted();
}

void ConversionRunner::ListExhausted() {
  if (options_.batchMode && options_.exitOnComplete) {
    platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
  } else {
    ShowBox(texts::kAllProcessed, texts::kCaptionInformation, MessageStyle::Information, "");
    notifier_.ProgressChanged(0);
    notifier_.CurrentFileChanged("");
  }
  notifier_.ButtonsChanged();
}

void ConversionRunner::FailStart(ConversionJob& job, int text, const std::string& reason) {
  job.status = kJobFailed;
  job.failure = reason;
  if (text != 0) ShowBox(text, texts::kCaptionError, MessageStyle::Error, job.sourcePath + ": " + reason);
  engine_.kind = 0;
  engine_.variant = 0;
}

void ConversionRunner::StartJob(ConversionJob& job) {
  job.failure.clear();
  ConversionEngine& e = engine_;
  const BackendKind kind = job.kind;
  const BackendVariant variant = job.variant;

  // 1. The job's kind and output size (always Auto on the command line).
  if (singleFile_)
    e.SetJob(kind, variant, 1, 0, 0);
  else
    e.SetJob(kind, variant, job.outputSize, job.customWidth, job.customHeight);
  e.messageWindow = messageWindow_;
  e.config.pauseAfterPictureMs = options_.framePause;

  // 2. The HE library is released only before the next job.
  if (e.previousKind == kKindHE) {
    Wait(milliseconds(100));
    backend_.Detach();
  }

  // 3. The maker's own AVI converter does the whole job for TK/T7; that
  // converter is not available on this platform.
  if (IsMakerConverter(kind, variant)) {
    FailStart(job, 0, "this recorder's files need the maker's own AVI converter, which is not available");
    return;
  }

  // 4. Bind. A failed attach shows up as a failed open below.
  backend_.Attach(kind, variant, 0, videoWindow_);
  backend_.SetFileEndMsg(messageWindow_, WM_FILE_END);

  // 5. Index notification.
  e.indexReady = 0;
  indexGeneration_ = ++gIndexGenerations;
  if (KindIn(kind, {kKindHE, kKindTE, kKindGV, kKindTM, kKindQZ, kKindJP}))
    backend_.SetFileRefCallBack(&IndexCompleteCallback, indexGeneration_);

  // 6. Open the recording.
  if (!backend_.OpenFile(job.sourcePath)) {
    std::string reason;
    if (!backend_.IsAttached())
      reason = "cannot open the recording: " + backend_.LastAttachError();
    else
      reason = "the playback library cannot open the recording (error " + std::to_string(backend_.GetLastError()) +
               ")";
    FailStart(job, texts::kCannotOpenSource, reason);
    backend_.CloseFile();
    return;
  }

  // 7. This library forgets both at open.
  if (kind == kKindHB) {
    backend_.SetFileEndMsg(messageWindow_, WM_FILE_END);
    backend_.SetFileRefCallBack(&IndexCompleteCallback, indexGeneration_);
  }

  // 8, 9. Frame total, after the index when the library builds one.
  e.previousKind = kind;
  e.totalFrames = backend_.GetFileTotalFrames();
  if (KindIn(kind, {kKindHE, kKindJP, kKindGV, kKindTM, kKindQZ, kKindHB}) && !e.indexReady) WaitForIndex();

  // 10. The AVI file.
  if (!e.writer.Open(job.destPath)) {
    const int error = errno;
    FailStart(job, texts::kCannotCreateAvi,
              "cannot create the AVI file " + job.destPath + (error ? std::string(": ") + std::strerror(error) : ""));
    backend_.CloseFile();
    return;
  }

  // 11. The frame intake.
  e.ResetIntake(job.convertAudio != 0);
  if (options_.intakeThread && !intake_)
    intake_ = std::make_unique<IntakeThread>(
        [&e](uint8_t* buffer, int32_t size, FrameInfo* info) { e.OnDecodedFrame(buffer, size, info); });
  backend_.SetDecCallBack(options_.intakeThread ? &IntakeThread::OnDecodedFrame : &OnDecodedFrame);

  // 12. Side sound readers of the kinds DH, HE, JP, TE, TM and TK/T6 start
  // here once they exist; until then those kinds convert without sound.

  // 13. Sound switched on before playing.
  if (!singleFile_ && kind == kKindTK && variant == kVariantT9) backend_.PlaySound();

  // 14. Play.
  const float positionBefore = backend_.GetPlayPos();
  int32_t converting = backend_.Play(videoWindow_);
  if (!converting) converting = ConfirmPlaying(positionBefore) ? 1 : 0;
  e.converting = converting;

  // 15. Sound switches and speed.
  if (!singleFile_ && (kind == kKindHK || kind == kKindGV)) backend_.PlaySound();
  if (kind == kKindTE) backend_.StopSound();
  if (KindIn(kind, {kKindTK, kKindJP, kKindDH, kKindTM})) backend_.Fast();

  // 16.
  if (converting) {
    job.status = kJobConverting;
    Wait(milliseconds(100));
    e.totalFrames = backend_.GetFileTotalFrames();
    if (!e.indexReady && IndexArrived()) OnIndexReady();
    return;
  }

  // The library did not play: undo the start so that no thread writes into
  // a file that is no longer a job's.
  e.stopRequested = 1;
  const bool noFrame = backend_.GetFileTotalFrames() == 0;
  backend_.Stop();
  backend_.CloseFile();
  DrainIntake();
  e.writer.Close();
  DiscardOutput(job.destPath);
  FailStart(job, texts::kCannotOpenSource,
            noFrame ? "the recording holds no complete frame (truncated or damaged)"
                    : "the playback library did not start playing the recording");
}

bool ConversionRunner::ConfirmPlaying(float positionBefore) {
  // Delivered pictures, or a position that moved (a recording that played
  // through without a picture still ends with its end message).
  auto playing = [&] { return engine_.framesWritten.load() > 0 || backend_.GetPlayPos() != positionBefore; };
  const auto deadline = Clock::now() + options_.playConfirmWait;
  while (Clock::now() < deadline) {
    if (playing()) return true;
    Wait(milliseconds(5));
  }
  return playing();
}

void ConversionRunner::IndexCompleteCallback(int32_t, int32_t user) { gIndexArrivedFor.store(user); }

bool ConversionRunner::IndexArrived() const { return gIndexArrivedFor.load() == indexGeneration_; }

void ConversionRunner::WaitForIndex() {
  const auto deadline = Clock::now() + options_.indexWait;
  while (!IndexArrived() && Clock::now() < deadline) Wait(milliseconds(1));
  if (IndexArrived())
    OnIndexReady();
  else
    engine_.totalFrames = backend_.GetFileTotalFrames();
}

void ConversionRunner::OnIndexReady() {
  const int32_t total = backend_.GetFileTotalFrames();
  const int32_t durationMs = backend_.GetFileTimeMs();
  engine_.totalFrames = total;
  if (total < 1 || durationMs < 1)
    engine_.indexFrameRate = 25;
  else
    engine_.indexFrameRate = int32_t(float(total) / (float(durationMs) * 0.001f));
  engine_.indexReady = 1;
}

bool ConversionRunner::FinishJob() {
  ConversionEngine& e = engine_;
  finishFailure_.clear();
  outputPictures_ = false;
  outputCompleted_ = true;

  // 1. The maker's converter writes its own file.
  if (IsMakerConverter(e.kind, e.variant)) {
    e.kind = 0;
    e.variant = 0;
    e.converting = 0;
    return true;
  }

  // 2. Stop the player before the file its callback writes is closed.
  if (e.converting.load()) {
    const BackendKind kind = e.kind;
    if (kind == kKindHE) {
      backend_.Stop();
      e.stopRequested = 1;  // the file stays open until the next start
    } else if (kind == kKindTM) {
      e.stopRequested = 1;
      backend_.Stop();
      backend_.CloseFile();
    } else {
      backend_.Stop();
      backend_.CloseFile();
    }
    // Pictures the library delivered before it stopped are written first.
    DrainIntake();
    if (kind == kKindHB) e.ReleaseJobBuffers();
    e.kind = 0;
    Wait(milliseconds(10));
    e.converting = 0;
  }

  // 3. Close the AVI file. A file without a picture, or one whose last
  // writes failed, is no conversion.
  const bool wasOpen = e.writer.IsOpen();
  outputPictures_ = e.writer.VideoOpen() && e.writer.VideoIndex() > 0;
  outputCompleted_ = e.writer.Close();

  // 4. File times.
  if (options_.modifyDestinationFileTime) {
    if (const ConversionJob* job = CurrentJob()) platform::CopyFileTimes(job->sourcePath, job->destPath);
  }

  if (!wasOpen) return true;
  if (!outputCompleted_)
    finishFailure_ = "the AVI file could not be completed (a write failed; is the disk full?)";
  else if (!outputPictures_)
    finishFailure_ = "no picture could be decoded from the recording; nothing was written";
  return finishFailure_.empty();
}

void ConversionRunner::MarkFailed(size_t index, const std::string& reason) {
  if (index >= jobs_.size()) return;
  jobs_[index].failure = reason;
  SetJobStatus(index, kJobFailed);
  notifier_.JobFailed(index, jobs_[index]);
}

void ConversionRunner::ConfirmAndStop() {
  if (!Converting()) return;
  if (notifier_.ShowTextMessage(texts::kConfirmStop, texts::kCaptionQuestion, MessageStyle::Question, "") ==
      MessageAnswer::Yes)
    StopCurrent();
}

void ConversionRunner::StopCurrent() {
  if (!Converting()) return;
  if (engine_.kind == kKindHE) backend_.CloseFile();
  FinishJob();
  if (!outputCompleted_) {
    MarkFailed(currentIndex_, finishFailure_);
    if (const ConversionJob* job = CurrentJob()) DiscardOutput(job->destPath);
  } else {
    SetJobStatus(currentIndex_, kJobStopped);
  }
  notifier_.ProgressChanged(0);
  notifier_.CurrentFileChanged("");
  notifier_.ButtonsChanged();
}

void ConversionRunner::OnConvertStatus(intptr_t lParam) {
  const auto code = uint16_t(uintptr_t(lParam) & 0xFFFF);
  if (code == CONVERT_PROGRESS) {
    // An index that completed after the start's wait gives the true total.
    if (Converting() && !engine_.indexReady.load() && IndexArrived()) OnIndexReady();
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
  if (!finishFailure_.empty() && !outputCompleted_) reason += "; " + finishFailure_;
  MarkFailed(currentIndex_, reason);
  if (!outputPictures_ || !outputCompleted_) {
    if (const ConversionJob* job = CurrentJob()) DiscardOutput(job->destPath);
  }
  if (singleFile_) {
    platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
  } else {
    platform::PostMessage(messageWindow_, WM_START_NEXT, 0, 0);
    notifier_.ButtonsChanged();
  }
}

void ConversionRunner::OnFileEnd(uintptr_t wParam) {
  // 1, 2. Notices of particular libraries that are not the end.
  if (engine_.previousKind == kKindTM && wParam == 0) return;
  if (engine_.previousKind == kKindLM && ((wParam >> 16) & 0xFFFF) == 2) {
    OnIndexReady();
    return;
  }
  // 3. Libraries may post the end more than once.
  platform::RemoveQueuedMessages(messageWindow_, WM_FILE_END);
  // An end that arrives after the job was failed or stopped ends nothing.
  if (!Converting()) return;
  // The intake may still hold the last pictures; once they are written, a
  // failure among them is reported by its own message, already queued.
  DrainIntake();
  if (engine_.stopRequested.load()) return;
  const bool releasedLater = engine_.previousKind == kKindHE;

  // 4, 5.
  notifier_.ProgressChanged(200);
  const bool written = FinishJob();
  if (written) {
    SetJobStatus(currentIndex_, kJobDone);
    if (!singleFile_) DeleteSourceIfSet(currentIndex_);
  } else {
    MarkFailed(currentIndex_, finishFailure_);
    if (const ConversionJob* job = CurrentJob()) DiscardOutput(job->destPath);
  }

  // 6.
  const auto now = Clock::now();
  if (singleFile_) {
    if (!releasedLater || now - lastClose_ > milliseconds(200)) {
      lastClose_ = now;
      platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
    }
    return;
  }
  if (releasedLater) {
    if (now - lastNextStart_ > milliseconds(200)) {
      lastNextStart_ = now;
      platform::PostMessage(messageWindow_, WM_START_NEXT, 0, 0);
    }
  } else {
    StartNext();
  }
  // 7.
  notifier_.ProgressChanged(0);
}

bool ConversionRunner::DestinationAllowed(ConversionJob& job) {
  if (!platform::PathExists(job.destPath) || options_.onDestinationExist == 1) return true;
  const size_t index = size_t(&job - jobs_.data());
  if (index < jobs_.size())
    SetJobStatus(index, kJobSkipped);
  else
    job.status = kJobSkipped;
  return false;
}

void ConversionRunner::DeleteSourceIfSet(size_t index) {
  if (!options_.deleteSource || index >= jobs_.size() || jobs_[index].status != kJobDone) return;
  std::remove(jobs_[index].sourcePath.c_str());
}

void ConversionRunner::SetJobStatus(size_t index, int32_t status) {
  if (index >= jobs_.size()) return;
  jobs_[index].status = status;
  if (status != kJobFailed) jobs_[index].failure.clear();
  notifier_.JobStatusChanged(index, status);
}

// --- Single-file mode --------------------------------------------------------

void ConversionRunner::RunCommandLineJob(ConversionJob job) {
  singleFile_ = true;
  job.outputSize = 1;
  job.customWidth = job.customHeight = 0;
  job.status = kJobPending;
  jobs_.assign(1, std::move(job));
  currentIndex_ = 0;
  jobCount_ = 1;
  engine_.messageWindow = messageWindow_;
  StartJob(jobs_[0]);
  if (jobs_[0].status == kJobConverting) {
    notifier_.CurrentFileChanged(jobs_[0].sourcePath);
    SetJobStatus(0, kJobConverting);
    return;
  }
  SetJobStatus(0, kJobFailed);
  notifier_.JobFailed(0, jobs_[0]);
  platform::PostMessage(messageWindow_, WM_CLOSE, 0, 0);
}

}  // namespace trelvix
