// Fuzzes the settings file: Converter.ini read from a file, the bounds the
// reader promises, a save and reload that keeps every number, and one key
// rewritten inside whatever document the input holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/config/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Profile.h"

namespace {

void CheckBounds(const trelvix::Settings& s) {
  // No key leaves the pause to the runner's default.
  fuzz::Require(!s.framePause || (*s.framePause >= 0 && *s.framePause <= trelvix::kLongestFramePause),
                "frame pause out of bounds");
  for (int side : {s.outputVideoWidth, s.outputVideoHeight})
    fuzz::Require(side >= trelvix::kSmallestCustomSize && side <= trelvix::kLargestCustomSize && side % 8 == 0,
                  "custom size not rounded");
}

void CheckNumbersKept(const trelvix::Settings& a, const trelvix::Settings& b) {
  fuzz::Require(a.sameAsSourceFolder == b.sameAsSourceFolder && a.convertAudio == b.convertAudio &&
                    a.convertSpeed == b.convertSpeed && a.onDestinationExist == b.onDestinationExist &&
                    a.deleteSource == b.deleteSource && a.audioAmplify == b.audioAmplify &&
                    a.amplifyFactor == b.amplifyFactor && a.outputResolution == b.outputResolution &&
                    a.outputVideoWidth == b.outputVideoWidth && a.outputVideoHeight == b.outputVideoHeight &&
                    a.modifyDestinationFileTime == b.modifyDestinationFileTime && a.framePause == b.framePause,
                "a saved setting read back as another number");
}

// Setting one key of an arbitrary document reads back, and survives the
// document's text being parsed again.
void CheckKeyRewrite(const std::string& text) {
  platform::IniDocument doc;
  doc.Parse(text);
  (void)doc.GetString(trelvix::kSettingsSection, trelvix::keys::kDefaultFolder, "");
  (void)doc.GetInt(trelvix::kSettingsSection, trelvix::keys::kAmplifyFactor, 50);
  if (!doc.SetInt(trelvix::kSettingsSection, trelvix::keys::kFramePause, 7)) return;
  fuzz::Require(doc.GetInt(trelvix::kSettingsSection, trelvix::keys::kFramePause, -1) == 7,
                "a key set in a document reads back as another value");
  platform::IniDocument again;
  again.Parse(doc.Text());
  fuzz::Require(again.GetInt(trelvix::kSettingsSection, trelvix::keys::kFramePause, -1) == 7,
                "a key set in a document is lost in its text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile(trelvix::kSettingsFileName, data, size);
  trelvix::Settings loaded = trelvix::LoadSettings(path);
  CheckBounds(loaded);
  if (trelvix::SaveSettings(path, loaded)) CheckNumbersKept(loaded, trelvix::LoadSettings(path));
  CheckKeyRewrite(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
