#pragma once
// Batch configuration files (section "Batch Convert Setting"): a folder of
// recordings to convert and options for this run only, and the search of the
// recordings they name.
#include <optional>
#include <string>
#include <vector>

#include "converter/config/Settings.h"

namespace trelvix {

inline constexpr const char* kBatchSection = "Batch Convert Setting";

// Keys of section "Batch Convert Setting".
namespace batch_keys {
inline constexpr const char* kSourcePath = "Source Path";
inline constexpr const char* kDestinationPath = "Destination Path";
inline constexpr const char* kConvertSpeed = "Convert Speed";
inline constexpr const char* kConvertAudio = "Convert Audio";
inline constexpr const char* kOnDestFileExist = "On DestFile Exist";
inline constexpr const char* kDeleteSourceFile = "Delete Source File";
inline constexpr const char* kShowMainWindow = "Show Main Window";
inline constexpr const char* kShowTrayIcon = "Show Tray Icon";
inline constexpr const char* kExitOnComplete = "Exit On Complete";
}  // namespace batch_keys

// The folder of a batch path: the text before its last separator ('/' or
// '\'), with '\' turned into '/'. "/rec/*.dav" -> "/rec", "/out/" -> "/out",
// "/out" -> "/" ; empty when there is no separator.
std::string BatchFolderPart(const std::string& value);

// What loading a batch file has to tell its user.
struct BatchFileReport {
  std::string refusal;             // why the file was refused, naming the key; empty when accepted
  std::vector<std::string> notes;  // lines to show before the run of an accepted file
};

// Applies a batch file to the settings in memory (the settings file is never
// written). "Source Path" is required and its folder must exist; a non-empty
// "Destination Path" turns "Same as Source Folder" off and its folder (the
// part before the last separator), which must exist, becomes the destination
// folder; a value not ending in a separator gets a note naming that folder.
// Every other key holds one of its listed words, in any case; a missing or
// empty value means the key's default and any other word refuses the file.
// Only regular files are read. Accepted: true, batchMode set. Refused: false
// and `settings` left as it was.
bool LoadBatchFile(const std::string& path, Settings& settings, BatchFileReport* report = nullptr);

// The files a batch source pattern selects, sorted by name; folders are
// never selected. Empty when the pattern's folder does not exist.
std::optional<std::vector<std::string>> ExpandBatchSources(const std::string& pattern);

// Takes out of `files` the AVI files that another file of the list is
// converted to (DestinationFor with `settings`, or its "title (2).avi"...
// when two recordings share a title): what an earlier run over the same
// folder wrote, outputs, not recordings; and every file named as an
// unfinished output (IsUnfinishedOutput: being written, or kept from an
// interrupted run). A file named like an output that is no AVI file is a
// recording and stays. Returns them in order.
std::vector<std::string> LeaveOutOwnOutputs(std::vector<std::string>& files, const Settings& settings);

}  // namespace trelvix
