#pragma once
// Append-only storage in fixed chunks that never move, so one thread can
// append while another reads the elements already published. The appender
// writes an element completely, then publishes the new count with release
// order; readers load the count with acquire order and touch only elements
// below it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace quorbel {

template <typename T>
class ChunkedArray {
 public:
  static constexpr size_t kChunk = 0x4000;      // elements per chunk (the index grows in these steps)
  static constexpr size_t kMaxChunks = 0x4000;  // 268 million elements at most

  ChunkedArray() : chunks_(new std::atomic<T*>[kMaxChunks]) {
    for (size_t i = 0; i < kMaxChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
  }
  ~ChunkedArray() { Clear(); }
  ChunkedArray(const ChunkedArray&) = delete;
  ChunkedArray& operator=(const ChunkedArray&) = delete;

  // Room for element i, allocated on demand; false when memory or the
  // directory runs out (the appender then stops).
  bool Reserve(size_t i) {
    size_t c = i / kChunk;
    if (c >= kMaxChunks) return false;
    if (chunks_[c].load(std::memory_order_relaxed)) return true;
    T* chunk = new (std::nothrow) T[kChunk]();
    if (!chunk) return false;
    chunks_[c].store(chunk, std::memory_order_release);
    return true;
  }
  size_t Capacity() const {
    size_t n = 0;
    while (n < kMaxChunks && chunks_[n].load(std::memory_order_acquire)) ++n;
    return n * kChunk;
  }
  // Only for indices already reserved.
  T& operator[](size_t i) { return chunks_[i / kChunk].load(std::memory_order_acquire)[i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk].load(std::memory_order_acquire)[i % kChunk]; }

  // Frees every chunk; only when no other thread uses the array.
  void Clear() {
    for (size_t i = 0; i < kMaxChunks; ++i) delete[] chunks_[i].exchange(nullptr, std::memory_order_relaxed);
  }

 private:
  std::unique_ptr<std::atomic<T*>[]> chunks_;
};

}  // namespace quorbel
