#pragma once
// Strips the framing some recorders wrap around their stream's bytes: 48-byte
// packet records (32-bit 1 at byte 0, the media type 0x1000 or 0x1001 at
// byte 12, the number of sub-blocks at byte 16), each followed by sub-blocks
// of a 20-byte sub-header (data length at byte 16) and their data. Whether
// the bytes are framed is told by their first 16 bytes; unframed bytes pass
// through unchanged. Input may be split anywhere.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace openlibs {

class PacketRecords {
 public:
  // Forgets the framing: the next bytes decide again.
  void Restart();
  // Appends the stream bytes `data` holds to `payload`.
  void Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& payload);

 private:
  enum class Mode { Unknown, Raw, Records };
  enum class Part { RecordHeader, SubHeader, SubData, Skip };
  // Takes bytes into pending_ until it holds `want`; true when it does.
  bool Gather(const uint8_t*& data, size_t& size, size_t want);
  void FeedRecords(const uint8_t* data, size_t size, std::vector<uint8_t>& payload);

  Mode mode_ = Mode::Unknown;
  Part part_ = Part::RecordHeader;
  std::vector<uint8_t> pending_;
  uint32_t blocksLeft_ = 0;
  uint32_t bytesLeft_ = 0;  // of the sub-block's data, or of a stream header being skipped
};

}  // namespace openlibs
