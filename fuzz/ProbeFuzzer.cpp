// Fuzzes recognition of a recording by its bytes: the probe order over a
// buffer, and the reader choice that adds FormatId 23 and the fallback.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/readers/ProbeOrder.h"
#include "player/readers/ProbeSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorbel::MemoryProbeSource source(std::vector<uint8_t>(data, data + size));
  // The order stops at the first match; with a table of every probe this
  // becomes one loop calling each row's probe on `source`.
  (void)quorbel::ProbeFormat(source);
  (void)quorbel::CreateReader(source, 0);
  return 0;
}
