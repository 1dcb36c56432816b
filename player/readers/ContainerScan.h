#pragma once
// Shared pieces of the standard-container readers: a large read-ahead window
// over the index thread's handle, and the items of an MPEG program stream
// (pack headers and PES packets) told apart by their start codes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/File.h"

namespace quorbel::container {

// Serves the bytes ahead of a scan position from a buffer that is refilled
// (the remaining bytes moved to its start) when fewer than kLookahead are
// left, so whole files are read in large sequential reads.
class ReadWindow {
 public:
  static constexpr size_t kBuffer = 128 << 10;
  static constexpr size_t kLookahead = 16 << 10;

  ReadWindow(platform::File& file, uint64_t fileSize) : file_(file), fileSize_(fileSize), buffer_(kBuffer) {}

  // The bytes from offset on, at least min(kLookahead, bytes left in the
  // file) of them; available says how many. Offsets only move forward.
  const uint8_t* At(uint64_t offset, size_t& available);
  uint64_t FileSize() const { return fileSize_; }

 private:
  platform::File& file_;
  uint64_t fileSize_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;  // file offset of buffer_[0]
  size_t length_ = 0;
};

// One item of a program stream at a position.
struct PsItem {
  enum Kind {
    kPack,       // pack header with its stuffing
    kEndCode,    // 00 00 01 B9
    kVideo,      // PES packet of stream 0xE0..0xEF
    kOtherPes,   // any other PES packet or system header, stepped over by its length
    kNoItem,     // no system start code here
    kCutOff,     // the bytes left end inside the item's fixed header
  };
  Kind kind = kNoItem;
  uint64_t length = 0;         // bytes from the item's start to the next item
  uint32_t payloadOffset = 0;  // kVideo: payload start from the item's start (at most length)
  uint8_t streamId = 0;
};

// Reads the item whose first byte is p[0]; available bytes follow.
PsItem ReadPsItem(const uint8_t* p, size_t available);

inline bool IsStartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Collects the video payloads of the program-stream bytes in place, from the
// first system start code (00 00 01 B9..FF) on: pack headers, end codes and PES packets of other
// streams are stepped over; a video payload cut off by the end of the bytes
// is kept as far as it goes. Where no item starts, kJunkStep bytes are kept as
// they stand and the walk goes on after them. Bytes before the first pack
// header are kept when keepLeading, else dropped. Returns the new size;
// videoPackets counts the video PES packets copied.
constexpr size_t kJunkStep = 32;
uint32_t CollectVideoPayloads(uint8_t* buffer, uint32_t size, bool keepLeading, uint32_t& videoPackets);

}  // namespace quorbel::container
