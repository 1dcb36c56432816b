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

// What follows one unit's header: `length` bytes of data, then `after`
// bytes before the next unit.
struct Unit {
  uint64_t length = 0;
  uint64_t after = 0;
  bool video = false;
  bool sound = false;  // a sound record, which only the sound finders take
};

// Walks a chain of units from `position`: `read` takes the unit's header
// there and fills a Unit, or says false where the chain ends. A unit running
// past the end of the file is cut there and ends the walk; a cut sound
// record is left out. Sound records go to `sound` when given, each placed
// after the pictures before it: a run of video units is one picture (split
// over several units), as the layouts put a sound record after each.
template <size_t HeaderLength, typename Read>
bool WalkUnits(const platform::File& file, uint64_t size, uint64_t position, Payload& payload, Read read,
               SoundRecords* sound = nullptr) {
  payload.clear();
  if (sound) sound->clear();
  int32_t pictures = 0;
  bool inPicture = false;
  uint8_t h[HeaderLength];
  while (position <= size && size - position >= HeaderLength && file.ReadAt(position, h, HeaderLength) == HeaderLength) {
    Unit unit;
    if (!read(h, unit)) break;
    const uint64_t data = position + HeaderLength;
    const bool cut = unit.length > size - data;
    if (cut) unit.length = size - data;
    if (unit.video && unit.length > 0) payload.push_back({data, unit.length});
    if (unit.video && !inPicture && pictures < INT32_MAX) ++pictures;
    inPicture = unit.video;
    if (unit.sound && sound && !cut && unit.length > 0) sound->push_back({{data, unit.length}, pictures});
    if (cut || unit.after > size - data - unit.length) break;
    position = data + unit.length + unit.after;
  }
  return !payload.empty();
}

bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

constexpr uint8_t kHeSound = 8;                // record type of sound (HE)
constexpr uint32_t kTkSoundRecord = 1u << 15;  // record flag of sound (TK)
constexpr uint8_t kGvSoundPacket = 1;          // packet header byte 6 of sound (GV)

}  // namespace

bool HeMpg4Payload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xC6, 'M', 'P', 'G', '4'};
  if (!StartsWith(file, 0, kMagic, sizeof kMagic)) return false;
  return WalkUnits<18>(file, size, 19, payload, [](const uint8_t* h, Unit& unit) {
    if (!IsStartCode(h, 0xC7)) return false;
    unit.length = U16LE(h + 14);
    unit.video = h[4] != kHeSound;
    return true;
  });
}

bool HeCfPayload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xC6};
  if (!StartsWith(file, 0, kMagic, sizeof kMagic)) return false;
  return WalkUnits<40>(file, size, 12, payload, [](const uint8_t* h, Unit& unit) {
    if (!IsStartCode(h, 0xC7)) return false;
    unit.length = U32LE(h + 19);
    unit.video = h[8] != kHeSound;
    return true;
  });
}

namespace {

bool GvUnits(const platform::File& file, uint64_t size, Payload& payload, SoundRecords* sound) {
  return WalkUnits<16>(
      file, size, 0, payload,
      [](const uint8_t* h, Unit& unit) {
        if (!IsStartCode(h, 0x89)) return false;
        unit.length = U16LE(h + 4);
        unit.sound = h[6] == kGvSoundPacket;
        unit.video = !unit.sound;
        return true;
      },
      sound);
}

// A stream after the header, or with sound (le32 1 at 32) records of an
// 8-byte header: le32 type (1 picture, 2 sound), le32 length.
bool HbUnits(const platform::File& file, uint64_t size, Payload& payload, SoundRecords* sound) {
  uint8_t framed[4];
  if (!StartsWith(file, 0, "YINHEBMW", 8) || file.ReadAt(32, framed, 4) != 4) return false;
  if (U32LE(framed) != 1) return AfterHeader(file, size, "YINHEBMW", 8, 64, payload);
  return WalkUnits<8>(
      file, size, 64, payload,
      [](const uint8_t* h, Unit& unit) {
        const uint32_t type = U32LE(h);
        if (type != 1 && type != 2) return false;
        unit.length = U32LE(h + 4);
        unit.video = type == 1;
        unit.sound = type == 2;
        return true;
      },
      sound);
}

bool TkUnits(const platform::File& file, uint64_t size, Payload& payload, SoundRecords* sound) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xB2};
  uint8_t length[4];
  if (!StartsWith(file, 0, kMagic, sizeof kMagic) || file.ReadAt(8, length, 4) != 4) return false;
  return WalkUnits<20>(
      file, size, U32LE(length), payload,
      [](const uint8_t* h, Unit& unit) {
        if (!IsStartCode(h, 0xB7) || U16LE(h + 4) < 20) return false;
        unit.length = U16LE(h + 4) - 20u;  // the record's length counts its header
        unit.sound = (U32LE(h + 6) & kTkSoundRecord) != 0;
        unit.video = !unit.sound;
        return true;
      },
      sound);
}

bool LmUnits(const platform::File& file, uint64_t size, Payload& payload, SoundRecords* sound) {
  if (!StartsWith(file, 0, "LEMAX.SH", 8)) return false;
  return WalkUnits<8>(
      file, size, 2048, payload,
      [](const uint8_t* h, Unit& unit) {
        unit.length = U32LE(h + 4);
        unit.after = unit.length % 2;  // chunks keep to even offsets
        unit.video = std::memcmp(h, "00dc", 4) == 0;
        unit.sound = std::memcmp(h, "01wb", 4) == 0;
        return true;
      },
      sound);
}

}  // namespace

bool GvPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return GvUnits(file, size, payload, nullptr);
}
void GvSound(const platform::File& file, uint64_t size, SoundRecords& records) {
  Payload pictures;
  GvUnits(file, size, pictures, &records);
}

bool HbPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return HbUnits(file, size, payload, nullptr);
}
void HbSound(const platform::File& file, uint64_t size, SoundRecords& records) {
  Payload pictures;
  HbUnits(file, size, pictures, &records);
}

bool JpPayload(const platform::File& file, uint64_t size, Payload& payload) {
  // Optional file headers of 21 (marked 0x3456 at 18) or 40 bytes.
  uint8_t lead[21];
  uint64_t start = 0;
  if (file.ReadAt(0, lead, sizeof lead) == sizeof lead && U16LE(lead + 18) == 0x3456) start = 21;
  uint8_t marker[4];
  if (start == 0 && file.ReadAt(12, marker, 4) == 4 && !IsStartCode(marker, 0x68)) start = 40;
  return WalkUnits<32>(file, size, start, payload, [](const uint8_t* h, Unit& unit) {
    if (!IsStartCode(h + 12, 0x68)) return false;
    unit.length = uint64_t(U16LE(h + 4)) + U32LE(h + 28);  // the frame's length in two parts
    unit.video = h[7] == 7 || h[7] == 0x17;
    return true;
  });
}

bool TkPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return TkUnits(file, size, payload, nullptr);
}
void TkSound(const platform::File& file, uint64_t size, SoundRecords& records) {
  Payload pictures;
  TkUnits(file, size, pictures, &records);
}

bool TkT7Payload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "TRKS", 4, 128, payload);
}

bool TePayload(const platform::File& file, uint64_t size, Payload& payload) {
  return WalkUnits<16>(file, size, 0, payload, [](const uint8_t* h, Unit& unit) {
    if (U32LE(h) != 0x12345678) return false;
    unit.length = U32LE(h + 12);
    unit.after = U32LE(h + 8);  // the sound follows the picture
    unit.video = true;
    return true;
  });
}

bool YhPayload(const platform::File& file, uint64_t size, Payload& payload) {
  static const uint8_t kMagic[] = {0, 0, 1, 0xBA};
  return AfterHeader(file, size, kMagic, sizeof kMagic, 64, payload);
}

bool TmPayload(const platform::File& file, uint64_t size, Payload& payload) {
  if (!StartsWith(file, 0, "TM4K", 4)) return false;
  return WalkUnits<16>(file, size, 160, payload, [](const uint8_t* h, Unit& unit) {
    if (U32LE(h) != 0x06060178) return false;
    unit.length = U32LE(h + 4);
    unit.after = U16LE(h + 12);  // the sound follows the picture
    unit.video = true;
    return true;
  });
}

bool LmPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return LmUnits(file, size, payload, nullptr);
}
void LmSound(const platform::File& file, uint64_t size, SoundRecords& records) {
  Payload pictures;
  LmUnits(file, size, pictures, &records);
}

bool JvPayload(const platform::File& file, uint64_t size, Payload& payload) {
  return AfterHeader(file, size, "JVS\4", 4, 16, payload);
}

}  // namespace players
