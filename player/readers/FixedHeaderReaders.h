#pragma once
// Readers of the fixed-header family: FormatIds 1, 3, 4, 5, 6, 7, 11, 13, 14,
// 15, 16, 18, 19.
#include <cstdint>
#include <memory>

#include "player/readers/FileReader.h"

namespace quorbel {

// The reader of formatId, or null when the family has none for it.
std::unique_ptr<FileReader> NewFixedHeaderReader(int32_t formatId, int32_t portTag);

}  // namespace quorbel
