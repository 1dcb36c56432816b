/*
 * Feed decides once, from the first 16 bytes, whether the input is framed. Unframed bytes are then
 * copied straight into the payload; framed bytes go through FeedRecords, a resumable walk over
 * record headers, sub-headers, sub-block data and skipped stream headers. Partial headers wait in
 * pending_ between calls, and blocksLeft_ and bytesLeft_ carry their counts over, so input may end
 * at any byte. Restart clears all of this state.
 */
#include "openlibs/core/PacketRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace openlibs {
namespace {
constexpr size_t kProbe = 16;
constexpr size_t kRecordHeader = 48;
constexpr size_t kSubHeader = 20;
constexpr size_t kStreamHeader = 40;
constexpr uint32_t kPacket = 1;

bool IsRecord(const uint8_t* p) {
  const uint32_t media = bytes::U32LE(p + 12);
  return bytes::U32LE(p) == kPacket && (media == 0x1000 || media == 0x1001);
}
bool IsStreamHeaderMark(const uint8_t* p) { return bytes::IsTag(p, "4HKH") || bytes::IsTag(p, "4MKH"); }
}  // namespace

void PacketRecords::Restart() {
  mode_ = Mode::Unknown;
  part_ = Part::RecordHeader;
  pending_.clear();
  blocksLeft_ = bytesLeft_ = 0;
}

// Only the missing bytes are taken: with want 48 and 30 pending, at most 18 come from data. The
// inner min keeps the subtraction from wrapping if pending_ already holds more than want.
bool PacketRecords::Gather(const uint8_t*& data, size_t& size, size_t want) {
  const size_t take = std::min(size, want - std::min(want, pending_.size()));
  pending_.insert(pending_.end(), data, data + take);
  data += take;
  size -= take;
  return pending_.size() >= want;
}

void PacketRecords::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
  if (mode_ == Mode::Unknown) {
    if (!Gather(data, size, kProbe)) return;
    mode_ = IsRecord(pending_.data()) ? Mode::Records : Mode::Raw;
    // The probe bytes are moved out of pending_ and fed again in the mode just chosen, so they
    // reach the payload first; the rest of this call's input follows below.
    std::vector<uint8_t> first;
    first.swap(pending_);
    Feed(first.data(), first.size(), payload);
  }
  if (mode_ == Mode::Raw) {
    payload.insert(payload.end(), data, data + size);
    return;
  }
  FeedRecords(data, size, payload);
}

void PacketRecords::FeedRecords(const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
  while (size > 0) {
    switch (part_) {
      case Part::RecordHeader:
        // Four bytes are enough to tell a stream-header mark from a record; once they are held,
        // the rest of the 48 is gathered below.
        if (pending_.size() < 4 && !Gather(data, size, 4)) return;
        if (IsStreamHeaderMark(pending_.data())) {
          part_ = Part::Skip;
          // The mark bytes already taken count toward the 40-byte header: with 4 pending, 36 more
          // are skipped, possibly across several calls.
          bytesLeft_ = uint32_t(kStreamHeader - pending_.size());
          pending_.clear();
          break;
        }
        if (!Gather(data, size, kRecordHeader)) return;
        if (bytes::U32LE(pending_.data()) != kPacket) {
          // Not framed as expected after all: pass on what follows as it is.
          mode_ = Mode::Raw;
          pending_.clear();
          payload.insert(payload.end(), data, data + size);
          return;
        }
        // The sub-block count is the single byte at offset 16; a record with none goes straight
        // back to waiting for the next record header.
        blocksLeft_ = pending_[16];
        pending_.clear();
        part_ = blocksLeft_ ? Part::SubHeader : Part::RecordHeader;
        break;
      case Part::SubHeader:
        if (!Gather(data, size, kSubHeader)) return;
        bytesLeft_ = bytes::U32LE(pending_.data() + 16);
        pending_.clear();
        part_ = Part::SubData;
        [[fallthrough]];
      case Part::SubData: {
        const size_t take = std::min<size_t>(size, bytesLeft_);
        payload.insert(payload.end(), data, data + take);
        data += take;
        size -= take;
        bytesLeft_ -= uint32_t(take);
        if (bytesLeft_ == 0) part_ = --blocksLeft_ ? Part::SubHeader : Part::RecordHeader;
        break;
      }
      case Part::Skip: {
        const size_t take = std::min<size_t>(size, bytesLeft_);
        data += take;
        size -= take;
        bytesLeft_ -= uint32_t(take);
        if (bytesLeft_ == 0) part_ = Part::RecordHeader;
        break;
      }
    }
  }
}

}  // namespace openlibs
