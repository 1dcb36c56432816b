/*
 * Wraps a POSIX descriptor: an owned one is closed on Close, on destruction and on
 * move-assignment, a borrowed one never. ReadAt uses pread and leaves the descriptor's position
 * alone, while Seek and Read use it and move it.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    // The ownership flag moves with the descriptor, and -1 left in other makes its destructor
    // close nothing.
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::OpenRead(const std::string& path) {
  Close();
  // Non-blocking, so that a named pipe or a device answers at once instead
  // of waiting for a writer; only regular files are kept, in blocking mode.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  owned_ = true;
  if (fd_ < 0) return false;
  struct stat st {};
  // Clearing the status flags with F_SETFL 0 turns off O_NONBLOCK for the regular file that is
  // kept.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd_, F_SETFL, 0) != 0) {
    Close();
    return false;
  }
  return true;
}

File File::Borrow(int fd) {
  File f;
  f.fd_ = fd;
  f.owned_ = false;
  return f;
}

void File::Close() {
  // A borrowed descriptor is only forgotten.
  if (fd_ >= 0 && owned_) ::close(fd_);
  fd_ = -1;
}

uint64_t File::Size() const {
  struct stat st {};
  // An error and an empty file both read as 0.
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

size_t File::ReadAt(uint64_t offset, void* buffer, size_t length) const {
  if (fd_ < 0) return 0;
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < length) {
    ssize_t n = ::pread(fd_, out + done, length - done, off_t(offset + done));
    // An interrupted call is retried; end of file or any other error stops and returns the count
    // so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

bool File::Seek(uint64_t offset) { return fd_ >= 0 && ::lseek(fd_, off_t(offset), SEEK_SET) >= 0; }

size_t File::Read(void* buffer, size_t length) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < length) {
    ssize_t n = ::read(fd_, out + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

}  // namespace platform
