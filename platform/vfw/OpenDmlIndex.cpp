/*
 * Builds AVI index chunks with RiffBuilder. A StandardIndex gathers one stream's chunk entries for
 * one RIFF and is cleared for the next. SerializeSuperIndex lists where those 'ix##' chunks were
 * written, and LegacyIndex collects the 16-byte 'idx1' entries.
 */
#include "platform/vfw/OpenDmlIndex.h"

#include "platform/vfw/RiffBuilder.h"

namespace vfw {

namespace {
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr uint32_t kNotKeyFrame = 0x80000000u;
}  // namespace

void StandardIndex::Add(uint32_t offset, uint32_t size, bool key, uint32_t samples) {
  entries_.push_back(offset);
  // The size and the key flag share one word: bit 31 set marks a delta chunk.
  entries_.push_back(key ? size : (size | kNotKeyFrame));
  duration_ += samples;
}

void StandardIndex::Serialize(std::vector<uint8_t>& out, uint32_t ixId, uint32_t chunkId,
                              uint64_t base) const {
  RiffBuilder b(out);
  // The header is 24 bytes: entry width, subtype, type, count, chunk id, the 64-bit base and a
  // reserved word. ChunkBytes depends on that size.
  size_t mark = b.BeginChunk(ixId);
  b.U16(2);  // longs per entry
  b.U8(0);   // sub type
  b.U8(kIndexOfChunks);
  b.U32(uint32_t(Count()));
  b.U32(chunkId);
  b.U64(base);
  b.U32(0);
  for (uint32_t v : entries_) b.U32(v);
  b.EndChunk(mark);
}

void StandardIndex::Clear() {
  entries_.clear();
  duration_ = 0;
}

void SerializeSuperIndex(std::vector<uint8_t>& out, uint32_t chunkId,
                         const std::vector<SuperIndexEntry>& entries) {
  RiffBuilder b(out);
  size_t mark = b.BeginChunk("indx");
  b.U16(4);  // longs per entry
  b.U8(0);
  b.U8(kIndexOfIndexes);
  b.U32(uint32_t(entries.size()));
  b.U32(chunkId);
  // The 12 reserved bytes bring this header to the same 24 bytes that SuperIndexBytes assumes.
  b.Zeros(12);
  for (const SuperIndexEntry& e : entries) {
    b.U64(e.offset);
    b.U32(e.size);
    b.U32(e.duration);
  }
  b.EndChunk(mark);
}

void LegacyIndex::Add(uint32_t chunkId, uint32_t flags, uint32_t offset, uint32_t size) {
  entries_.insert(entries_.end(), {chunkId, flags, offset, size});
}

void LegacyIndex::Serialize(std::vector<uint8_t>& out) const {
  RiffBuilder b(out);
  size_t mark = b.BeginChunk("idx1");
  for (uint32_t v : entries_) b.U32(v);
  b.EndChunk(mark);
}

// Swapping with an empty vector frees the capacity, which clear() would keep.
void LegacyIndex::Release() { std::vector<uint32_t>().swap(entries_); }

}  // namespace vfw
