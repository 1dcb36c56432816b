#pragma once
// What each FormatId is, in a few words: for the probe table's users and for
// the converter, which names formats without linking the readers.
#include <cstdint>

namespace quorbel {

// The FormatId reported for the 0x8765FEDC fallback layout.
constexpr int32_t kFallbackFormatId = -1;

// The layout of formatId, or "unknown format" for a number without a row.
const char* FormatName(int32_t formatId);

}  // namespace quorbel
