/*
 * Reports conversion events to the command-line user. The constructor picks where progress goes: a
 * child of a parallel run sends progress and skips to its parent's descriptor and draws no
 * progress line itself; otherwise progress goes to standard error or standard output, whichever is
 * a terminal, or nowhere. Failures, skips, losses and renamed destinations are always written to
 * standard error, and every print first erases a drawn progress line so the two never share a row.
 * The pictures-per-second figure is measured from the moment the current job starts converting.
 */
#include "converter/app/ConsoleNotifier.h"

#include <unistd.h>

#include "converter/app/ChildProgress.h"
#include "converter/engine/ConversionEngine.h"

namespace trelvix {

ConsoleNotifier::ConsoleNotifier() : parentFd_(childprogress::Descriptor()) {
  // A child of a parallel run: its parent draws the one progress line.
  if (parentFd_ >= 0) return;
  // Standard error is preferred. When neither stream is a terminal, progress_ stays null, so Note,
  // the progress line and the per-job finished line print nothing.
  if (isatty(STDERR_FILENO))
    progress_ = stderr;
  else if (isatty(STDOUT_FILENO))
    progress_ = stdout;
}

// Every question is answered No, so nothing waits for input.
MessageAnswer ConsoleNotifier::ShowTextMessage(int, int, MessageStyle style, const std::string&) {
  // Failures reach JobFailed with their reason; nobody answers questions here.
  return style == MessageStyle::Question ? MessageAnswer::No : MessageAnswer::Ok;
}

// "\r\033[K" returns to the start of the row and erases it. This happens only if a line was drawn,
// so ordinary output is never disturbed.
void ConsoleNotifier::ClearProgressLine() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", progress_);
  std::fflush(progress_);
  progressShown_ = false;
}

void ConsoleNotifier::Note(const std::string& text) {
  if (!progress_) return;
  ClearProgressLine();
  std::fprintf(progress_, "trelvix: %s\n", text.c_str());
  std::fflush(progress_);
}

// Pictures are counted since the job began converting. Under 0.05 s the rate is reported as 0, so
// tiny elapsed times give no absurd figures; 300 pictures in 2 s gives 150.
double ConsoleNotifier::PicturesPerSecond() const {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - jobStart_).count();
  const int32_t pictures = ProcessEngine().FramesWritten() - framesAtStart_;
  return seconds > 0.05 ? pictures / seconds : 0.0;
}

void ConsoleNotifier::JobFailed(size_t, const ConversionJob& job) {
  ClearProgressLine();
  std::fprintf(stderr, "trelvix: %s: %s\n", job.sourcePath.c_str(),
               job.failure.empty() ? "conversion failed" : job.failure.c_str());
  std::fflush(stderr);
}

void ConsoleNotifier::JobStatusChanged(size_t index, int32_t status) {
  // An unknown index, or no rows set, makes the event a no-op.
  const ConversionJob* job = jobs_ && index < jobs_->size() ? &(*jobs_)[index] : nullptr;
  if (!job) return;
  switch (status) {
    case kJobConverting:
      current_ = index;
      // Pictures counted from here: the job's start blocks the loop that
      // shows progress, so the first ones arrive before it looks.
      jobStart_ = std::chrono::steady_clock::now();
      framesAtStart_ = ProcessEngine().FramesWritten();
      // Draws a 0% line at once, so progress shows before the first real update arrives.
      ProgressChanged(0);
      break;
    case kJobSkipped:
      // The parent only learns of a skip from this line, and it uses it to count the job as
      // skipped rather than converted.
      if (parentFd_ >= 0) childprogress::WriteSkipped(parentFd_);
      ClearProgressLine();
      std::fprintf(stderr, "trelvix: %s: skipped, %s exists\n", job->sourcePath.c_str(), job->destPath.c_str());
      std::fflush(stderr);
      break;
    case kJobDone:
      // Losses are reported on standard error even without a terminal, before the finished line.
      if (job->losses.Any()) {
        ClearProgressLine();
        std::fprintf(stderr, "trelvix: %s: %s\n", job->sourcePath.c_str(), LossText(*job).c_str());
        std::fflush(stderr);
      }
      if (progress_) {
        ClearProgressLine();
        std::fprintf(progress_, "trelvix: %s -> %s (%d pictures, %.0f per second)\n", job->sourcePath.c_str(),
                     job->destPath.c_str(), int(ProcessEngine().FramesWritten()), PicturesPerSecond());
        std::fflush(progress_);
      }
      break;
    case kJobStopped:
      // Only an interrupt stops a headless job, and it says what was kept.
      ClearProgressLine();
      break;
    default:
      break;
  }
}

void ConsoleNotifier::DestinationChanged(size_t, const ConversionJob& job, const std::string& previous) {
  ClearProgressLine();
  std::fprintf(stderr, "trelvix: %s: writes %s (%s is another job's output or a recording of the list)\n",
               job.sourcePath.c_str(), job.destPath.c_str(), previous.c_str());
  std::fflush(stderr);
}

void ConsoleNotifier::ProgressChanged(int position) {
  // position runs in half-per-cent steps: ×5 gives permille for the parent and /2 gives per cent
  // here, so position 90 is 450 permille and 45%.
  if (parentFd_ >= 0) childprogress::WriteProgress(parentFd_, position * 5, ProcessEngine().FramesWritten());
  if (!progress_ || !jobs_ || current_ >= jobs_->size()) return;
  // An update arriving after the job left the converting state does not redraw the line.
  if ((*jobs_)[current_].status != kJobConverting) return;
  const std::string& path = (*jobs_)[current_].sourcePath;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string counter;
  // The counter appears only for runs with more than one job, for example "[2/5] ".
  if (jobTotal_ > 1) counter = "[" + std::to_string(current_ + 1) + "/" + std::to_string(jobTotal_) + "] ";
  std::fprintf(progress_, "\r\033[K%s%s  %3d%%  %.0f pictures/s", counter.c_str(), name.c_str(), position / 2,
               PicturesPerSecond());
  std::fflush(progress_);
  progressShown_ = true;
}

}  // namespace trelvix
