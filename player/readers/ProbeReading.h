#pragma once
// Reading helpers of the probes. A probe is a pure function over the bytes of
// a ProbeSource that answers whether the file has its layout; it reads only
// the few bytes it needs (a bounded window for the layouts found by scanning)
// and does not match when it cannot read them.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ByteOrder.h"
#include "player/readers/ProbeSource.h"

namespace quorbel {

namespace probe {

// Why the last probe on this thread declined (a probe whose reader repeats
// it in ParseHeader names the check that failed). Rejected notes it and
// returns false.
inline thread_local const char* lastRejection = "";
inline bool Rejected(const char* why) {
  lastRejection = why;
  return false;
}
inline const char* LastRejection() { return lastRejection; }

// Reading helpers shared by the probe files. Each returns false when not all
// of the bytes it needs are in the file.

inline bool U8At(ProbeSource& s, uint64_t offset, uint8_t& v) { return s.ReadExact(offset, &v, 1); }
inline bool U16LEAt(ProbeSource& s, uint64_t offset, uint16_t& v) {
  uint8_t b[2];
  if (!s.ReadExact(offset, b, 2)) return false;
  v = bytes::U16LE(b);
  return true;
}
inline bool U16BEAt(ProbeSource& s, uint64_t offset, uint16_t& v) {
  uint8_t b[2];
  if (!s.ReadExact(offset, b, 2)) return false;
  v = bytes::U16BE(b);
  return true;
}
inline bool U32LEAt(ProbeSource& s, uint64_t offset, uint32_t& v) {
  uint8_t b[4];
  if (!s.ReadExact(offset, b, 4)) return false;
  v = bytes::U32LE(b);
  return true;
}
inline bool U32BEAt(ProbeSource& s, uint64_t offset, uint32_t& v) {
  uint8_t b[4];
  if (!s.ReadExact(offset, b, 4)) return false;
  v = bytes::U32BE(b);
  return true;
}
// The uint32 at offset equals value.
inline bool U32LEIs(ProbeSource& s, uint64_t offset, uint32_t value) {
  uint32_t v;
  return U32LEAt(s, offset, v) && v == value;
}

// The bytes at offset are exactly text (embedded zero bytes included: use
// the sv literal, "RT4\0"sv).
inline bool BytesAre(ProbeSource& s, uint64_t offset, std::string_view text) {
  uint8_t b[64];
  if (text.size() > sizeof(b) || !s.ReadExact(offset, b, text.size())) return false;
  return std::equal(text.begin(), text.end(), b, [](char c, uint8_t x) { return uint8_t(c) == x; });
}
// The same for bytes already in memory (p holds at least text.size() bytes).
inline bool BytesAre(const uint8_t* p, std::string_view text) {
  return std::equal(text.begin(), text.end(), p, [](char c, uint8_t x) { return uint8_t(c) == x; });
}

// Up to limit bytes from offset: fewer near the end of the file.
inline std::vector<uint8_t> Window(ProbeSource& s, uint64_t offset, size_t limit) {
  const uint64_t size = s.Size();
  if (offset >= size) return {};
  std::vector<uint8_t> w(size_t(std::min<uint64_t>(limit, size - offset)));
  w.resize(s.ReadAt(offset, w.data(), w.size()));
  return w;
}

}  // namespace probe
}  // namespace quorbel
