#pragma once
// A file opened for reading, read at explicit offsets.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;

  // Existing regular file only, read access; never waits (a named pipe or a
  // device is refused at once).
  bool OpenRead(const std::string& path);
  // Wraps a descriptor the caller keeps open and closes itself.
  static File Borrow(int fd);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  uint64_t Size() const;
  // Reads up to length bytes at offset; returns the number read (0 at end or
  // on error). Loops over short reads.
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) const;
  // Reads at the descriptor's own position and moves it, as a handle shared
  // with a caller does.
  bool Seek(uint64_t offset);
  size_t Read(void* buffer, size_t length);

 private:
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace platform
