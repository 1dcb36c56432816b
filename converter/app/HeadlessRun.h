#pragma once
// The program's modes that need no display: one recording converted to one
// AVI file, and the folder named by a batch file. Both drive the runner on a
// headless message loop that stands in for the hidden frame window.
#include <string>
#include <vector>

#include "converter/config/Settings.h"

namespace trelvix {

// Process exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitJobFailed = 1;  // a conversion failed
inline constexpr int kExitRejected = 2;   // the arguments or the batch file were refused
// Every job converted or was skipped, but damaged data was skipped in at
// least one recording.
inline constexpr int kExitConvertedWithLosses = 3;
// Ended by a signal (SIGINT, SIGTERM): this plus the signal's number, 130 or 143.
inline constexpr int kExitSignalBase = 128;

// settings.singleFileSource to settings.singleFileOutput (or beside it).
int RunSingleFile(const Settings& settings);

// Every recognised recording that settings.batchSourcePattern selects.
int RunBatch(const Settings& settings);

// One job of a batch run in parallel, in a child process: source to
// destination, with the batch's rules for an existing output and for
// deleting the source.
int RunBatchJob(const Settings& settings, const std::string& source, const std::string& destination);

// The batch (settings loaded from batchFile) or the recordings (each to
// RECORDING.avi, as the single-file mode writes it), at most maxJobs
// conversions at once, each in a child process; the worst job's exit status.
int RunParallel(const Settings& settings, const std::string& batchFile, const std::vector<std::string>& recordings,
                int maxJobs);

}  // namespace trelvix
