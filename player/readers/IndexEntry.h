#pragma once
#include <cstdint>

namespace quorbel {

struct IndexEntry {
  uint32_t offset = 0;          // file offset of the frame's bytes
  uint32_t size = 0;            // bytes handed to the decoder
  uint32_t time = 0;            // milliseconds
  uint32_t framesSinceKey = 0;  // 0: a key frame
};
static_assert(sizeof(IndexEntry) == 16);

struct FrameDateTime {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, spare = 0;
};
static_assert(sizeof(FrameDateTime) == 8);

enum ReaderError : int32_t {
  kReaderOk = 0,
  kReaderCannotOpen = 1,
  kReaderHeaderRejected = 2,
  kReaderNoFrame = 0x1001,
};

}  // namespace quorbel
