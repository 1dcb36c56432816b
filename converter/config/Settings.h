#pragma once
// The converter's options: the settings file Converter.ini (section
// "Setting") and the run-time flags that batch files and the command line set.
#include <optional>
#include <string>

namespace trelvix {

inline constexpr const char* kSettingsFileName = "Converter.ini";
inline constexpr const char* kSettingsSection = "Setting";

// Keys of section "Setting".
namespace keys {
inline constexpr const char* kDefaultFolder = "Default Folder";
inline constexpr const char* kSameAsSourceFolder = "Same as Source Folder";
inline constexpr const char* kConvertAudio = "Convert Audio";
inline constexpr const char* kConvertSpeed = "Convert Speed";
inline constexpr const char* kUserDefinedFilters = "User-defined Filters";
inline constexpr const char* kFiltersDescription = "Filters Description";
inline constexpr const char* kOnDestinationExist = "On Destination Exist";
inline constexpr const char* kDeleteSource = "Delete Source";
inline constexpr const char* kAudioAmplify = "Audio Amplify";
inline constexpr const char* kAmplifyFactor = "Amplify Factor";
inline constexpr const char* kOutputResolution = "Output Resolution";
inline constexpr const char* kOutputVideoWidth = "Output Video Width";
inline constexpr const char* kOutputVideoHeight = "Output Video Height";
inline constexpr const char* kModifyDestinationFileTime = "Modify Destination File Time";
inline constexpr const char* kFramePause = "Frame Pause";
}  // namespace keys

inline constexpr const char* kDefaultFilters =
    "MP4;264;MPG;H64;H264;HE4;MPH;DAT;DAV;GV4;JP4;NV4;JP7;MV4;TM4;SM4;DVR;ATM;MG4;MOV;MPEG;CF4;801;800;601;600;"
    "692;IFV;MPK;BSR;TS;QZ4;GC3;RT4;STR;AV;ZV;GH;VDAT;MP6;HIK;H3CRD;LM;LM4;DJL;REC;XFV;XSF;LVF;GE5;ASF;BCTS;AVC";
inline constexpr const char* kDefaultFiltersDescription = "监控录像文件";

// "Convert Speed".
enum ConvertSpeed : int { kSpeedHigh = 0, kSpeedMiddle = 1, kSpeedLow = 2 };
// "On Destination Exist": 1 overwrites; 0 and 2 (a batch file's "Rename")
// skip the job.
enum DestinationExists : int { kSkipExisting = 0, kOverwriteExisting = 1, kRenameExisting = 2 };
// "Output Resolution": an index into "Original", "Auto", "Custom", then the
// presets 160 X 120 ... 704 X 576.
enum OutputResolution : int { kOutputOriginal = 0, kOutputAuto = 1, kOutputCustom = 2 };

// Bounds kept on the custom output size, whatever the file says.
inline constexpr int kSmallestCustomSize = 16;
inline constexpr int kLargestCustomSize = 4096;
inline constexpr int kLongestFramePause = 1000;

struct Settings {
  // Kept in Converter.ini.
  std::string defaultFolder;  // destination folder when sameAsSourceFolder is 0
  int sameAsSourceFolder = 1;
  int convertAudio = 1;
  int convertSpeed = kSpeedHigh;
  std::string userDefinedFilters = kDefaultFilters;  // extensions offered by the add dialog
  std::string filtersDescription = kDefaultFiltersDescription;
  int onDestinationExist = kOverwriteExisting;
  int deleteSource = 0;
  int audioAmplify = 0;
  int amplifyFactor = 50;  // slider position 0..101; see AmplifyGain
  int outputResolution = kOutputOriginal;
  int outputVideoWidth = 352;  // for kOutputCustom
  int outputVideoHeight = 288;
  int modifyDestinationFileTime = 0;  // give the output the source's file times
  // Milliseconds of rest after each picture, 0..kLongestFramePause. Unset
  // (no key): the runner's default, none with the intake thread.
  std::optional<int> framePause;

  // Run-time state; never written to the file.
  bool batchMode = false;
  bool showMainWindow = false;
  bool showTrayIcon = false;
  bool exitOnComplete = false;
  bool singleFileMode = false;
  std::string batchSourcePattern;
  std::string singleFileSource;
  std::string singleFileOutput;
};

// ConfigFolder()/Converter.ini.
std::string SettingsFilePath();

// Reads every key, missing ones (or a missing file) giving their defaults.
// An empty "Default Folder" becomes the user's documents folder, which is
// written back to the file. Custom sizes are brought into shape with
// RoundCustomSize and the frame pause into 0..kLongestFramePause. A file
// that is there but cannot be read (a named pipe, a folder, no permission) is
// never waited on nor written: the defaults apply and `warning` says why.
Settings LoadSettings(const std::string& path, std::string* warning = nullptr);

// Writes every key of the file (integers in decimal), keeping any other
// section and key. The custom size in `settings` is first rounded with
// RoundCustomSize, as the settings dialog hands it over. Creates the file's
// folder when missing. False when the file could not be written.
bool SaveSettings(const std::string& path, Settings& settings);

// At least 16, then to the nearest multiple of 8 ((value + 4) with the three
// low bits cleared): 13 -> 16, 355 -> 352, 356 -> 360. Capped at
// kLargestCustomSize.
int RoundCustomSize(int value);

// Gain of the "Amplify Factor" slider: 2^((position - 50) / 10).
double AmplifyGain(int position);

// The output fields a new conversion job takes from the settings.
struct JobOutputOptions {
  int convertAudio = 1;
  int outputSize = kOutputOriginal;
  int customWidth = 0;  // the custom size for kOutputCustom, else 0
  int customHeight = 0;
};
JobOutputOptions OutputOptionsFor(const Settings& settings);

}  // namespace trelvix
