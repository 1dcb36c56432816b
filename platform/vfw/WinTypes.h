#pragma once
// The Windows scalar types that the video and sound service declarations use,
// with their 64-bit meaning: DWORD/LONG 32 bits, handles and *_PTR pointer-sized.
#include <cstdint>

namespace vfw {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using FOURCC = uint32_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD_PTR = uintptr_t;
using LPVOID = void*;
using LPBYTE = uint8_t*;
using LPDWORD = uint32_t*;

// Four characters as the little-endian 32-bit code that formats and stream
// headers hold ('v','i','d','s' -> "vids").
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return FOURCC(uint8_t(a)) | (FOURCC(uint8_t(b)) << 8) | (FOURCC(uint8_t(c)) << 16) |
         (FOURCC(uint8_t(d)) << 24);
}

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

}  // namespace vfw
