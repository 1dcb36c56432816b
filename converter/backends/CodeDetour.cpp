/*
 * Locates a library's GOT slots for one imported function by walking its dynamic section, its
 * symbol and string tables, and both RELA tables (PLT and general). For each slot it keeps the
 * address, the current value, and whether the slot lies in the RELRO range found through
 * dl_iterate_phdr. Patch and Remove then store into those slots through StoreSlot, which
 * serializes protection changes across all detours under protectionLock. Find must come before
 * Patch, and Find first removes any earlier patch.
 */
#include "converter/backends/CodeDetour.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace trelvix {

namespace {

// Protection changes of two detours must not interleave on one page.
std::mutex protectionLock;

struct AddressRange {
  uintptr_t begin = 0, end = 0;
  bool Holds(uintptr_t a) const { return a >= begin && a < end; }
};

struct RelroSearch {
  const ElfW(Dyn) * dynamic;
  AddressRange relro;
};

// The RELRO area of the object whose dynamic section is `dynamic`.
int FindRelro(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<RelroSearch*>(data);
  bool isObject = false;
  AddressRange relro;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_DYNAMIC)
      isObject = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr) == search->dynamic;
    if (ph.p_type == PT_GNU_RELRO) relro = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
  }
  // Returning 1 stops dl_iterate_phdr at the matching object. An object without PT_GNU_RELRO
  // leaves an empty range, so none of its slots count as read-only.
  if (!isObject) return 0;
  search->relro = relro;
  return 1;
}

// Addresses in the dynamic section: the loader has usually relocated them in
// place already; a value below the load address has not been.
uintptr_t DynamicAddress(const link_map* map, ElfW(Addr) value) {
  return value < map->l_addr ? value + map->l_addr : value;
}

bool IsImportRelocation(uint32_t type) { return type == R_X86_64_JUMP_SLOT || type == R_X86_64_GLOB_DAT; }

bool StoreSlot(void** slot, void* value, bool readOnly) {
  std::lock_guard lock(protectionLock);
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Rounds down to the page start, e.g. with 4096-byte pages a slot at 0x1238 lies on the page at
  // 0x1000. Only that one page changes protection, and slots outside RELRO are stored with no
  // protection change at all.
  void* pageStart = reinterpret_cast<void*>(uintptr_t(slot) & ~(page - 1));
  if (readOnly && mprotect(pageStart, page, PROT_READ | PROT_WRITE) != 0) return false;
  // Library threads may be jumping through the slot right now.
  __atomic_store_n(slot, value, __ATOMIC_RELEASE);
  if (readOnly) mprotect(pageStart, page, PROT_READ);
  return true;
}

}  // namespace

CodeDetour::~CodeDetour() { Remove(); }

bool CodeDetour::Find(void* library, const char* function) {
  Remove();
  slots_.clear();
  original_ = nullptr;
  function_ = function;
  problem_.clear();
  link_map* map = nullptr;
  // dlinfo supplies the link_map whose l_addr is the load bias and whose l_ld is the dynamic
  // section read below.
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) {
    problem_ = "not a loaded library";
    return false;
  }
  const ElfW(Sym)* symbols = nullptr;
  const char* strings = nullptr;
  size_t stringsSize = 0;
  const ElfW(Rela)* tables[2] = {nullptr, nullptr};
  size_t tableSizes[2] = {0, 0};
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(DynamicAddress(map, d->d_un.d_ptr)); break;
      case DT_STRTAB: strings = reinterpret_cast<const char*>(DynamicAddress(map, d->d_un.d_ptr)); break;
      case DT_STRSZ: stringsSize = d->d_un.d_val; break;
      case DT_JMPREL: tables[0] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(map, d->d_un.d_ptr)); break;
      case DT_PLTRELSZ: tableSizes[0] = d->d_un.d_val; break;
      case DT_RELA: tables[1] = reinterpret_cast<const ElfW(Rela)*>(DynamicAddress(map, d->d_un.d_ptr)); break;
      case DT_RELASZ: tableSizes[1] = d->d_un.d_val; break;
      default: break;
    }
  }
  RelroSearch search{map->l_ld, {}};
  dl_iterate_phdr(&FindRelro, &search);

  if (symbols && strings) {
    for (int t = 0; t < 2; ++t) {
      if (!tables[t]) continue;
      // Table sizes are in bytes, so the entry count is size / sizeof(Rela). A function may have
      // several slots, e.g. one PLT and one GLOB_DAT entry, and every one is recorded.
      for (size_t i = 0; i < tableSizes[t] / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& r = tables[t][i];
        if (!IsImportRelocation(ELF64_R_TYPE(r.r_info))) continue;
        const ElfW(Sym)& symbol = symbols[ELF64_R_SYM(r.r_info)];
        // Names whose offset lies beyond the string table size are skipped before any read.
        if (symbol.st_name >= stringsSize || std::strcmp(strings + symbol.st_name, function) != 0) continue;
        auto** slot = reinterpret_cast<void**>(map->l_addr + r.r_offset);
        slots_.push_back({slot, __atomic_load_n(slot, __ATOMIC_ACQUIRE), search.relro.Holds(uintptr_t(slot))});
      }
    }
  }
  if (slots_.empty()) {
    problem_ = std::string("the library does not import ") + function;
    return false;
  }
  // A lazily bound slot still points at the library's own resolver stub,
  // which must not be called from outside: ask the loader for the function.
  original_ = slots_.front().saved;
  Dl_info where{};
  if (dladdr(original_, &where) != 0 && uintptr_t(where.dli_fbase) == map->l_addr)
    original_ = dlsym(library, function);
  return original_ != nullptr;
}

bool CodeDetour::Patch(void* replacement) {
  // A second Patch leaves the slots alone and reports true; with no slots found it reports false.
  if (slots_.empty() || patched_) return patched_;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!StoreSlot(slots_[i].address, replacement, slots_[i].readOnly)) {
      while (i-- > 0) StoreSlot(slots_[i].address, slots_[i].saved, slots_[i].readOnly);
      problem_ = "cannot make the import slot of " + function_ + " writable";
      return false;
    }
  }
  patched_ = true;
  return true;
}

void CodeDetour::Remove() {
  if (!patched_) return;
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) StoreSlot(it->address, it->saved, it->readOnly);
  patched_ = false;
}

}  // namespace trelvix
