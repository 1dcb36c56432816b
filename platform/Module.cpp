/*
 * Loads shared libraries given Windows-style names, resolves their entries and builds messages
 * about them. LoadModule turns the name into a libName.so file name with ModuleFileName, looks for
 * that file in each absolute folder of TRELVIX_LIBRARY_PATH and then the executable's folder, and
 * opens the first one that exists; only when none exists does dlopen get the bare name. A
 * bare-name load that fails with a missing-file error is noted in a process-wide list under a
 * mutex, which TakeMissingModules hands out and empties. ResolveEntry falls back from a decorated
 * "_Name@N" entry to its plain name.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The file a loaded module came from; empty when unknown.
std::string ModulePath(ModuleHandle module) {
  // RTLD_DI_LINKMAP yields the module's link_map, whose l_name is the path the loader opened.
  link_map* map = nullptr;
  if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  return map->l_name;
}

std::mutex gMissingMutex;
std::vector<std::string> gMissing;

void NoteMissing(const std::string& file) {
  std::lock_guard lock(gMissingMutex);
  // Each file is recorded once, in the order it was first reported, however often its load fails.
  if (std::find(gMissing.begin(), gMissing.end(), file) == gMissing.end()) gMissing.push_back(file);
}

}  // namespace

std::vector<std::string> TakeMissingModules() {
  std::lock_guard lock(gMissingMutex);
  // Swapping the list for an empty one under the lock means a file noted concurrently lands either
  // in this result or in the next call's.
  return std::exchange(gMissing, {});
}

std::string ModuleFileName(const std::string& dllName) {
  std::string base = dllName;
  // Example: "Foo.DLL" is longer than 4, its lowered tail is ".dll", so base becomes "Foo" and the
  // result "libFoo.so"; a name of four characters or fewer is kept whole.
  if (base.size() > 4) {
    std::string ext = base.substr(base.size() - 4);
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") base.resize(base.size() - 4);
  }
  return "lib" + base + ".so";
}

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty folder, which LoadModule skips as not absolute.
  return ec ? std::string() : exe.parent_path().string();
}

ModuleHandle LoadModule(const std::string& dllName, std::string* problem) {
  auto fail = [&](std::string why) -> ModuleHandle {
    if (problem) *problem = std::move(why);
    return nullptr;
  };
  // Refusing '/' keeps callers from naming a path; files come only from the searched folders or
  // the system's search path.
  if (dllName.empty() || dllName.find('/') != std::string::npos) return fail(dllName + " is not a library name");
  const std::string file = ModuleFileName(dllName);
  auto open = [&](const std::string& what) -> ModuleHandle {
    // Clearing dlerror first makes the message read after a failed dlopen belong to this call.
    dlerror();
    if (ModuleHandle m = dlopen(what.c_str(), RTLD_NOW | RTLD_LOCAL)) return m;
    const char* error = dlerror();
    const std::string reason = error ? error : "unknown reason";
    // Only the bare-name attempt means no folder held the file; a file found in a folder but
    // failing to load is reported with its path instead.
    if (what == file) {
      if (reason.find("No such file") != std::string::npos) NoteMissing(file);
      return fail(file + " cannot be loaded: it is neither on TRELVIX_LIBRARY_PATH nor next to the program, and "
                  "the system's loader says: " + reason);
    }
    return fail(file + " at " + what + " cannot be loaded: " + reason);
  };
  std::vector<std::string> folders;
  if (const char* list = std::getenv("TRELVIX_LIBRARY_PATH")) {
    std::stringstream entries(list);
    std::string folder;
    while (std::getline(entries, folder, ':')) folders.push_back(folder);
  }
  // The executable's folder is searched after every TRELVIX_LIBRARY_PATH entry, so the environment
  // takes precedence.
  folders.push_back(ExecutableFolder());
  for (const std::string& folder : folders) {
    if (folder.empty() || folder[0] != '/') continue;  // relative folders would depend on the cwd
    const std::string path = folder + "/" + file;
    // Existence alone picks the file: if it then fails to load, that failure is returned and later
    // folders are not tried.
    if (access(path.c_str(), F_OK) == 0) return open(path);
  }
  return open(file);  // bare name: the system's search path
}

std::string DescribeModule(ModuleHandle module, const std::string& dllName) {
  const std::string path = ModulePath(module);
  return ModuleFileName(dllName) + (path.empty() ? std::string() : " at " + path);
}

std::string MissingEntryProblem(ModuleHandle module, const std::string& dllName, const char* entryName) {
  return DescribeModule(module, dllName) + " cannot be used: it has no entry " + entryName;
}

namespace {
// "Name" for "_Name@N" (N decimal digits); empty for any other name.
std::string Undecorated(const std::string& name) {
  const size_t at = name.rfind('@');
  // Example: "_Open@8" has '@' at 5 and only digits after it, giving "Open"; "_@12" fails at < 2,
  // "_Open@" fails because nothing follows '@'.
  if (name.size() < 4 || name[0] != '_' || at == std::string::npos || at < 2 || at + 1 == name.size()) return {};
  for (size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return {};
  return name.substr(1, at - 1);
}
}  // namespace

void* ResolveEntry(ModuleHandle module, const char* entryName) {
  if (!module || !entryName) return nullptr;
  // The name as given is tried before its undecorated form.
  if (void* entry = dlsym(module, entryName)) return entry;
  const std::string plain = Undecorated(entryName);
  return plain.empty() ? nullptr : dlsym(module, plain.c_str());
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

}  // namespace platform
