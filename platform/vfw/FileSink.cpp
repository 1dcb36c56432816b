/*
 * Writes an output file through one in-memory buffer of up to 1 MiB. Append collects bytes at the
 * end; the buffer goes to disk with positioned writes at written_, the count of bytes already on
 * disk, and chunks of 1 MiB or more skip the buffer. WriteAt patches earlier bytes: the part still
 * buffered is changed in memory and the rest is written to disk. Any failed write sets failed_,
 * and from then on Append, WriteAt and Flush all refuse to work.
 */
#include "platform/vfw/FileSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vfw {

namespace {
constexpr size_t kBufferSize = 1 << 20;
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSink::Create(const std::string& path, bool createNew) {
  if (fd_ >= 0 || path.empty()) return false;
  // With createNew, O_EXCL makes open fail when the file exists; otherwise O_TRUNC empties an
  // existing file.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | (createNew ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  buffer_.reserve(kBufferSize);
  failed_ = false;
  written_ = 0;
  return true;
}

bool FileSink::WriteAll(uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
    // pwrite may write less than asked, so the loop moves on by n. EINTR is retried, and a zero or
    // failed write marks the sink failed.
    ssize_t n = ::pwrite(fd_, data, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    data += n;
    offset += uint64_t(n);
    size -= size_t(n);
  }
  return true;
}

bool FileSink::Flush() {
  if (failed_ || fd_ < 0) return false;
  if (buffer_.empty()) return true;
  if (!WriteAll(written_, buffer_.data(), buffer_.size())) return false;
  written_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool FileSink::Append(const void* data, size_t size) {
  if (failed_ || fd_ < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Flushing first keeps the file's bytes in order: the new data must follow whatever is still
  // buffered.
  if (buffer_.size() + size > kBufferSize) {
    if (!Flush()) return false;
    if (size >= kBufferSize) {  // large chunks go straight to the file
      if (!WriteAll(written_, bytes, size)) return false;
      written_ += size;
      return true;
    }
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

bool FileSink::AppendZeros(size_t size) {
  static const uint8_t kZeros[4096] = {};
  while (size > 0) {
    size_t n = size < sizeof(kZeros) ? size : sizeof(kZeros);
    if (!Append(kZeros, n)) return false;
    size -= n;
  }
  return true;
}

bool FileSink::WriteAt(uint64_t offset, const void* data, size_t size) {
  // Only bytes below End() can be patched. For example, with written_ 100 and 50 bytes buffered, a
  // 20-byte patch at 90 copies its last 10 bytes to buffer_[0] and then writes the first 10 at
  // offset 90.
  if (failed_ || fd_ < 0 || offset + size > End()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The part that still sits in the buffer is patched there.
  if (offset + size > written_) {
    uint64_t from = offset > written_ ? offset : written_;
    size_t skip = size_t(from - offset);
    std::memcpy(buffer_.data() + (from - written_), bytes + skip, size - skip);
    size = skip;
  }
  return size == 0 || WriteAll(offset, bytes, size);
}

bool FileSink::Close() {
  if (fd_ < 0) return false;
  // The descriptor is closed even when the flush fails, and fd_ is reset so that Close cannot
  // close it twice.
  bool ok = Flush();
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace vfw
