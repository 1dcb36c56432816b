#pragma once
// Loading of libraries named as on Windows: "Name.dll" is loaded as
// libName.so from TRELVIX_LIBRARY_PATH, then next to the executable, then the
// system's search path; never from the current directory.
#include <string>

namespace platform {

using ModuleHandle = void*;

// "PlayCtrl.dll" -> "libPlayCtrl.so" (case kept; a name without ".dll" only
// gets the prefix and suffix).
std::string ModuleFileName(const std::string& dllName);
// Null when the library is not found or cannot be loaded.
ModuleHandle LoadModule(const std::string& dllName);
void* ResolveEntry(ModuleHandle module, const char* entryName);
void FreeModule(ModuleHandle module);
// Folder of the running executable, ending without a separator.
std::string ExecutableFolder();

}  // namespace platform
