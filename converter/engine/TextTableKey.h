#pragma once
// The DES key the program's texts are enciphered with (ECB, one block of 8
// bytes at a time). It keeps the texts out of a plain look at the binary; it
// is no secret and protects nothing.
#include <cstdint>

namespace trelvix {

inline constexpr uint8_t kTextTableKey[8] = {'T', 'r', 'e', 'l', 'v', 'i', 'x', '7'};
inline constexpr int kTextCount = 125;
// The one buffer LoadText fills, and the longest text: its last block,
// zero-padded to 8 bytes, and its terminating zero fit the buffer.
inline constexpr int kTextBufferSize = 260;
inline constexpr int kLongestText = 255;
static_assert((kLongestText + 7) / 8 * 8 <= kTextBufferSize && kLongestText < kTextBufferSize);

}  // namespace trelvix
