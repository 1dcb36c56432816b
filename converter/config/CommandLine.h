#pragma once
// The converter's command line: nothing (interactive), a batch file, or one
// recording with an optional output path; --probe to list what files are,
// and --jobs N to convert a batch or several recordings in child processes.
#include <string>
#include <vector>

#include "converter/config/BatchFile.h"
#include "converter/config/Settings.h"

namespace trelvix {

enum class StartMode {
  Interactive,  // no arguments: the main window
  Batch,        // an existing file whose name ends in "ini" (any case)
  SingleFile,   // any other existing file: convert it without the main window
  Probe,        // --probe [--json] PATH...: say what each file is, convert nothing
  Parallel,     // --jobs N with a batch file or one or more recordings
  BatchJob,     // --batch-job BATCH SOURCE DEST: one job of a parallel batch (a child)
  Exit,         // arguments refused: end at once
};

struct CommandLine {
  StartMode mode = StartMode::Interactive;
  std::string batchFile;    // Batch, BatchJob; Parallel when it converts a batch
  std::string source;       // SingleFile, BatchJob
  std::string output;       // the second argument; empty when absent
  std::string destination;  // SingleFile, BatchJob: the AVI file to write (CommandLineDestination)
  std::vector<std::string> paths;  // Probe: files and folders; Parallel: recordings
  bool json = false;               // Probe: JSON lines instead of tab-separated ones
  int jobs = 1;                    // Parallel: conversions at once
  std::string refusal;      // Exit: one line saying why
};

// Most conversions at once that --jobs takes.
inline constexpr int kMaxJobs = 64;

// Classifies the arguments after the program name. Refused (Exit): a first
// argument that is missing, a folder or not a regular file; an unknown
// argument starting with '-' (--help and --version are handled before); more
// than two arguments, or a second one after a batch file; an output that is a
// device, a pipe or a file in a missing folder; --json without --probe;
// --jobs without a count from 1 to kMaxJobs, or with an output argument or a
// recording that is not a regular file. Looks at the file system only.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Puts a parsed command line into the settings in memory: loads the batch
// file (batchMode when accepted; `report` gets its refusal or notes) or sets
// the single-file mode, source and output. False when the program is to end
// at once (Exit, or a batch file that was refused).
bool ApplyCommandLine(const CommandLine& commandLine, Settings& settings, BatchFileReport* report = nullptr);

}  // namespace trelvix
