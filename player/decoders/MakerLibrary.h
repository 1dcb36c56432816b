#pragma once
// One maker's decoder library, loaded by its Windows file name ("Name.dll"
// is libName.so, found as platform/Module.h says) for as long as the object
// lives. A library that is missing resolves every entry to null.
#include "platform/Module.h"

namespace quorbel {

class MakerLibrary {
 public:
  explicit MakerLibrary(const char* dllName) : module_(platform::LoadModule(dllName)) {}
  ~MakerLibrary() { platform::FreeModule(module_); }
  MakerLibrary(const MakerLibrary&) = delete;
  MakerLibrary& operator=(const MakerLibrary&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  // The entry as the function type Entry, or null.
  template <typename Entry>
  Entry Resolve(const char* name) const {
    return reinterpret_cast<Entry>(platform::ResolveEntry(module_, name));
  }

 private:
  platform::ModuleHandle module_;
};

}  // namespace quorbel
