#pragma once
// Several conversions at once, each in a child process of its own (a
// playback library's port is not shared between conversions). The parent
// starts the children, relays their lines, draws one combined progress line
// on a terminal, passes SIGINT and SIGTERM on to them and ends with the exit
// status of the worst job.
#include <string>
#include <vector>

namespace trelvix {

struct ChildJob {
  std::string source;                  // the recording, for the lines
  std::string destination;             // the AVI file it writes
  std::vector<std::string> arguments;  // trelvix's arguments for the child
};

// How the jobs of a run ended.
struct JobCounts {
  size_t done = 0, withLosses = 0, skipped = 0, failed = 0;
};

struct ParallelSummary {
  JobCounts counts;
  size_t stopped = 0;     // by the signal, keeping what they wrote
  int interruptedBy = 0;  // the signal that stopped the run, or 0
};

// Runs the jobs in order, at most maxJobs at once. Starts nothing after a
// signal. Returns the counts of how the jobs ended.
ParallelSummary RunChildJobs(const std::vector<ChildJob>& jobs, int maxJobs);

}  // namespace trelvix
