/*
 * Turns the program's argument list into a CommandLine, then into settings. ParseCommandLine reads
 * the leading options and hands the rest to the probe, parallel or batch-job parser; otherwise it
 * classifies one source and an optional output, checking the file system as it goes. Every refusal
 * is built by Refuse, so it carries mode Exit and a one-line reason. ApplyCommandLine takes the
 * parsed result afterwards and is the only step here that loads a batch file into Settings.
 */
#include "converter/config/CommandLine.h"

#include <cctype>

#include "converter/config/Destination.h"
#include "platform/Paths.h"

namespace trelvix {
namespace {

// Compares the last three characters in any case and needs no period, so "RUN.INI" and "cam.mini"
// both count.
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

bool IsOption(const std::string& arg) { return !arg.empty() && arg[0] == '-'; }

std::string UnknownOption(const std::string& arg) {
  // Options the leading loop accepts but that were met after a file are told to move; any other
  // text starting with '-' gets the hint to write it as "./name" when a file is meant.
  if (arg == "--probe" || arg == "--json" || arg == "--jobs" || arg.rfind("--jobs=", 0) == 0)
    return arg + " goes before the files";
  return "unknown option " + arg + " (write ./" + arg + " for a file)";
}

// Why path cannot be converted, or empty.
std::string SourceProblem(const std::string& path) {
  // The folder test comes first so that a folder gets its own message instead of "not a regular
  // file". A path that exists but is neither a folder nor a regular file, such as a device or a
  // pipe, gets the second message.
  if (platform::FolderExists(path))
    return path + " is a folder; give a recording, or a batch file naming the folder";
  if (platform::PathExists(path) && !platform::RegularFileExists(path)) return path + " is not a regular file";
  if (!platform::RegularFileExists(path)) return path + ": no such file";
  return {};
}

// "--jobs N" or "--jobs=N" at args[i]; advances i past it.
bool ParseJobs(const std::vector<std::string>& args, size_t& i, int& jobs) {
  std::string value;
  if (args[i].rfind("--jobs=", 0) == 0) {
    value = args[i].substr(7);
  } else {
    if (i + 1 >= args.size()) return false;
    // "--jobs" as the last argument has no count and is refused. Otherwise the next argument is
    // consumed, and the caller's loop increment then steps past it.
    value = args[++i];
  }
  // At most two digits keeps std::stoi from overflowing or throwing, and signs and spaces fail the
  // digit test: "--jobs=08" gives 8, while "--jobs 100" and "--jobs -2" are refused.
  if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  jobs = std::stoi(value);
  return jobs >= 1 && jobs <= kMaxJobs;
}

CommandLine ParseProbe(std::vector<std::string> paths, bool json) {
  if (paths.empty()) return Refuse("--probe needs at least one file or folder");
  for (const std::string& path : paths)
    if (IsOption(path)) return Refuse(UnknownOption(path));
  CommandLine c;
  c.mode = StartMode::Probe;
  c.paths = std::move(paths);
  c.json = json;
  return c;
}

CommandLine ParseParallel(std::vector<std::string> rest, int jobs) {
  if (rest.empty()) return Refuse("--jobs needs a batch file or recordings");
  for (const std::string& arg : rest) {
    if (IsOption(arg)) return Refuse(UnknownOption(arg));
    // Every argument is checked before the batch-file decision, so a missing batch file is refused
    // the same way as a missing recording.
    if (std::string problem = SourceProblem(arg); !problem.empty()) return Refuse(problem);
  }
  CommandLine c;
  c.mode = StartMode::Parallel;
  c.jobs = jobs;
  // Only the first argument can be the batch file, and it must stand alone. An "ini" name later in
  // the list is refused rather than converted as a recording.
  if (EndsInIni(rest[0])) {
    if (rest.size() > 1) return Refuse("unexpected argument " + rest[1] + " after the batch file " + rest[0]);
    c.batchFile = rest[0];
  } else {
    for (const std::string& recording : rest)
      if (EndsInIni(recording)) return Refuse("a batch file (" + recording + ") goes alone after --jobs N");
    c.paths = std::move(rest);
  }
  return c;
}

// The child's form, written by the parent: the batch file, then the job.
CommandLine ParseBatchJob(const std::vector<std::string>& rest) {
  if (rest.size() != 3) return Refuse("--batch-job needs a batch file, a recording and an output");
  CommandLine c;
  c.mode = StartMode::BatchJob;
  c.batchFile = rest[0];
  c.source = rest[1];
  c.destination = rest[2];
  return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  bool probe = false, json = false, parallel = false;
  int jobs = 1;
  size_t i = 0;
  for (; i < args.size() && IsOption(args[i]); ++i) {
    const std::string& arg = args[i];
    if (arg == "--probe") {
      probe = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
      if (!ParseJobs(args, i, jobs)) return Refuse("--jobs needs a count from 1 to " + std::to_string(kMaxJobs));
      parallel = true;
    } else if (arg == "--batch-job" && i == 0) {
      return ParseBatchJob({args.begin() + 1, args.end()});
    } else {
      return Refuse(UnknownOption(arg));
    }
  }
  std::vector<std::string> rest(args.begin() + long(i), args.end());
  if (probe && parallel) return Refuse("--probe converts nothing; leave out --jobs");
  if (probe) return ParseProbe(std::move(rest), json);
  if (json) return Refuse("--json goes with --probe");
  if (parallel) return ParseParallel(std::move(rest), jobs);

  // With no option flag set, the loop above stopped at index 0, so this scan finds an option
  // written after the source. For example, "cam.dav --jobs 4" is told to put the option before the
  // files.
  for (const std::string& arg : args)
    if (IsOption(arg)) return Refuse(UnknownOption(arg));
  if (args.size() > 2) return Refuse("unexpected argument " + args[2]);

  const std::string& first = args[0];
  if (std::string problem = SourceProblem(first); !problem.empty()) return Refuse(problem);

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
  // The destination is worked out before the check, because the output text alone does not say
  // whether it names a folder, a file or nothing.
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
    case StartMode::BatchJob:
      // LoadBatchFile leaves settings untouched when it refuses, so batchMode is set from its
      // result here and is false on refusal.
      settings.batchMode = LoadBatchFile(c.batchFile, settings, report);
      return settings.batchMode;
    case StartMode::Parallel:
      // Recordings named on the command line need no batch file loaded and no other setting.
      if (c.batchFile.empty()) return true;
      settings.batchMode = LoadBatchFile(c.batchFile, settings, report);
      return settings.batchMode;
    case StartMode::Probe:
      return true;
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
