// Fuzzes batch files: a refused file leaves the settings as they were, an
// accepted one turns batch mode on, and its source pattern is expanded when
// it searches a single folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/config/BatchFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool SameRunOptions(const trelvix::Settings& a, const trelvix::Settings& b) {
  return a.defaultFolder == b.defaultFolder && a.sameAsSourceFolder == b.sameAsSourceFolder &&
         a.convertAudio == b.convertAudio && a.convertSpeed == b.convertSpeed &&
         a.onDestinationExist == b.onDestinationExist && a.deleteSource == b.deleteSource &&
         a.batchMode == b.batchMode && a.showMainWindow == b.showMainWindow && a.showTrayIcon == b.showTrayIcon &&
         a.exitOnComplete == b.exitOnComplete && a.batchSourcePattern == b.batchSourcePattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteTempFile("batch.ini", data, size);
  const trelvix::Settings before;
  trelvix::Settings settings = before;
  if (!trelvix::LoadBatchFile(path, settings)) {
    fuzz::Require(SameRunOptions(settings, before), "a refused batch file changed the settings");
    return 0;
  }
  fuzz::Require(settings.batchMode, "an accepted batch file left batch mode off");
  // A wildcard in the folder part could walk the whole file system.
  const std::string folder = trelvix::BatchFolderPart(settings.batchSourcePattern);
  if (folder.find_first_of("*?") == std::string::npos) (void)trelvix::ExpandBatchSources(settings.batchSourcePattern);
  return 0;
}
