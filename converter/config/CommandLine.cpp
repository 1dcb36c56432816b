#include "converter/config/CommandLine.h"

#include <cctype>

#include "converter/config/BatchFile.h"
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

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  if (args.empty()) return c;
  if (args.size() > 1) c.output = args[1];
  const std::string& first = args[0];
  if (!platform::RegularFileExists(first)) {
    c.mode = StartMode::Exit;
  } else if (EndsInIni(first)) {
    c.mode = StartMode::Batch;
    c.batchFile = first;
  } else {
    c.mode = StartMode::SingleFile;
    c.source = first;
  }
  return c;
}

bool ApplyCommandLine(const CommandLine& c, Settings& settings) {
  settings.singleFileOutput = c.output;
  switch (c.mode) {
    case StartMode::Interactive:
      return true;
    case StartMode::Batch:
      settings.batchMode = LoadBatchFile(c.batchFile, settings);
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
