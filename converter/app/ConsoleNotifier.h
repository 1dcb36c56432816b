#pragma once
// What the command line tells its user: one line on standard error for every
// job that failed or was skipped, and on a terminal an updating progress
// line (per cent and pictures per second) with a line per finished job. In a
// child of a parallel run the progress goes to the parent instead.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/engine/ConversionJob.h"
#include "converter/engine/Notifier.h"

namespace trelvix {

class ConsoleNotifier : public Notifier {
 public:
  ConsoleNotifier();

  MessageAnswer ShowTextMessage(int text, int caption, MessageStyle style, const std::string& detail) override;
  void JobFailed(size_t index, const ConversionJob& job) override;
  void JobStatusChanged(size_t index, int32_t status) override;
  void DestinationChanged(size_t index, const ConversionJob& job, const std::string& previous) override;
  void ProgressChanged(int position) override;

  // The jobs of the run, for "[2/5]" on the progress line; 0 or 1 shows none.
  void SetJobTotal(size_t total) { jobTotal_ = total; }
  // Where progress goes: a terminal on standard error or output; null when
  // neither is one.
  bool Interactive() const { return progress_ != nullptr; }
  // A note for the terminal only (kept off logs).
  void Note(const std::string& text);

  // The runner's rows, for names in the lines.
  void SetJobs(const std::vector<ConversionJob>* jobs) { jobs_ = jobs; }

 private:
  void ClearProgressLine();
  double PicturesPerSecond() const;

  std::FILE* progress_ = nullptr;
  int parentFd_ = -1;  // a parallel run's child reports its progress here
  bool progressShown_ = false;
  size_t jobTotal_ = 0;
  size_t current_ = 0;
  const std::vector<ConversionJob>* jobs_ = nullptr;
  std::chrono::steady_clock::time_point jobStart_{};
  int32_t framesAtStart_ = 0;
};

}  // namespace trelvix
