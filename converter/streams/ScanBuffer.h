#pragma once
// A 64 KB window that walks forward through a file: refilling moves the
// unread bytes to its start and reads up to 64 KB more. Marker searches look
// for 00 00 01 xx across refills.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/File.h"

namespace trelvix {

class ScanBuffer {
 public:
  static constexpr size_t kSize = 64 * 1024;

  // Reads file from offset `start` to its end.
  void Attach(const platform::File* file, uint64_t start);
  void Detach();

  const uint8_t* Data() const { return buffer_.data() + begin_; }
  size_t Available() const { return end_ - begin_; }
  // Refills when fewer than `wanted` (at most kSize) bytes are available;
  // returns the bytes available.
  size_t Fill(size_t wanted);
  void Consume(size_t length);
  // Moves length bytes on, past the window when needed; false at the end.
  bool Skip(uint64_t length);
  // Moves to the first byte of the next marker 00 00 01 xx whose xx is
  // accepted; false (everything consumed) when there is none.
  bool FindMarker(const std::function<bool(uint8_t)>& accept);

 private:
  const platform::File* file_ = nullptr;
  uint64_t nextRead_ = 0;
  uint64_t fileEnd_ = 0;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace trelvix
