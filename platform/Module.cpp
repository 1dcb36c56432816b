#include "platform/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace platform {

std::string ModuleFileName(const std::string& dllName) {
  std::string base = dllName;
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
  return ec ? std::string() : exe.parent_path().string();
}

ModuleHandle LoadModule(const std::string& dllName) {
  if (dllName.empty() || dllName.find('/') != std::string::npos) return nullptr;
  const std::string file = ModuleFileName(dllName);
  auto tryLoad = [&](const std::string& folder) -> ModuleHandle {
    if (folder.empty() || folder[0] != '/') return nullptr;  // relative folders would depend on the cwd
    std::string path = folder + "/" + file;
    if (access(path.c_str(), F_OK) != 0) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  };
  if (const char* list = std::getenv("TRELVIX_LIBRARY_PATH")) {
    std::stringstream folders(list);
    std::string folder;
    while (std::getline(folders, folder, ':'))
      if (ModuleHandle m = tryLoad(folder)) return m;
  }
  if (ModuleHandle m = tryLoad(ExecutableFolder())) return m;
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);  // bare name: the system's search path
}

void* ResolveEntry(ModuleHandle module, const char* entryName) {
  return module ? dlsym(module, entryName) : nullptr;
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

}  // namespace platform
