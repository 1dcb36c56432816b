#pragma once
// Redirects one loaded library's calls of a function it imports from another
// module. Only that library's own import slots (the GOT entries named by its
// jump-slot and global-data relocations) are changed, so the rest of the
// process keeps calling the real function, and a replacement anywhere in the
// address space is reachable (a slot holds a full 64-bit address).
//
// Slots in the library's read-only-after-relocation area (RELRO) are made
// writable for the one store and read-only again. Remove writes back exactly
// the addresses that were there. The replacement calls the real function
// through Original(), so the detour stays installed while it runs and two
// threads may run the replacement at once.
#include <string>
#include <vector>

namespace trelvix {

class CodeDetour {
 public:
  CodeDetour() = default;
  ~CodeDetour();  // removes
  CodeDetour(const CodeDetour&) = delete;
  CodeDetour& operator=(const CodeDetour&) = delete;

  // Finds `library`'s import slots of `function`, changing nothing; then
  // Original() is the function the library reaches, which a replacement must
  // be able to call before Patch points the library at it. `library` is a
  // handle from dlopen (platform::LoadModule). False, with Problem() saying
  // why, when the library does not import `function`.
  bool Find(void* library, const char* function);
  // False, with every slot as it was, when a slot cannot be made writable.
  bool Patch(void* replacement);
  void Remove();
  bool Installed() const { return patched_; }
  void* Original() const { return original_; }
  const std::string& Problem() const { return problem_; }

 private:
  struct Slot {
    void** address;
    void* saved;
    bool readOnly;  // lies in the library's RELRO area
  };
  std::vector<Slot> slots_;
  void* original_ = nullptr;
  std::string function_;
  bool patched_ = false;
  std::string problem_;
};

}  // namespace trelvix
