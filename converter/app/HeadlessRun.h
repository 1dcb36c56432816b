#pragma once
// The program's modes that need no display: one recording converted to one
// AVI file, and the folder named by a batch file. Both drive the runner on a
// headless message loop that stands in for the hidden frame window.
#include <string>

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

}  // namespace trelvix
