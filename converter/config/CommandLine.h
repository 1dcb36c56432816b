#pragma once
// The converter's command line: nothing (interactive), a batch file, or one
// recording with an optional output path.
#include <string>
#include <vector>

#include "converter/config/BatchFile.h"
#include "converter/config/Settings.h"

namespace trelvix {

enum class StartMode {
  Interactive,  // no arguments: the main window
  Batch,        // an existing file whose name ends in "ini" (any case)
  SingleFile,   // any other existing file: convert it without the main window
  Exit,         // arguments refused: end at once
};

struct CommandLine {
  StartMode mode = StartMode::Interactive;
  std::string batchFile;    // Batch
  std::string source;       // SingleFile
  std::string output;       // the second argument; empty when absent
  std::string destination;  // SingleFile: the AVI file to write (CommandLineDestination)
  std::string refusal;      // Exit: one line saying why
};

// Classifies the arguments after the program name. Refused (Exit): a first
// argument that is missing, a folder or not a regular file; an argument
// starting with '-' ("--" too; the options are handled before); more than two
// arguments, or a second one after a batch file; an output that is a device,
// a pipe or a file in a missing folder. Looks at the file system only.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Puts a parsed command line into the settings in memory: loads the batch
// file (batchMode when accepted; `report` gets its refusal or notes) or sets
// the single-file mode, source and output. False when the program is to end
// at once (Exit, or a batch file that was refused).
bool ApplyCommandLine(const CommandLine& commandLine, Settings& settings, BatchFileReport* report = nullptr);

}  // namespace trelvix
