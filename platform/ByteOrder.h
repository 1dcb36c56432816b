/*
 * Reads and writes little- and big-endian integers and doubles byte by byte, so the pointer needs
 * no alignment and the result does not depend on the host's byte order. Callers must supply enough
 * bytes.
 */
#pragma once
// Fixed-size fields of recorder files, read and written unaligned.
#include <cstdint>
#include <cstring>

namespace bytes {

// Bytes 0x34, 0x12 read as 0x1234.
inline uint16_t U16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint16_t U16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
// Each byte is widened before shifting, so p[3] << 24 never shifts into the sign bit of an int.
inline uint32_t U32LE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t U32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// The low four bytes come first.
inline uint64_t U64LE(const uint8_t* p) { return uint64_t(U32LE(p)) | (uint64_t(U32LE(p + 4)) << 32); }
inline double F64LE(const uint8_t* p) {
  uint64_t v = U64LE(p);
  double d;
  // memcpy moves the bit pattern without aliasing the integer as a double.
  std::memcpy(&d, &v, 8);
  return d;
}

inline void PutU16LE(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutU16BE(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void PutU32LE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void PutU32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline void PutU64LE(uint8_t* p, uint64_t v) { PutU32LE(p, uint32_t(v)); PutU32LE(p + 4, uint32_t(v >> 32)); }
inline void PutF64LE(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  PutU64LE(p, v);
}

// Four ASCII characters as they stand in the file, compared as bytes.
inline bool IsTag(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }
// A FOURCC as the little-endian 32-bit value Windows records hold.
constexpr uint32_t FourCC(const char (&s)[5]) {
  // "abcd" gives 0x64636261: the first character lands in the lowest byte.
  return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
         (uint32_t(uint8_t(s[3])) << 24);
}

}  // namespace bytes
