/*
 * Reads and writes Converter.ini through platform::IniDocument and turns Settings into the options
 * a job takes. LoadSettings falls back to a default-constructed Settings for each missing key and
 * brings the custom size and frame pause into range. SaveSettings first brings the same fields
 * into range in the caller's Settings, then writes them into the loaded file so that other
 * sections and keys survive.
 */
#include "converter/config/Settings.h"

#include <algorithm>
#include <cmath>

#include "platform/Paths.h"
#include "platform/Profile.h"

namespace trelvix {
namespace {

// Gives the folder that EnsureFolder creates: "/a/b/Converter.ini" gives "/a/b", "/x.ini" gives
// "/", and a bare name gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SettingsFilePath() { return platform::ConfigFolder() + "/" + kSettingsFileName; }

int RoundCustomSize(int value) {
  value = std::clamp(value, kSmallestCustomSize, kLargestCustomSize);
  // After the clamp the value lies in 16..4096, and both ends are multiples of 8, so rounding
  // cannot leave the range. A half step rounds up: 20 gives 24, 19 gives 16, and 5000 gives 4096.
  return (value + 4) & ~7;
}

// Position 50 gives 1.0, 60 doubles the level, 40 halves it, and 0 gives 2^-5, about 0.031.
double AmplifyGain(int position) { return std::pow(2.0, (position - 50) / 10.0); }

Settings LoadSettings(const std::string& path, std::string* warning) {
  platform::IniDocument ini;
  // A missing file stays silent. Only a file that exists yet failed to load sets the warning, and
  // the defaults apply either way.
  if (!ini.Load(path) && platform::PathExists(path) && warning != nullptr)
    *warning = "the settings file " + path +
               (platform::RegularFileExists(path) ? " cannot be read" : " is not a regular file") +
               "; the default settings are used";
  const Settings defaults;
  Settings s;
  const char* section = kSettingsSection;

  s.defaultFolder = ini.GetString(section, keys::kDefaultFolder, "");
  // A missing or empty value is replaced by the documents folder and written to the file; the
  // result of that write is ignored.
  if (s.defaultFolder.empty()) {
    s.defaultFolder = platform::DocumentsFolder();
    platform::EnsureFolder(FolderOf(path));
    platform::WriteProfileString(path, section, keys::kDefaultFolder, s.defaultFolder);  // best effort
  }
  s.sameAsSourceFolder = ini.GetInt(section, keys::kSameAsSourceFolder, defaults.sameAsSourceFolder);
  s.convertAudio = ini.GetInt(section, keys::kConvertAudio, defaults.convertAudio);
  s.convertSpeed = ini.GetInt(section, keys::kConvertSpeed, defaults.convertSpeed);
  s.userDefinedFilters = ini.GetString(section, keys::kUserDefinedFilters, defaults.userDefinedFilters);
  s.filtersDescription = ini.GetString(section, keys::kFiltersDescription, defaults.filtersDescription);
  s.onDestinationExist = ini.GetInt(section, keys::kOnDestinationExist, defaults.onDestinationExist);
  s.deleteSource = ini.GetInt(section, keys::kDeleteSource, defaults.deleteSource);
  s.audioAmplify = ini.GetInt(section, keys::kAudioAmplify, defaults.audioAmplify);
  s.amplifyFactor = ini.GetInt(section, keys::kAmplifyFactor, defaults.amplifyFactor);
  s.outputResolution = ini.GetInt(section, keys::kOutputResolution, defaults.outputResolution);
  // A hand-edited file must not hand the engine an odd, negative or giant
  // picture size.
  s.outputVideoWidth = RoundCustomSize(ini.GetInt(section, keys::kOutputVideoWidth, defaults.outputVideoWidth));
  s.outputVideoHeight =
      RoundCustomSize(ini.GetInt(section, keys::kOutputVideoHeight, defaults.outputVideoHeight));
  s.modifyDestinationFileTime =
      ini.GetInt(section, keys::kModifyDestinationFileTime, defaults.modifyDestinationFileTime);
  // framePause stays unset unless the key exists, so an absent key is told apart from an explicit
  // 0.
  if (ini.HasKey(section, keys::kFramePause))
    s.framePause = std::clamp(ini.GetInt(section, keys::kFramePause, 0), 0, kLongestFramePause);
  return s;
}

bool SaveSettings(const std::string& path, Settings& s) {
  // Normalising in place lets the caller see the values as they are stored.
  s.outputVideoWidth = RoundCustomSize(s.outputVideoWidth);
  s.outputVideoHeight = RoundCustomSize(s.outputVideoHeight);
  if (s.framePause) s.framePause = std::clamp(*s.framePause, 0, kLongestFramePause);

  platform::IniDocument ini;
  // Loading first keeps the other keys and sections, and a missing file simply starts empty.
  if (!ini.Load(path) && platform::PathExists(path)) return false;  // there but unreadable: leave it alone
  const char* section = kSettingsSection;
  bool ok = ini.SetString(section, keys::kDefaultFolder, s.defaultFolder);
  // &= lets every setter run even after one fails, but nothing is saved unless all of them
  // succeeded.
  ok &= ini.SetInt(section, keys::kSameAsSourceFolder, s.sameAsSourceFolder);
  ok &= ini.SetInt(section, keys::kConvertAudio, s.convertAudio);
  ok &= ini.SetInt(section, keys::kConvertSpeed, s.convertSpeed);
  ok &= ini.SetString(section, keys::kUserDefinedFilters, s.userDefinedFilters);
  ok &= ini.SetString(section, keys::kFiltersDescription, s.filtersDescription);
  ok &= ini.SetInt(section, keys::kOnDestinationExist, s.onDestinationExist);
  ok &= ini.SetInt(section, keys::kDeleteSource, s.deleteSource);
  ok &= ini.SetInt(section, keys::kAudioAmplify, s.audioAmplify);
  ok &= ini.SetInt(section, keys::kAmplifyFactor, s.amplifyFactor);
  ok &= ini.SetInt(section, keys::kOutputResolution, s.outputResolution);
  ok &= ini.SetInt(section, keys::kOutputVideoWidth, s.outputVideoWidth);
  ok &= ini.SetInt(section, keys::kOutputVideoHeight, s.outputVideoHeight);
  ok &= ini.SetInt(section, keys::kModifyDestinationFileTime, s.modifyDestinationFileTime);
  // With framePause unset no key is written, so any value already in the file stays.
  if (s.framePause) ok &= ini.SetInt(section, keys::kFramePause, *s.framePause);
  if (!ok) return false;  // a value that cannot be stored (a line break in a text)
  platform::EnsureFolder(FolderOf(path));
  return ini.Save(path);
}

JobOutputOptions OutputOptionsFor(const Settings& s) {
  JobOutputOptions o;
  o.convertAudio = s.convertAudio;
  o.outputSize = s.outputResolution;
  if (s.outputResolution == kOutputCustom) {
    o.customWidth = s.outputVideoWidth;
    o.customHeight = s.outputVideoHeight;
  }
  return o;
}

}  // namespace trelvix
