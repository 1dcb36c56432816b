#pragma once
// The converter's command line: nothing (interactive), a batch file, or one
// recording with an optional output path.
#include <string>
#include <vector>

#include "converter/config/Settings.h"

namespace trelvix {

enum class StartMode {
  Interactive,  // no arguments: the main window
  Batch,        // an existing file whose name ends in "ini" (any case)
  SingleFile,   // any other existing file: convert it without the main window
  Exit,         // a first argument that is missing or a folder: end at once
};

struct CommandLine {
  StartMode mode = StartMode::Interactive;
  std::string batchFile;  // Batch
  std::string source;     // SingleFile
  std::string output;     // the second argument; empty when absent
};

// Classifies the arguments after the program name; arguments after the
// second are ignored. Looks at the file system only to tell files from
// folders and missing paths.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Puts a parsed command line into the settings in memory: loads the batch
// file (batchMode when accepted) or sets the single-file mode, source and
// output. False when the program is to end at once (Exit, or a batch file
// that was rejected).
bool ApplyCommandLine(const CommandLine& commandLine, Settings& settings);

}  // namespace trelvix
