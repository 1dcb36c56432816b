#pragma once
// Little-endian RIFF pieces assembled in memory: chunks and lists whose sizes
// are filled in when they end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ByteOrder.h"

namespace vfw {

class RiffBuilder {
 public:
  explicit RiffBuilder(std::vector<uint8_t>& out) : out_(out) {}

  void Tag(const char (&tag)[5]) { U32(bytes::FourCC(tag)); }
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    size_t at = Grow(2);
    bytes::PutU16LE(out_.data() + at, v);
  }
  void U32(uint32_t v) {
    size_t at = Grow(4);
    bytes::PutU32LE(out_.data() + at, v);
  }
  void U64(uint64_t v) {
    size_t at = Grow(8);
    bytes::PutU64LE(out_.data() + at, v);
  }
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  void Zeros(size_t size) { out_.insert(out_.end(), size, 0); }

  // Starts a chunk of the given id; returns the mark that EndChunk takes.
  size_t BeginChunk(uint32_t id) {
    U32(id);
    size_t mark = out_.size();
    U32(0);
    return mark;
  }
  size_t BeginChunk(const char (&tag)[5]) { return BeginChunk(bytes::FourCC(tag)); }
  size_t BeginList(const char (&type)[5]) {
    size_t mark = BeginChunk("LIST");
    Tag(type);
    return mark;
  }
  // Fills the size and pads the chunk to an even length.
  void EndChunk(size_t mark) {
    bytes::PutU32LE(out_.data() + mark, uint32_t(out_.size() - mark - 4));
    if (out_.size() & 1) out_.push_back(0);
  }

  size_t Size() const { return out_.size(); }

 private:
  size_t Grow(size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    return at;
  }
  std::vector<uint8_t>& out_;
};

}  // namespace vfw
