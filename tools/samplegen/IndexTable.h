#pragma once
// One line of a frame index table, as the samplegen and qzdump tools print
// it, so the two can be compared with diff:
//   index, offset, size, time, key, adler32
// Header-only, so tools that print tables need not link the encoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace samplegen {

// Adler-32 of a byte range (the checksum of FFmpeg's framecrc).
inline uint32_t Adler32(const uint8_t* data, size_t length) {
  uint32_t a = 1, b = 0;
  while (length > 0) {
    const size_t n = std::min<size_t>(length, 5552);  // longest run before the sums can overflow
    for (size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += n;
    length -= n;
  }
  return (b << 16) | a;
}

inline std::string IndexTableLine(uint32_t index, uint64_t offset, uint32_t size, uint32_t timeMs, bool key,
                                  uint32_t adler32) {
  char line[96];
  std::snprintf(line, sizeof line, "%u, %llu, %u, %u, %d, 0x%08x", index, static_cast<unsigned long long>(offset),
                size, timeMs, key ? 1 : 0, adler32);
  return line;
}

}  // namespace samplegen
