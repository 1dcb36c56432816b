#pragma once
// An output file written mostly at its end, through one reused buffer, with
// patches at earlier offsets. The first failed write (disk full, I/O error)
// sticks: every later call fails too, so a broken file is never completed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vfw {

class FileSink {
 public:
  FileSink() = default;
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates or truncates the file for writing; with createNew only a file
  // that does not exist yet is created (false with errno EEXIST otherwise).
  bool Create(const std::string& path, bool createNew = false);
  // Appends at the end.
  bool Append(const void* data, size_t size);
  bool AppendZeros(size_t size);
  // Overwrites bytes already appended.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Writes out the buffer and closes; false when anything failed.
  bool Close();

  uint64_t End() const { return written_ + buffer_.size(); }
  bool Failed() const { return failed_; }

 private:
  bool Flush();
  bool WriteAll(uint64_t offset, const uint8_t* data, size_t size);

  int fd_ = -1;
  bool failed_ = false;
  uint64_t written_ = 0;  // bytes already on disk (the buffer follows them)
  std::vector<uint8_t> buffer_;
};

}  // namespace vfw
