#pragma once
// Small byte layouts for recognition tests: a buffer written at offsets, and
// MPEG-4 video object layer headers built bit by bit.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

class ByteLayout {
 public:
  explicit ByteLayout(size_t size, uint8_t fill = 0x11) : bytes_(size, fill) {}
  ByteLayout& Text(size_t at, const std::string& s) { return Raw(at, s.data(), s.size()); }
  ByteLayout& Raw(size_t at, const void* p, size_t n) {
    Grow(at + n);
    std::memcpy(bytes_.data() + at, p, n);
    return *this;
  }
  ByteLayout& Bytes(size_t at, const std::vector<uint8_t>& b) { return Raw(at, b.data(), b.size()); }
  ByteLayout& U8(size_t at, uint8_t v) { return Raw(at, &v, 1); }
  ByteLayout& U16(size_t at, uint16_t v) {
    Grow(at + 2);
    bytes::PutU16LE(bytes_.data() + at, v);
    return *this;
  }
  ByteLayout& U32(size_t at, uint32_t v) {
    Grow(at + 4);
    bytes::PutU32LE(bytes_.data() + at, v);
    return *this;
  }
  ByteLayout& U32BE(size_t at, uint32_t v) {
    Grow(at + 4);
    bytes::PutU32BE(bytes_.data() + at, v);
    return *this;
  }
  // 00 00 01 code
  ByteLayout& StartCode(size_t at, uint8_t code) { return Bytes(at, {0, 0, 1, code}); }
  ByteLayout& Resize(size_t size) {
    bytes_.resize(size, 0x11);
    return *this;
  }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  void Grow(size_t end) {
    if (bytes_.size() < end) bytes_.resize(end, 0x11);
  }
  std::vector<uint8_t> bytes_;
};

class BitWriter {
 public:
  void Put(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  // The bits so far; the last byte is padded with 0 bits.
  std::vector<uint8_t> Bytes() const { return out_; }

 private:
  std::vector<uint8_t> out_;
  size_t used_ = 0;
};

// Options of a video object layer header.
struct VolOptions {
  uint32_t width = 352, height = 288;
  bool identifier = false;
  uint32_t verid = 1;
  uint32_t aspect = 1;  // 15: extended pixel aspect ratio
  bool controlParameters = false;
  bool vbv = false;
  uint32_t shape = 0;  // 0 rectangular, 1 binary, 2 binary only, 3 grayscale
  uint32_t resolution = 25;
  bool fixedRate = false;
  uint32_t incrementBits = 5;  // width of fixed_vop_time_increment
  bool badMarker = false;      // the marker before the width is 0
};

// 00 00 01 20 and the header up to video_object_layer_height and its marker.
inline std::vector<uint8_t> VolHeader(const VolOptions& o) {
  BitWriter w;
  w.Put(0x00000120, 32);
  w.Put(0, 1);  // random_accessible_vol
  w.Put(1, 8);  // simple object
  w.Put(o.identifier, 1);
  if (o.identifier) {
    w.Put(o.verid, 4);
    w.Put(1, 3);
  }
  w.Put(o.aspect, 4);
  if (o.aspect == 15) {
    w.Put(12, 8);
    w.Put(11, 8);
  }
  w.Put(o.controlParameters, 1);
  if (o.controlParameters) {
    w.Put(1, 2);  // 4:2:0
    w.Put(1, 1);  // low delay
    w.Put(o.vbv, 1);
    if (o.vbv) {
      w.Put(0x1234, 15), w.Put(1, 1), w.Put(0x0567, 15), w.Put(1, 1);
      w.Put(0x0ABC, 15), w.Put(1, 1), w.Put(5, 3);
      w.Put(0x123, 11), w.Put(1, 1), w.Put(0x4567, 15), w.Put(1, 1);
    }
  }
  w.Put(o.shape, 2);
  if (o.shape == 3 && o.verid != 1) w.Put(0, 4);
  w.Put(1, 1);
  w.Put(o.resolution, 16);
  w.Put(1, 1);
  w.Put(o.fixedRate, 1);
  if (o.fixedRate) w.Put(1, o.incrementBits);
  if (o.shape == 0) {
    w.Put(o.badMarker ? 0 : 1, 1);
    w.Put(o.width, 13);
    w.Put(1, 1);
    w.Put(o.height, 13);
    w.Put(1, 1);
  }
  w.Put(0x3, 2);  // a few bits of what would follow
  return w.Bytes();
}

// Video object start code 00 00 01 00 directly followed by a layer header.
inline std::vector<uint8_t> VideoObject(const VolOptions& o = {}) {
  std::vector<uint8_t> b = {0, 0, 1, 0};
  auto vol = VolHeader(o);
  b.insert(b.end(), vol.begin(), vol.end());
  return b;
}
