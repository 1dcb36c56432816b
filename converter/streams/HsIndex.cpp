/*
 * Builds an HsIndex from a recording in one of two layouts. BuildHsIndex clears the index and lets
 * BuildOh or BuildTh read the stream header, the packet list and the duration. CountFrames then
 * derives the key table and the frame total from the packet types alone. BuildOh reads a trailing
 * table of fixed-size entries in chunks; BuildTh walks packet records and their sub-blocks from
 * the front and stops at the first one it cannot take whole. On any failure the index is emptied
 * again and `why` holds the reason.
 */
#include "converter/streams/HsIndex.h"

#include <algorithm>
#include <climits>

#include "platform/ByteOrder.h"

namespace trelvix {
namespace {

using bytes::U32LE;

constexpr uint64_t kOhFileHeaderSize = 48;
constexpr uint64_t kOhEntrySize = 24;
constexpr uint64_t kThRecordSize = 48;
constexpr uint64_t kThSubHeaderSize = 20;
constexpr uint32_t kThPacket = 1;
constexpr uint32_t kThVideo = 0x1000, kThSound = 0x1001;
constexpr uint32_t kThKey = 4097, kThPredicted = 4099, kThBidirectional = 4101;

// The four accepted character codes pass through unchanged; any other value in an entry's first
// byte becomes 0.
uint8_t OhType(uint8_t c) {
  switch (c) {
    case hspacket::kSound:
    case hspacket::kBidirectional:
    case hspacket::kHeader:
    case hspacket::kKey:
      return c;
    default:
      return 0;
  }
}

// Sound is told by the media field alone. Video takes its type from the frame field, and any other
// media or frame value gives 0.
uint8_t ThType(uint32_t media, uint32_t frame) {
  if (media == kThSound) return hspacket::kSound;
  if (media != kThVideo) return 0;
  switch (frame) {
    case kThKey: return hspacket::kKey;
    case kThPredicted: return hspacket::kPredicted;
    case kThBidirectional: return hspacket::kBidirectional;
    default: return 0;
  }
}

// Key table and frame total from the packet types.
void CountFrames(HsIndex& index) {
  int64_t frames = 0;
  for (size_t i = 0; i < index.packets.size(); ++i) {
    if (index.packets[i].type == hspacket::kKey) index.keys.push_back({int32_t(i), int32_t(frames)});
    frames = std::min<int64_t>(INT32_MAX, frames + FramesOfPacket(index.packets[i].type));
  }
  index.totalFrames = int32_t(frames);
}

bool BuildOh(const platform::File& file, uint64_t length, HsIndex& index, std::string& why) {
  uint8_t header[kOhFileHeaderSize];
  if (file.ReadAt(0, header, sizeof header) != sizeof header ||
      file.ReadAt(kOhFileHeaderSize, index.streamHeader.data(), kStreamHeaderSize) != kStreamHeaderSize) {
    why = "the file is shorter than its headers";
    return false;
  }
  // The duration is end minus start from the file header. It is 0 when end is not later, and
  // capped at INT32_MAX.
  const uint32_t start = U32LE(header + 16), end = U32LE(header + 24);
  index.durationMs = end > start ? int32_t(std::min<uint32_t>(end - start, INT32_MAX)) : 0;
  // The table runs from here to the end of the file. A start at or past the end gives length 0,
  // which fails below.
  const uint64_t tableStart = kOhFileHeaderSize + U32LE(header + 36);
  const uint64_t tableLength = tableStart < length ? length - tableStart : 0;
  if (tableLength == 0 || tableLength % kOhEntrySize != 0) {
    why = "its packet table is " + std::to_string(tableLength) + " bytes long, not a whole number of entries";
    return false;
  }
  // Each read takes 512 entries. The table length and this buffer are both whole multiples of 24
  // bytes, so every chunk holds whole entries.
  uint8_t entries[kOhEntrySize * 512];
  for (uint64_t at = tableStart; at < length;) {
    const size_t chunk = size_t(std::min<uint64_t>(sizeof entries, length - at));
    if (file.ReadAt(at, entries, chunk) != chunk) {
      why = "its packet table cannot be read";
      return false;
    }
    for (size_t e = 0; e < chunk; e += kOhEntrySize) {
      const uint8_t* entry = entries + e;
      const uint32_t size = U32LE(entry + 16);
      // Stored offsets count from the end of the 48-byte file header. With length 1000, stored
      // offset 900 becomes 948, and size 60 exceeds the 52 bytes left, so the entry is dropped. A
      // table whose entries are all dropped still succeeds with no packets.
      const uint64_t offset = uint64_t(U32LE(entry + 20)) + kOhFileHeaderSize;
      // A packet that reaches beyond the file is left out.
      if (size == 0 || offset > length || size > length - offset) continue;
      index.packets.push_back({OhType(entry[0]), size, offset});
    }
    at += chunk;
  }
  return true;
}

bool BuildTh(const platform::File& file, uint64_t length, HsIndex& index, std::string& why) {
  // TH has no file header: the stream header sits at 0 and the records follow from byte 40.
  if (file.ReadAt(0, index.streamHeader.data(), kStreamHeaderSize) != kStreamHeaderSize) {
    why = "the file is shorter than its stream header";
    return false;
  }
  // The library expects its own stream header, not the file's.
  uint8_t* h = index.streamHeader.data();
  // Only the first 16 bytes are replaced; bytes 16 to 39 stay as read from the file.
  std::copy_n("4HKH", 4, h);
  bytes::PutU32LE(h + 4, 0x08D6D0B3);
  bytes::PutU16LE(h + 8, 0x0308);
  bytes::PutU16LE(h + 10, 0x2004);
  bytes::PutU32LE(h + 12, 0);

  uint32_t firstStamp = 0, lastStamp = 0;
  // The walk ends when fewer than 48 bytes remain, a read fails, or a record's first word is
  // neither the packet mark nor an embedded header.
  for (uint64_t at = kStreamHeaderSize; length - at >= kThRecordSize;) {
    uint8_t record[kThRecordSize];
    if (file.ReadAt(at, record, sizeof record) != sizeof record) break;
    const uint32_t mark = U32LE(record);
    if (mark == bytes::FourCC("4HKH") || mark == bytes::FourCC("4MKH")) {
      at += kStreamHeaderSize;  // an embedded stream header
      continue;
    }
    if (mark != kThPacket) break;
    uint64_t end = at + kThRecordSize;
    bool whole = true;
    // record[16] is the sub-block count. Each sub-block adds its 20-byte header plus the data
    // length at its offset 16, so a packet's size covers the record and all its sub-blocks.
    for (uint8_t block = 0; whole && block < record[16]; ++block) {
      uint8_t sub[kThSubHeaderSize];
      whole = length - end >= kThSubHeaderSize && file.ReadAt(end, sub, sizeof sub) == sizeof sub;
      if (!whole) break;
      end += kThSubHeaderSize;
      const uint32_t data = U32LE(sub + 16);
      whole = data <= length - end;
      end += whole ? data : 0;
    }
    // A sub-block longer than what is left: the packet is dropped, and nothing after it can be found.
    if (!whole) break;
    // Packet sizes are stored as uint32, so a larger packet ends the walk.
    if (end - at > UINT32_MAX) break;
    const uint32_t stamp = U32LE(record + 8);
    if (index.packets.empty()) firstStamp = stamp;
    lastStamp = stamp;
    index.packets.push_back({ThType(U32LE(record + 12), U32LE(record + 24)), uint32_t(end - at), at});
    at = end;
  }
  if (index.packets.empty()) {
    why = "it holds no complete packet";
    return false;
  }
  // The stamp difference divided by 64 gives whole seconds, taken between the first and last
  // packets in file order. Stamps 6400 and 12800 give 100 s, or 100000 ms.
  const int64_t seconds = lastStamp > firstStamp ? int64_t((lastStamp - firstStamp) / 64) : 0;
  index.durationMs = int32_t(std::min<int64_t>(seconds * 1000, INT32_MAX));
  return true;
}

}  // namespace

bool BuildHsIndex(BackendVariant variant, const platform::File& file, HsIndex& index, std::string& why) {
  // The index is cleared first so nothing from an earlier build survives.
  index = HsIndex{};
  const uint64_t length = file.Size();
  bool built = false;
  if (variant == kVariantOH) {
    built = BuildOh(file, length, index, why);
  } else if (variant == kVariantTH) {
    built = BuildTh(file, length, index, why);
  } else {
    why = "variant " + BackendCodeText(variant) + " is not a layout of this kind";
  }
  if (!built) {
    // The index is cleared again so a failed build leaves no partial packet list.
    index = HsIndex{};
    return false;
  }
  // The key table and frame total are derived only after a successful build.
  CountFrames(index);
  return true;
}

}  // namespace trelvix
