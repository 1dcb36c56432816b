#pragma once
// One line of a frame index table, as the samplegen and qzdump tools print
// it, so the two can be compared with diff:
//   index, offset, size, time, key, adler32
#include <cstdint>
#include <string>

namespace samplegen {

std::string IndexTableLine(uint32_t index, uint64_t offset, uint32_t size, uint32_t timeMs, bool key,
                           uint32_t adler32);

}  // namespace samplegen
