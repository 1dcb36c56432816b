#pragma once
// Loading of libraries named as on Windows: "Name.dll" is loaded as
// libName.so from TRELVIX_LIBRARY_PATH, then next to the executable, then the
// system's search path; never from the current directory.
#include <string>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// "PlayCtrl.dll" -> "libPlayCtrl.so" (case kept; a name without ".dll" only
// gets the prefix and suffix).
std::string ModuleFileName(const std::string& dllName);
// Null when the library is not found or cannot be loaded; `problem` then
// says which and why. The first file found is the one used: a damaged one is
// reported, not passed over.
ModuleHandle LoadModule(const std::string& dllName, std::string* problem = nullptr);
// "libQuorbel.so at /x/libQuorbel.so": the file a loaded module came from.
std::string DescribeModule(ModuleHandle module, const std::string& dllName);
// "libQuorbel.so at /x/libQuorbel.so cannot be used: it has no entry E".
std::string MissingEntryProblem(ModuleHandle module, const std::string& dllName, const char* entryName);
// An entry named with the Windows standard-call decoration, "_Name@N", is
// the C function "Name" here (ELF names cannot hold the decoration: "@"
// marks a symbol version); the decorated name is tried first.
void* ResolveEntry(ModuleHandle module, const char* entryName);
void FreeModule(ModuleHandle module);
// File names (libName.so) of the libraries that LoadModule did not find
// anywhere since the last call, in the order asked for, each once; the list
// is then empty. Lets a host name the library a component was missing.
std::vector<std::string> TakeMissingModules();
// Folder of the running executable, ending without a separator.
std::string ExecutableFolder();

}  // namespace platform
