/*
 * Reads the batch run's settings from one INI section into a copy of Settings and commits the copy
 * only when nothing refused the file. Every key falls back to a default word, and the first
 * unknown word or missing folder becomes the single refusal, while notes record values taken in a
 * way the user may not expect. The remaining functions serve the run itself: they split a value
 * into its folder, expand the source pattern into files, and take out of that list the files this
 * program wrote itself, so that a source folder that is also the destination does not convert its
 * own outputs.
 */
#include "converter/config/BatchFile.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <utility>

#include "converter/config/Destination.h"
#include "converter/config/OutputNames.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace trelvix {
namespace {

using Choice = std::pair<const char*, int>;  // a word and the number it stands for

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  // Case-insensitive whole-string match: both strings must end together, so "yes" matches "Yes"
  // but "Ye" does not.
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Refusals keep the first reason: the rest of the file no longer matters.
void Refuse(std::string& refusal, const std::string& why) {
  if (refusal.empty()) refusal = why;
}

// The number of the word `key` holds, in any case; a missing or empty value
// reads as `fallback`. A word outside the list refuses the file.
int ReadWord(const platform::IniDocument& ini, const char* key, const char* fallback,
             std::initializer_list<Choice> words, std::string& refusal) {
  std::string value = ini.GetString(kBatchSection, key, "");
  // A missing key and an empty value both take the fallback word.
  if (value.empty()) value = fallback;
  std::string listed;
  for (const Choice& w : words) {
    if (EqualNoCase(value, w.first)) return w.second;
    listed += (listed.empty() ? "" : ", ") + Quoted(w.first);
  }
  // 0 is returned on refusal so reading goes on, but the refused file is never applied.
  Refuse(refusal, Quoted(key) + " has the unknown word " + Quoted(value) + " (known: " + listed + ")");
  return 0;
}

int ReadYesNo(const platform::IniDocument& ini, const char* key, const char* fallback, std::string& refusal) {
  return ReadWord(ini, key, fallback, {{"Yes", 1}, {"No", 0}}, refusal);
}

// The folder of a path key's value, which must exist; `example` shows a value
// that names one.
std::string ExistingFolder(const char* key, const std::string& value, const char* example, std::string& refusal) {
  const std::string folder = BatchFolderPart(value);
  if (folder.empty())
    Refuse(refusal, Quoted(key) + " " + value + " names no folder (write it as " + example + ")");
  else if (!platform::FolderExists(folder))
    Refuse(refusal, "the folder of " + Quoted(key) + ", " + folder + ", does not exist");
  return folder;
}

// "dir/cam1 (2).avi" -> "dir/cam1.avi": the name a list gives the second of
// two recordings with one title. Unchanged when the title has no such number.
std::string WithoutCopyNumber(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  // The name must be long enough to hold " (n)" and must end in ")" just before the extension.
  if (dot < nameStart + 4 || path[dot - 1] != ')') return path;
  size_t open = dot - 2;
  while (open > nameStart && std::isdigit(static_cast<unsigned char>(path[open]))) --open;
  // At least one digit is required, after "(" and a space, with a title before the space;
  // "(2).avi" alone is left as it is.
  if (open == dot - 2 || path[open] != '(' || open == nameStart || path[open - 1] != ' ') return path;
  // Worked case: in "dir/cam1 (2).avi" open stops at index 9, and the parts before index 8 and
  // from the dot give "dir/cam1.avi".
  return path.substr(0, open - 1) + path.substr(dot);
}

// A RIFF AVI file, as every output of this program is.
bool IsAviFile(const std::string& path) {
  char head[12] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than 12 bytes fails the read and counts as not AVI.
  return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

}  // namespace

std::string BatchFolderPart(const std::string& value) {
  size_t cut = value.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  std::string folder = value.substr(0, cut);
  for (char& c : folder)
    if (c == '\\') c = '/';
  return folder.empty() ? "/" : folder;
}

bool LoadBatchFile(const std::string& path, Settings& settings, BatchFileReport* report) {
  BatchFileReport scratch;
  // The report is optional; without one the results go to a local copy.
  BatchFileReport& out = report != nullptr ? *report : scratch;
  out = {};
  platform::IniDocument ini;
  if (!ini.Load(path)) {
    out.refusal = platform::PathExists(path) && !platform::RegularFileExists(path)
                      ? "it is not a regular file"
                      : "cannot read the batch file";
    return false;
  }
  // Changes go into a copy so that a refused file leaves the caller's settings untouched.
  Settings next = settings;
  std::string& refusal = out.refusal;

  const std::string source = ini.GetString(kBatchSection, batch_keys::kSourcePath, "");
  if (source.empty())
    Refuse(refusal, Quoted(batch_keys::kSourcePath) + " is missing or empty in section [" + kBatchSection + "]");
  else
    ExistingFolder(batch_keys::kSourcePath, source, "a folder and a pattern, such as /recordings/*.264", refusal);
  next.batchSourcePattern = source;

  const std::string destination = ini.GetString(kBatchSection, batch_keys::kDestinationPath, "");
  if (destination.empty()) {
    next.sameAsSourceFolder = 1;
  } else {
    next.sameAsSourceFolder = 0;
    next.defaultFolder = ExistingFolder(batch_keys::kDestinationPath, destination,
                                        "a folder ending in /, such as /converted/", refusal);
    // The destination value is known to be non-empty here. "/converted/out" writes into
    // "/converted" and adds a note.
    const char last = destination.back();
    if (last != '/' && last != '\\')
      out.notes.push_back(Quoted(batch_keys::kDestinationPath) + " " + destination +
                          " does not end in a separator: the outputs go into " + next.defaultFolder +
                          " (end the value with / to write into " + destination + ")");
  }

  next.convertSpeed = ReadWord(ini, batch_keys::kConvertSpeed, "High",
                               {{"High", kSpeedHigh}, {"Middle", kSpeedMiddle}, {"Low", kSpeedLow}}, refusal);
  next.convertAudio = ReadYesNo(ini, batch_keys::kConvertAudio, "Yes", refusal);
  next.onDestinationExist =
      ReadWord(ini, batch_keys::kOnDestFileExist, "Overwrite",
               {{"Skip", kSkipExisting}, {"Overwrite", kOverwriteExisting}, {"Rename", kRenameExisting}}, refusal);
  next.deleteSource = ReadYesNo(ini, batch_keys::kDeleteSourceFile, "No", refusal);
  next.showMainWindow = ReadYesNo(ini, batch_keys::kShowMainWindow, "No", refusal);
  next.showTrayIcon = ReadYesNo(ini, batch_keys::kShowTrayIcon, "Yes", refusal);
  next.exitOnComplete = ReadYesNo(ini, batch_keys::kExitOnComplete, "No", refusal);
  if (!next.exitOnComplete) next.showTrayIcon = true;  // a run that stays open shows where it is

  if (!refusal.empty()) {
    // On refusal only the refusal is reported; notes about values are dropped.
    out.notes.clear();
    return false;
  }
  next.batchMode = true;
  settings = std::move(next);
  return true;
}

std::optional<std::vector<std::string>> ExpandBatchSources(const std::string& pattern) {
  // nullopt marks an unusable pattern, as distinct from a pattern that matches no files.
  if (pattern.empty() || !platform::FolderExists(BatchFolderPart(pattern))) return std::nullopt;
  return platform::ExpandPattern(pattern);
}

std::vector<std::string> LeaveOutOwnOutputs(std::vector<std::string>& files, const Settings& settings) {
  const auto normal = [](const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); };
  std::set<std::string> destinations;
  // Every listed file's destination is collected, so any file in the list may turn out to be
  // another file's output.
  for (const std::string& file : files) destinations.insert(normal(DestinationFor(file, settings)));
  std::vector<std::string> outputs;
  std::erase_if(files, [&](const std::string& file) {
    const std::string path = normal(file);
    // A file also counts as output-named when removing its copy number gives a destination, as a
    // rename of an existing output would produce.
    const bool namedAsOutput = destinations.count(path) != 0 || destinations.count(WithoutCopyNumber(path)) != 0;
    // A recording that only happens to be named like an output stays one.
    if (!IsUnfinishedOutput(file) && !(namedAsOutput && IsAviFile(file))) return false;
    // Removed entries are returned so the caller can report them.
    outputs.push_back(file);
    return true;
  });
  return outputs;
}

}  // namespace trelvix
