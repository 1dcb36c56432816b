#pragma once
// Shared machinery of the fixed-header readers: a read-ahead window over the
// index thread's handle, the outcome of reading one frame header, and the
// scanning loop every reader of the family runs.
#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "player/readers/FileReader.h"

namespace quorbel::fixedheader {

// Serves small reads (frame headers, the first payload bytes) from a window
// of the file, so a recording of many small frames costs few system calls.
// Nothing is served past the file size given at construction.
class ScanCursor {
 public:
  static constexpr size_t kWindow = 4096;

  ScanCursor(platform::File& file, uint64_t fileSize) : file_(file), fileSize_(fileSize), window_(kWindow) {}

  // Pointer to length bytes at offset (length at most kWindow), or null when
  // fewer than length bytes are left in the file.
  const uint8_t* Peek(uint64_t offset, size_t length);
  uint64_t FileSize() const { return fileSize_; }

 private:
  platform::File& file_;
  uint64_t fileSize_;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

// What one header says about the bytes that follow it.
struct FrameStep {
  enum Kind { kKey, kDelta, kSkip, kResync, kEnd };
  Kind kind = kEnd;
  uint64_t frameOffset = 0;  // bytes handed to the decoder
  uint32_t frameSize = 0;
  uint64_t recordEnd = 0;    // end of the header's record; past the file end stops the scan
  uint64_t next = 0;         // offset of the next header (kResync: where to try again)
  uint32_t time = 0;         // the format's own clock, where it has one
  uint32_t kindField = 0;    // the header's kind value, for diagnostics
};

// Base of the thirteen readers: each says where the first header is and how
// to read one header; the loop applying the index rule is shared.
class FixedHeaderReader : public FileReader {
 protected:
  // ownClock: times come from the frame headers and are stored as they stand.
  explicit FixedHeaderReader(int32_t portTag, bool ownClock) : FileReader(portTag), ownClock_(ownClock) {}

  // Offset of the first frame header; the scan does not start when it
  // returns false.
  virtual bool FirstHeader(platform::File& file, uint64_t fileSize, uint64_t& offset) = 0;
  virtual FrameStep ReadStep(ScanCursor& cursor, uint64_t offset) = 0;
  // A record of a kind that is neither key nor delta is being stepped over.
  virtual void OnSkipped(const FrameStep&) {}

  void ScanFrames(platform::File& file, uint64_t fileSize) final;

 private:
  bool ownClock_ = false;
};

}  // namespace quorbel::fixedheader
