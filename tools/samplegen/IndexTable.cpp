/*
 * Formats one comma-separated index line (index, offset, size, time, key as 0/1, Adler-32 as eight
 * hex digits) through a 96-byte buffer.
 */
#include "tools/samplegen/IndexTable.h"

#include <cstdio>

namespace samplegen {

std::string IndexTableLine(uint32_t index, uint64_t offset, uint32_t size, uint32_t timeMs, bool key,
                           uint32_t adler32) {
  char line[96];
  std::snprintf(line, sizeof line, "%u, %llu, %u, %u, %d, 0x%08x", index, static_cast<unsigned long long>(offset),
                size, timeMs, key ? 1 : 0, adler32);
  return line;
}

}  // namespace samplegen
