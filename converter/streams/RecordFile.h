#pragma once
// A recording read record by record from a position of the reader's own:
// exact reads, peeks, skips and put-backs, never past the end of the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/File.h"

namespace trelvix {

class RecordFile {
 public:
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return size_ - position_; }

  // Exactly length bytes, or false with the position unchanged.
  bool Read(void* buffer, size_t length);
  bool Peek(void* buffer, size_t length) const;
  bool PeekAt(uint64_t offset, void* buffer, size_t length) const;
  // False (position unchanged) when fewer than length bytes are left.
  bool Skip(uint64_t length);
  bool Seek(uint64_t position);
  // Where a damaged or cut record leaves the reader: nothing more is read.
  void SkipToEnd() { position_ = size_; }
  void PutBack(size_t length) { position_ = length <= position_ ? position_ - length : 0; }

 private:
  platform::File file_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace trelvix
