#include "testing/standins/players/support/MakerPayloads.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/File.h"

namespace players {
namespace {

using bytes::U16LE;
using bytes::U32LE;

bool StartsWith(const platform::File& file, uint64_t offset, const void* magic, size_t length) {
  uint8_t head[16];
  return length <= sizeof head && file.ReadAt(offset, head, length) == length && std::memcmp(head, magic, length) == 0;
}

// The file behind a header of `headerLength` bytes that starts with `magic`.
bool AfterHeader(const platform::File& file, uint64_t size, const void* magic, size_t magicLength,
                 uint64_t headerLength, Payload& payload) {
  if (size <= headerLength || !StartsWith(file, 0, magic, magicLength)) return false;
  payload.assign(1, ByteRange{headerLength, size - headerLength});
  return true;
}

// Walks a chain of units from `position`: `unit` reads the unit's header
// there and says where its payload lies (data offset, data length, whether
// it is video) or false where the chain ends. A length running past the end
// of the file is cut there and ends the walk.
template <size_t HeaderLength, typename Unit>
bool WalkUnits(const platform::File& file, uint64_t size, uint64_t position, Payload& payload, Unit unit) {
  payload.clear();
  uint8_t h[HeaderLength];
  while (position <= size && size - position >= HeaderLength && file.ReadAt(position, h, HeaderLength) == HeaderLength) {
    uint64_t skip = 0, length = 0;
    bool video = false;
    if (!unit(h, skip, length, video)) break;
    const uint64_t data = position + HeaderLength + skip;
    if (data > size) break;
    const bool cut = length > size - data;
    if (cut) length = size - data;
    if (video && length > 0) payload.push_back({data, length});
    if (cut) break;
    position = data + length;
  }
  return !payload.empty();
}

bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

}  // namespace

bool HeMpg4Payload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xC6, 'M', 'P', 'G', '4'};
  return AfterHeader(file, size, kMagic, sizeof kMagic, 32, payload);
}

bool HeCfPayload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xC6};
  if (!StartsWith(file, 0, kMagic, sizeof kMagic)) return false;
  return WalkUnits<40>(file, size, 12, payload, [](const uint8_t* h, uint64_t&, uint64_t& length, bool& video) {
    if (!IsStartCode(h, 0xC7)) return false;
    length = U32LE(h + 19);
    video = h[8] == 1;
    return true;
  });
}

bool GvPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return WalkUnits<16>(file, size, 0, payload, [](const uint8_t* h, uint64_t&, uint64_t& length, bool& video) {
    if (!IsStartCode(h, 0x89)) return false;
    length = U16LE(h + 4);
    video = true;
    return true;
  });
}

bool HbPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "YINHEBMW", 8, 64, payload);
}

bool JpPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return WalkUnits<32>(file, size, 0, payload, [](const uint8_t* h, uint64_t& skip, uint64_t& length, bool& video) {
    if (!IsStartCode(h + 12, 0x68)) return false;
    skip = U16LE(h + 4);
    length = U32LE(h + 28);
    video = h[7] == 7 || h[7] == 0x17;
    return true;
  });
}

bool TkPayload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xB2};
  return AfterHeader(file, size, kMagic, sizeof kMagic, 32, payload);
}

bool TkT7Payload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "TRKS", 4, 128, payload);
}

bool TePayload(const platform::File& file, uint64_t size, Payload& payload) {
  return WalkUnits<16>(file, size, 0, payload, [](const uint8_t* h, uint64_t& skip, uint64_t& length, bool& video) {
    if (U32LE(h) != 0x12345678) return false;
    skip = U32LE(h + 8);  // sound
    length = U32LE(h + 12);
    video = true;
    return true;
  });
}

bool YhPayload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xBA};
  return AfterHeader(file, size, kMagic, sizeof kMagic, 64, payload);
}

bool TmPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "TM4K", 4, 160, payload);
}

bool LmPayload(const platform::File& file, uint64_t size, Payload& payload) {
  if (!StartsWith(file, 0, "LEMAX.SH", 8)) return false;
  return WalkUnits<8>(file, size, 2048, payload, [](const uint8_t* h, uint64_t&, uint64_t& length, bool& video) {
    length = U32LE(h + 4);
    video = std::memcmp(h, "00dc", 4) == 0;
    if (length % 2) ++length;  // chunks keep to even offsets; the pad byte is harmless in the stream
    return true;
  });
}

bool JvPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "JVS\4", 4, 16, payload);
}

}  // namespace players
