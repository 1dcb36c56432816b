#pragma once
// The conversion list: its rows, and which row the runner converts next.
// Start takes the rows in order, passes over those that ended (Done, Failed,
// Skipped), skips a row whose destination exists unless overwriting is set,
// and goes on after each job the runner ends; a job that ends Done, without
// losses and with its output in place, deletes its source when so set.
// StartAll sees the whole list before the first job starts: no two rows write
// one file and no row writes a source of the list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/engine/ConversionJob.h"
#include "converter/engine/ConversionRunner.h"
#include "converter/engine/Notifier.h"
#include "platform/Window.h"

namespace trelvix {

// The settings the list reads.
struct ListOptions {
  int onDestinationExist = 1;  // 1 overwrites; any other value skips the job
  bool deleteSource = false;   // delete the source after a job ends Done
  // An automatic batch run with "Exit On Complete": close the window when
  // the list is done instead of saying so.
  bool closeWhenDone = false;
};

class JobList {
 public:
  // Takes over the runner's job-ended notice.
  JobList(ConversionRunner& runner, Notifier& notifier);
  JobList(const JobList&) = delete;
  JobList& operator=(const JobList&) = delete;

  ListOptions& Options() { return options_; }
  // The rows; change them only while nothing converts.
  std::vector<ConversionJob>& Jobs() { return jobs_; }
  const std::vector<ConversionJob>& Jobs() const { return jobs_; }
  size_t CurrentIndex() const { return currentIndex_; }

  // WM_START_NEXT here, everything else to the runner; false for messages
  // of neither.
  bool HandleMessage(const platform::Message& message);

  // Start button: from the first row, after giving the rows distinct
  // destinations; text 53 when the list is empty.
  void StartAll();
  // Starts the next row that can run; when none is left, text 54 (or the
  // window is asked to close).
  void StartNext();

 private:
  // True when the row's destination may be written; otherwise the row is
  // Skipped.
  bool DestinationAllowed(size_t index);
  void DeleteSourceIfSet(size_t index);
  void JobEnded(size_t index, NextStart next);
  void ListExhausted();

  ConversionRunner& runner_;
  Notifier& notifier_;
  ListOptions options_;
  std::vector<ConversionJob> jobs_;
  size_t currentIndex_ = 0;
  size_t jobCount_ = 0;  // rows when Start was pressed
};

}  // namespace trelvix
