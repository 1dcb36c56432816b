/*
 * Keeps its own read position over a platform::File, with the size taken at open, and checks every
 * access against that size. Read and Skip move the position only after a full success; Peek and
 * PeekAt never move it.
 */
#include "converter/streams/RecordFile.h"

namespace trelvix {

bool RecordFile::Open(const std::string& path) {
  Close();
  if (!file_.OpenRead(path)) return false;
  size_ = file_.Size();
  return true;
}

void RecordFile::Close() {
  file_.Close();
  size_ = 0;
  position_ = 0;
}

bool RecordFile::PeekAt(uint64_t offset, void* buffer, size_t length) const {
  // offset is checked first so size_ - offset cannot wrap: with size 100, offset 90 and length 20
  // fail.
  if (offset > size_ || length > size_ - offset) return false;
  return file_.ReadAt(offset, buffer, length) == length;
}

bool RecordFile::Peek(void* buffer, size_t length) const { return PeekAt(position_, buffer, length); }

bool RecordFile::Read(void* buffer, size_t length) {
  if (!Peek(buffer, length)) return false;
  position_ += length;
  return true;
}

bool RecordFile::Skip(uint64_t length) {
  if (length > Remaining()) return false;
  position_ += length;
  return true;
}

bool RecordFile::Seek(uint64_t position) {
  if (position > size_) return false;
  position_ = position;
  return true;
}

}  // namespace trelvix
