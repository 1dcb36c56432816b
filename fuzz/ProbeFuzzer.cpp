// Fuzzes recognition of a recording by its bytes: every probe of the table
// over a buffer, and the reader choice that adds FormatId 23 and the fallback.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/readers/ProbeOrder.h"
#include "player/readers/ProbeSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorbel::MemoryProbeSource source(std::vector<uint8_t>(data, data + size));
  // The order stops at the first match; each probe is also run on its own
  // so that the late rows see every input.
  for (const quorbel::FormatRow& row : quorbel::ProbeTable()) (void)row.probe(source);
  (void)quorbel::ProbeFormat(source);
  (void)quorbel::CreateReader(source, 0);
  return 0;
}
