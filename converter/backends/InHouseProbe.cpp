#include "converter/backends/InHouseProbe.h"

#include <mutex>

#include "platform/Module.h"

namespace trelvix {
namespace {

using ProbeEntry = int32_t (*)(int32_t fd, int32_t reserved);

std::mutex gProbeLock;
ProbeEntry gProbe = nullptr;

ProbeEntry LoadProbe() {
  std::lock_guard<std::mutex> lock(gProbeLock);
  if (gProbe) return gProbe;
  platform::ModuleHandle module = platform::LoadModule("Quorbel.dll");
  if (!module) return nullptr;
  gProbe = reinterpret_cast<ProbeEntry>(platform::ResolveEntry(module, "Quorbel_Probe"));
  if (!gProbe) platform::FreeModule(module);  // a library without the entry is of no use
  return gProbe;
}

// What recognition and a conversion call first; a library without them is
// not the in-house library.
constexpr const char* kEssentialEntries[] = {"Quorbel_Probe", "Quorbel_OpenFile", "Quorbel_Play"};

}  // namespace

std::string InHouseLibraryProblem() {
  std::string problem;
  platform::ModuleHandle module = platform::LoadModule("Quorbel.dll", &problem);
  if (module == nullptr) return problem;
  for (const char* entry : kEssentialEntries) {
    if (platform::ResolveEntry(module, entry) == nullptr) {
      problem = platform::MissingEntryProblem(module, "Quorbel.dll", entry);
      break;
    }
  }
  platform::FreeModule(module);
  return problem;
}

int32_t ProbeWithInHouseLibrary(int fd) {
  ProbeEntry probe = LoadProbe();
  return probe ? probe(fd, 0) : 0;
}

}  // namespace trelvix
