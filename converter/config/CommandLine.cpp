#include "converter/config/CommandLine.h"

#include <cctype>

#include "converter/config/Destination.h"
#include "platform/Paths.h"

namespace trelvix {
namespace {

bool EndsInIni(const std::string& name) {
  if (name.size() < 3) return false;
  const std::string tail = name.substr(name.size() - 3);
  return std::tolower(static_cast<unsigned char>(tail[0])) == 'i' &&
         std::tolower(static_cast<unsigned char>(tail[1])) == 'n' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'i';
}

CommandLine Refuse(std::string why) {
  CommandLine c;
  c.mode = StartMode::Exit;
  c.refusal = std::move(why) + " (see --help)";
  return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  for (const std::string& arg : args)
    if (!arg.empty() && arg[0] == '-') return Refuse("unknown option " + arg + " (write ./" + arg + " for a file)");
  if (args.size() > 2) return Refuse("unexpected argument " + args[2]);

  const std::string& first = args[0];
  if (platform::FolderExists(first))
    return Refuse(first + " is a folder; give a recording, or a batch file naming the folder");
  if (platform::PathExists(first) && !platform::RegularFileExists(first))
    return Refuse(first + " is not a regular file");
  if (!platform::RegularFileExists(first)) return Refuse(first + ": no such file");

  CommandLine c;
  if (args.size() > 1) c.output = args[1];
  if (EndsInIni(first)) {
    if (!c.output.empty()) return Refuse("unexpected argument " + c.output + " after the batch file " + first);
    c.mode = StartMode::Batch;
    c.batchFile = first;
    return c;
  }
  c.mode = StartMode::SingleFile;
  c.source = first;
  c.destination = CommandLineDestination(c.source, c.output);
  const std::string problem = CommandLineOutputProblem(c.output, c.destination);
  if (!problem.empty()) return Refuse(problem);
  return c;
}

bool ApplyCommandLine(const CommandLine& c, Settings& settings, BatchFileReport* report) {
  settings.singleFileOutput = c.output;
  switch (c.mode) {
    case StartMode::Interactive:
      return true;
    case StartMode::Batch:
      settings.batchMode = LoadBatchFile(c.batchFile, settings, report);
      return settings.batchMode;
    case StartMode::SingleFile:
      settings.singleFileMode = true;
      settings.singleFileSource = c.source;
      return true;
    case StartMode::Exit:
      break;
  }
  return false;
}

}  // namespace trelvix
