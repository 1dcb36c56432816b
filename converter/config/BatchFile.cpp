#include "converter/config/BatchFile.h"

#include <initializer_list>
#include <utility>

#include "platform/Paths.h"
#include "platform/Profile.h"

namespace trelvix {
namespace {

using Word = std::pair<const char*, int>;

// Reads `key` with `fallback` as its default and stores the number of the
// word it matches exactly; any other value leaves `target` unchanged.
template <typename T>
void ApplyWord(const platform::IniDocument& ini, const char* key, const char* fallback,
               std::initializer_list<Word> words, T& target) {
  const std::string value = ini.GetString(kBatchSection, key, fallback);
  for (const Word& w : words) {
    if (value == w.first) {
      target = T(w.second);
      return;
    }
  }
}

const std::initializer_list<Word> kYesNo = {{"Yes", 1}, {"No", 0}};

}  // namespace

std::string BatchFolderPart(const std::string& value) {
  size_t cut = value.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  std::string folder = value.substr(0, cut);
  for (char& c : folder)
    if (c == '\\') c = '/';
  return folder.empty() ? "/" : folder;
}

bool LoadBatchFile(const std::string& path, Settings& settings) {
  platform::IniDocument ini;
  if (!ini.Load(path)) return false;
  Settings next = settings;

  const std::string source = ini.GetString(kBatchSection, batch_keys::kSourcePath, "");
  if (source.empty() || !platform::FolderExists(BatchFolderPart(source))) return false;
  next.batchSourcePattern = source;

  const std::string destination = ini.GetString(kBatchSection, batch_keys::kDestinationPath, "");
  if (destination.empty()) {
    next.sameAsSourceFolder = 1;
  } else {
    const std::string folder = BatchFolderPart(destination);
    if (!platform::FolderExists(folder)) return false;
    next.sameAsSourceFolder = 0;
    next.defaultFolder = folder;
  }

  ApplyWord(ini, batch_keys::kConvertSpeed, "High", {{"High", kSpeedHigh}, {"Middle", kSpeedMiddle}, {"Low", kSpeedLow}},
            next.convertSpeed);
  ApplyWord(ini, batch_keys::kConvertAudio, "Yes", kYesNo, next.convertAudio);
  ApplyWord(ini, batch_keys::kOnDestFileExist, "Overwrite",
            {{"Skip", kSkipExisting}, {"Overwrite", kOverwriteExisting}, {"Rename", kRenameExisting}},
            next.onDestinationExist);
  ApplyWord(ini, batch_keys::kDeleteSourceFile, "No", kYesNo, next.deleteSource);
  ApplyWord(ini, batch_keys::kShowMainWindow, "No", kYesNo, next.showMainWindow);
  ApplyWord(ini, batch_keys::kShowTrayIcon, "Yes", kYesNo, next.showTrayIcon);
  const std::string exitOnComplete = ini.GetString(kBatchSection, batch_keys::kExitOnComplete, "No");
  if (exitOnComplete == "Yes") {
    next.exitOnComplete = true;
  } else if (exitOnComplete == "No") {
    next.exitOnComplete = false;
    next.showTrayIcon = true;  // a run that stays open shows where it is
  }

  next.batchMode = true;
  settings = std::move(next);
  return true;
}

std::optional<std::vector<std::string>> ExpandBatchSources(const std::string& pattern) {
  if (pattern.empty() || !platform::FolderExists(BatchFolderPart(pattern))) return std::nullopt;
  return platform::ExpandPattern(pattern);
}

}  // namespace trelvix
