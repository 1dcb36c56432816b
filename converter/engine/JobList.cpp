/*
 * Runs the list one job at a time. StartAll fixes the row count and gives the rows distinct
 * destinations, then StartNext advances currentIndex_ to the first row the runner accepts. When
 * the runner reports that a job ended, JobEnded deletes the source if that is set. It then
 * continues at once, later through a posted WM_START_NEXT that HandleMessage routes back to
 * StartNext, or not at all, as the runner's NextStart says. Once no row is left, ListExhausted
 * asks the window to close or reports the end.
 */
#include "converter/engine/JobList.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "converter/engine/DistinctDestinations.h"
#include "platform/Paths.h"

namespace trelvix {

JobList::JobList(ConversionRunner& runner, Notifier& notifier) : runner_(runner), notifier_(notifier) {
  // The handler captures this, so the list has to outlive every job-ended notice the runner sends.
  runner_.SetJobEndedHandler([this](size_t index, NextStart next) { JobEnded(index, next); });
}

bool JobList::HandleMessage(const platform::Message& message) {
  if (message.id == WM_START_NEXT) {
    StartNext();
    return true;
  }
  return runner_.HandleMessage(message);
}

void JobList::StartAll() {
  if (runner_.Converting()) return;
  // Rows added after Start are not taken by this run, because StartNext stops at jobCount_.
  jobCount_ = jobs_.size();
  if (jobCount_ == 0) {
    notifier_.ShowTextMessage(texts::kListEmpty, texts::kCaptionInformation, MessageStyle::Information, "");
    return;
  }
  // Saved before renaming, so the notifier can show each changed row's first choice next to its
  // new destination.
  std::vector<std::string> firstChoices;
  for (const ConversionJob& job : jobs_) firstChoices.push_back(job.destPath);
  for (size_t index : GiveDistinctDestinations(jobs_))
    notifier_.DestinationChanged(index, jobs_[index], firstChoices[index]);
  currentIndex_ = 0;
  StartNext();
}

void JobList::StartNext() {
  if (runner_.Converting()) return;  // one job at a time, whoever asks
  for (; currentIndex_ < jobCount_ && currentIndex_ < jobs_.size(); ++currentIndex_) {
    ConversionJob& job = jobs_[currentIndex_];
    // Pending, Converting and Stopped rows are attempted, so Start resumes
    // stopped jobs.
    if (job.status == kJobFailed || job.status == kJobDone || job.status == kJobSkipped) continue;
    // DestinationAllowed has already marked the row Skipped, so a later StartNext passes over it.
    if (!DestinationAllowed(currentIndex_)) continue;
    if (runner_.StartJob(job, currentIndex_)) {
      notifier_.CurrentFileChanged(job.sourcePath);
      runner_.SetJobStatus(job, currentIndex_, kJobConverting);
      notifier_.ButtonsChanged();
      return;
    }
    // When StartJob returns false it may have marked the row Failed; only then is the row
    // reported, and the loop moves on to the next row either way.
    if (job.status == kJobFailed) {
      runner_.SetJobStatus(job, currentIndex_, kJobFailed);
      notifier_.JobFailed(currentIndex_, job);
    }
  }
  // Also reached at once when currentIndex_ is already past jobCount_, for example on a posted
  // WM_START_NEXT after the last job.
  ListExhausted();
}

void JobList::JobEnded(size_t index, NextStart next) {
  DeleteSourceIfSet(index);
  switch (next) {
    case NextStart::Now:
      StartNext();
      break;
    case NextStart::Posted:
      // Posting defers StartNext until the runner's window handles the message, instead of running
      // it inside the runner's own call.
      platform::PostMessage(runner_.MessageWindow(), WM_START_NEXT, 0, 0);
      break;
    case NextStart::None:
      break;
  }
}

void JobList::ListExhausted() {
  if (options_.closeWhenDone) {
    platform::PostMessage(runner_.MessageWindow(), WM_CLOSE, 0, 0);
  } else {
    notifier_.ShowTextMessage(texts::kAllProcessed, texts::kCaptionInformation, MessageStyle::Information, "");
    notifier_.ProgressChanged(0);
    notifier_.CurrentFileChanged("");
  }
  notifier_.ButtonsChanged();
}

bool JobList::DestinationAllowed(size_t index) {
  ConversionJob& job = jobs_[index];
  // A destination that does not exist is always allowed; an existing one is allowed only when
  // onDestinationExist is 1.
  if (!platform::PathExists(job.destPath) || options_.onDestinationExist == 1) return true;
  runner_.SetJobStatus(job, index, kJobSkipped);
  return false;
}

// Only a source whose own output is complete goes: the job ended Done (the
// AVI file was closed without error and holds pictures), nothing of the
// recording was lost, and the output is there as a file of its own.
void JobList::DeleteSourceIfSet(size_t index) {
  if (!options_.deleteSource || index >= jobs_.size()) return;
  const ConversionJob& job = jobs_[index];
  if (job.status != kJobDone || job.losses.Any()) return;
  // The output must be a regular file with a nonzero size; when its device and inode equal the
  // source's, the output is the source itself and the source is kept.
  struct stat output {}, source {};
  if (::stat(job.destPath.c_str(), &output) != 0 || !S_ISREG(output.st_mode) || output.st_size == 0) return;
  if (::stat(job.sourcePath.c_str(), &source) != 0) return;
  if (source.st_dev == output.st_dev && source.st_ino == output.st_ino) return;
  std::remove(job.sourcePath.c_str());
}

}  // namespace trelvix
