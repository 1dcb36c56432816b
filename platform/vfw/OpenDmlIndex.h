#pragma once
// Indexes of an AVI file: the OpenDML standard index ('ix##', one stream's
// chunks within one RIFF), the super index ('indx', where a stream's standard
// indexes lie) and the legacy 'idx1' of the first RIFF.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vfw {

class StandardIndex {
 public:
  // offset: of the chunk's data, relative to the index base (the RIFF's
  // 'movi' list); samples: what the chunk adds to the stream's length.
  void Add(uint32_t offset, uint32_t size, bool key, uint32_t samples);
  size_t Count() const { return entries_.size() / 2; }
  uint64_t Duration() const { return duration_; }
  // Appends the whole 'ix##' chunk to out.
  void Serialize(std::vector<uint8_t>& out, uint32_t ixId, uint32_t chunkId, uint64_t base) const;
  void Clear();

  static size_t ChunkBytes(size_t entries) { return 8 + 24 + 8 * entries; }

 private:
  std::vector<uint32_t> entries_;  // offset, size (bit 31 set: not a key frame)
  uint64_t duration_ = 0;
};

struct SuperIndexEntry {
  uint64_t offset;    // of the 'ix##' chunk header in the file
  uint32_t size;      // of the whole 'ix##' chunk
  uint32_t duration;  // stream samples it covers
};

// The 'indx' chunk of a stream.
void SerializeSuperIndex(std::vector<uint8_t>& out, uint32_t chunkId,
                         const std::vector<SuperIndexEntry>& entries);
inline size_t SuperIndexBytes(size_t entries) { return 8 + 24 + 16 * entries; }

class LegacyIndex {
 public:
  // offset: of the chunk header, relative to the 'movi' list type.
  void Add(uint32_t chunkId, uint32_t flags, uint32_t offset, uint32_t size);
  size_t Count() const { return entries_.size() / 4; }
  size_t ChunkBytes() const { return 8 + 16 * Count(); }
  void Serialize(std::vector<uint8_t>& out) const;
  void Release();  // frees the memory once written

 private:
  std::vector<uint32_t> entries_;
};

}  // namespace vfw
