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

// Applies a batch file to the settings in memory (the settings file is never
// written). "Source Path" is required and its folder must exist; a non-empty
// "Destination Path" turns "Same as Source Folder" off and its folder, which
// must exist, becomes the destination folder. Every other key is read with
// its default and applied only when its value is one of the listed words,
// exactly, case included. Accepted: true, batchMode set. Rejected: false and
// `settings` left as it was.
bool LoadBatchFile(const std::string& path, Settings& settings);

// The files a batch source pattern selects, sorted by name; folders are
// never selected. Empty when the pattern's folder does not exist.
std::optional<std::vector<std::string>> ExpandBatchSources(const std::string& pattern);

}  // namespace trelvix
