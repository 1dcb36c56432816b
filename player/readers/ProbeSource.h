#pragma once
// The bytes a probe looks at. A probe is a pure function over a ProbeSource,
// so tests hand it byte tables and the library hands it a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/File.h"

namespace quorbel {

class ProbeSource {
 public:
  virtual ~ProbeSource() = default;
  // Reads up to length bytes at offset; returns how many came.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
  virtual uint64_t Size() = 0;
  // True only when all length bytes were read.
  bool ReadExact(uint64_t offset, void* buffer, size_t length) { return ReadAt(offset, buffer, length) == length; }
};

class MemoryProbeSource : public ProbeSource {
 public:
  explicit MemoryProbeSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override {
    if (offset >= bytes_.size()) return 0;
    size_t n = std::min<size_t>(length, bytes_.size() - size_t(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }
  uint64_t Size() override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads through a descriptor's own position (seek, then read), as the probe
// export does on the caller's handle.
class FileProbeSource : public ProbeSource {
 public:
  explicit FileProbeSource(platform::File& file) : file_(file) {}
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override {
    if (!file_.Seek(offset)) return 0;
    return file_.Read(buffer, length);
  }
  uint64_t Size() override { return file_.Size(); }

 private:
  platform::File& file_;
};

}  // namespace quorbel
